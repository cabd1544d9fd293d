// Layout: saved games.
#include "engine/gui/Button.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"

#include <algorithm>

using namespace Ov2;

namespace {

constexpr int kMaxParticleTimeMs = 60000;

void WriteInt(PropertyNode& node, const char* key, int value)
{
    node.AddValue(PropertyValue::FromInt(key, value, true));
}

void WriteBool(PropertyNode& node, const char* key, bool value)
{
    node.AddBool(key, value, true);
}

bool ReadLayoutInt(const PropertyNode& node, const char* key, int& out)
{
    std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (!value)
        return false;
    out = value->GetInt();
    return true;
}

void ReadLayoutBool(const PropertyNode& node, const char* key, bool& out)
{
    if (node.HasChild(key))
        out = node.GetBool(key);
}

bool ReadLayoutFloat(const PropertyNode& node, const char* key, float& out)
{
    std::shared_ptr<PropertyValue> value = node.GetValue(key);
    if (!value)
        return false;
    out = value->GetFloat();
    return true;
}

} // namespace

std::string Layout::LuaSerialize(Layout& layout)
{
    return LuaSerializeNode(layout, "layout");
}

void Layout::Save(Layout& layout, PropertyNode& node)
{
    WriteInt(node, "state", layout.state);
    WriteInt(node, "showCount", layout.showCount);
    WriteInt(node, "hideCount", layout.hideCount);
    WriteInt(node, "scrollLeftCount", layout.scrollLeftCount);
    WriteInt(node, "scrollRightCount", layout.scrollRightCount);
    node.AddValue(PropertyValue::FromFloat("x", layout.scrolling ? layout.scrollTargetX : layout.GetX()));
    node.AddValue(PropertyValue::FromFloat("y", layout.scrolling ? layout.scrollTargetY : layout.GetY()));
    node.AddValue(PropertyValue::FromString("luaString", LuaSerialize(layout), true));
    WriteInt(node, "tipsTimer", layout.tipsTimer);
    WriteBool(node, "scrolling", layout.scrolling);
    WriteBool(node, "skipped", layout.skipped);
    WriteBool(node, "solved", layout.solved);
    WriteBool(node, "solving", layout.solving);
    WriteBool(node, "solvingAnimation", layout.solvingAnimation);
    WriteBool(node, "started", layout.started);
    WriteBool(node, "starting", layout.starting);
    WriteBool(node, "startingAnimation", layout.startingAnimation);

    LuaVar particles = layout.GetLuaSelf().Get("mParticles");
    if (!particles.IsTable())
        return;
    std::shared_ptr<PropertyVector> list = node.AddVector("particles");
    for (LuaTableIterator it = particles.Begin(); it != particles.End(); ++it) {
        auto* effect = it.Value().ToObject<ParticleEffect>();
        if (!effect)
            continue;
        std::shared_ptr<PropertyNode> entry = list->AddNode("", "ParticleEffect");
        entry->AddValue(PropertyValue::FromString("name", effect->GetName(), true));
        entry->AddValue(PropertyValue::FromInt("time", static_cast<int>(effect->GetElapsed() * 1000.0f), true));
        entry->AddBool("playing", effect->IsPlaying(), true);
    }
}

void Layout::Load(Layout& layout, const PropertyNode& node)
{
    SmartPtr<GameNode> keep(&layout);
    int held = layout.state;
    const bool hasState = ReadLayoutInt(node, "state", held);
    // A state outside the five keeps the current one.
    if (hasState && (held < NONE || held > ACTIVE))
        held = layout.state;
    ReadLayoutInt(node, "showCount", layout.showCount);
    ReadLayoutInt(node, "hideCount", layout.hideCount);
    ReadLayoutInt(node, "scrollLeftCount", layout.scrollLeftCount);
    ReadLayoutInt(node, "scrollRightCount", layout.scrollRightCount);
    ReadLayoutInt(node, "tipsTimer", layout.tipsTimer);
    ReadLayoutBool(node, "scrolling", layout.scrolling);
    ReadLayoutBool(node, "skipped", layout.skipped);
    ReadLayoutBool(node, "solved", layout.solved);
    ReadLayoutBool(node, "solving", layout.solving);
    ReadLayoutBool(node, "solvingAnimation", layout.solvingAnimation);
    ReadLayoutBool(node, "started", layout.started);
    ReadLayoutBool(node, "starting", layout.starting);
    ReadLayoutBool(node, "startingAnimation", layout.startingAnimation);
    // Written as floats, read as floats.
    float x = layout.GetX(), y = layout.GetY();
    ReadLayoutFloat(node, "x", x);
    ReadLayoutFloat(node, "y", y);

    if (held != CONSTRUCTED)
        layout.initialize();
    if (held == INACTIVE || held == ACTIVE)
        held = HIDDEN;
    layout.state = static_cast<LayoutState>(held);

    if (layout.tipsTimer == -1 && !layout.solved)
        if (Button* tips = layout.GetTipsButton()) {
            tips->SetVisible(true);
            tips->SetEnabled(true);
            tips->SetAlpha(1.0f);
        }

    layout.SetPosition(x, y);
    layout.scrollTargetX = -1.0f;
    layout.scrollTargetY = -1.0f;
    layout.scrolling = false;

    RunLuaString(node.GetString("luaString"));
    layout.RestoreParticles(node);

    if (layout.solvingAnimation) {
        layout.solvingAnimation = false;
        layout.solving = true;
        layout.OnSolveStart();
    } else if (layout.solving) {
        layout.solving = false;
        layout.solved = true;
        layout.OnSolveFinish();
    }
}

void Layout::RestoreParticles(const PropertyNode& node)
{
    std::shared_ptr<PropertyVector> list = node.GetVector("particles");
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        std::shared_ptr<PropertyNode> entry = list->GetNode(i);
        if (!entry)
            continue;
        auto* effect = dynamic_cast<ParticleEffect*>(FindChild(entry->GetString("name"), true));
        if (!effect)
            continue;
        int time = 0;
        ReadLayoutInt(*entry, "time", time);
        time = std::clamp(time, 0, kMaxParticleTimeMs);
        effect->ReleaseEmitter();
        if (entry->GetBool("playing")) {
            effect->CreateEmitter();
            effect->AddInitialTime(time);
        }
    }
}
