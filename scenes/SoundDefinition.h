#pragma once
// A sound the game can play by id: the sound resource it names, its volume,
// repeat rule and audio type. A group picks one of its members by weight
// each time it plays.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "engine/script/ObjectFactory.h"

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {
class LuaVar;
class PropertyNode;
}

class TarnwoodSound;

// The sound instance of a resource by section and resource id.
using SoundLookup = std::function<std::shared_ptr<TarnwoodSound>(const std::string& section, const std::string& id)>;

class SoundDefinition : public Ov2::BaseObject {
public:
    ~SoundDefinition() override = default;

    virtual void SetupFromProperties(const Ov2::PropertyNode* node);
    virtual void SetupFromLua(const Ov2::LuaVar&) {}
    // The definition that plays: itself, or for a group a member by weight.
    virtual std::shared_ptr<SoundDefinition> Resolve();
    // The volume to apply to the resource (1 when unset).
    virtual float GetVolumeFor(const std::string& resourceId) const;
    // Whether its resource's sound has plays running.
    virtual bool IsSounding(const SoundLookup& lookup) const;

    // A negative weight counts as 1.
    int GetEffectiveWeight() const { return weight < 0 ? 1 : weight; }

    std::string id;
    std::string resourceId;
    std::string section;
    std::string type;
    std::string baseGroup;
    float volume = -1.0f;
    float pitch = -1.0f;
    float pan = -1.0f;
    int weight = -1;
    int repeatCount = 1;
    int repeatDelayMin = 0;
    int repeatDelayMax = 0;
    float volumeRangeMin = -1.0f;
    float volumeRangeMax = -1.0f;

    class _Factory : public Ov2::SetupSharedFactory<SoundDefinition> {};
};

class SoundDefinitionGroup : public SoundDefinition {
public:
    // The definition's keys, then the members of "sound_defs", made through
    // the object factory.
    void SetupFromProperties(const Ov2::PropertyNode* node) override;
    // None without members; with a total weight of 0, the first member.
    std::shared_ptr<SoundDefinition> Resolve() override;
    // Its own volume times the volume for the id of every member that
    // names the id.
    float GetVolumeFor(const std::string& resourceId) const override;
    bool IsSounding(const SoundLookup& lookup) const override;

    Ov2::OvVector<std::shared_ptr<SoundDefinition>> members;
    int totalWeight = 0;

    class _Factory : public Ov2::SetupSharedFactory<SoundDefinitionGroup> {};
};
