/*
 * Loads sound definitions from property nodes and decides what actually plays. A plain definition
 * resolves to itself and reports its own volume and playing state. A group first reads its own
 * keys, then builds members from "sound_defs" through the object factory while summing their
 * effective weights. Resolve picks a member at random in proportion to its weight, and the group's
 * volume and playing state combine those of its members.
 */
#include "scenes/SoundDefinition.h"

#include "engine/core/base/Rand.h"
#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "scenes/TarnwoodSound.h"

#include <algorithm>
#include <limits>

using namespace Ov2;

namespace {

// A missing range node leaves low and high unchanged. A missing min or max reads as -1, and
// reversed bounds are swapped: min 300 with max 100 gives low 100 and high 300.
template <class T>
void ReadRange(const PropertyNode& node, const char* key, T& low, T& high)
{
    const std::shared_ptr<PropertyNode> range = node.GetNode(key);
    if (!range)
        return;
    const auto value = [&](const char* id) {
        const auto v = range->GetValue(id);
        // Integral targets read the value as an int and the others as a float.
        return v ? static_cast<T>(std::is_integral_v<T> ? T(v->GetInt()) : T(v->GetFloat())) : T(-1);
    };
    const T a = value("min_value");
    const T b = value("max_value");
    low = std::min(a, b);
    high = std::max(a, b);
}

} // namespace

void SoundDefinition::SetupFromProperties(const PropertyNode* node)
{
    if (!node)
        return;
    id = node->GetId();
    // "section" is read only when "resource_id" is present; IsSounding needs both.
    if (node->HasChild("resource_id")) {
        resourceId = node->GetString("resource_id");
        if (node->HasChild("section"))
            section = node->GetString("section");
    }
    if (const auto v = node->GetValue("volume"))
        volume = v->GetFloat();
    if (const auto v = node->GetValue("pitch"))
        pitch = v->GetFloat();
    if (const auto v = node->GetValue("pan"))
        pan = std::clamp(v->GetFloat(), -1.0f, 1.0f);
    if (const auto v = node->GetValue("weight"))
        weight = v->GetInt();
    if (const auto v = node->GetValue("repeat_count"))
        repeatCount = v->GetInt();
    ReadRange(*node, "repeat_delay_range", repeatDelayMin, repeatDelayMax);
    ReadRange(*node, "volume_range", volumeRangeMin, volumeRangeMax);
    if (node->HasChild("type"))
        type = node->GetString("type");
    if (node->HasChild("base_group"))
        baseGroup = node->GetString("base_group");
}

std::shared_ptr<SoundDefinition> SoundDefinition::Resolve()
{
    return std::static_pointer_cast<SoundDefinition>(shared_from_this());
}

float SoundDefinition::GetVolumeFor(const std::string&) const
{
    // The default of -1, or any negative volume, means unset and gives 1.
    return volume < 0.0f ? 1.0f : volume;
}

bool SoundDefinition::IsSounding(const SoundLookup& lookup) const
{
    // Without a resource id, a section or a lookup function, it is never sounding.
    if (resourceId.empty() || section.empty() || !lookup)
        return false;
    const std::shared_ptr<TarnwoodSound> sound = lookup(section, resourceId);
    return sound && sound->GetRunningPlays() > 0;
}

void SoundDefinitionGroup::SetupFromProperties(const PropertyNode* node)
{
    // The group's own keys come first; totalWeight is reset only when "sound_defs" exists.
    SoundDefinition::SetupFromProperties(node);
    const std::shared_ptr<PropertyVector> defs = node ? node->GetVector("sound_defs") : nullptr;
    if (!defs)
        return;
    totalWeight = 0;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    // Without an object factory no members are made. Entries that do not produce a SoundDefinition
    // are skipped.
    for (int i = 0; i < defs->GetCount() && factory; ++i) {
        auto member = std::dynamic_pointer_cast<SoundDefinition>(factory->CreateShared(defs->Get(i)));
        if (!member)
            continue;
        const int memberWeight = member->GetEffectiveWeight();
        // Checked before adding so the int sum cannot overflow: with a total of 2147483000, a
        // weight of 1000 would pass the int maximum, so that member is logged and left out.
        if (memberWeight > std::numeric_limits<int>::max() - totalWeight) {
            LogPrintf("Sound group %s: the weight %d of member %s takes the total past %d; member left out\n",
                      id.c_str(), memberWeight, member->id.c_str(), std::numeric_limits<int>::max());
            continue;
        }
        totalWeight += memberWeight;
        members.PushBack(member);
    }
}

std::shared_ptr<SoundDefinition> SoundDefinitionGroup::Resolve()
{
    if (members.IsEmpty())
        return nullptr;
    const std::shared_ptr<Random>& random = GetRandomSource();
    // Without a random source, or with a total weight of 0, r is 0, which picks the first member
    // whose weight is above 0.
    const int r = random && totalWeight > 0 ? random->RandomInt(0, totalWeight) : 0;
    int sum = 0;
    for (const std::shared_ptr<SoundDefinition>& member : members) {
        sum += member->GetEffectiveWeight();
        // Weights 2 and 3 with r = 2: the sum 2 is not >= 3, the sum 5 is, so the second member
        // plays. r of 0 or 1 picks the first. Resolve on the member lets a nested group pick
        // again.
        if (sum >= r + 1)
            return member->Resolve();
    }
    // Weights that add up to nothing pick the first member.
    return members[0]->Resolve();
}

float SoundDefinitionGroup::GetVolumeFor(const std::string& id) const
{
    // An empty id gives only the group's own volume. Otherwise each member naming the id
    // multiplies into it: a group at 0.5 with one such member at 0.8 gives 0.4.
    float result = SoundDefinition::GetVolumeFor(id);
    if (id.empty())
        return result;
    for (const std::shared_ptr<SoundDefinition>& member : members) {
        if (member->resourceId == id)
            result *= member->GetVolumeFor(id);
    }
    return result;
}

bool SoundDefinitionGroup::IsSounding(const SoundLookup& lookup) const
{
    // True as soon as any member is sounding; the group's own resource is not checked.
    for (const std::shared_ptr<SoundDefinition>& member : members) {
        if (member->IsSounding(lookup))
            return true;
    }
    return false;
}
