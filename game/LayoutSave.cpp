// Layout: saved games.
#include "engine/gui/Button.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>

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

// The places a layout of that size takes on one axis of a screen of that
// size: where it is now, and from flush with the screen's start to flush
// with its end (the pages of a room wider than the screen, a close-up
// anywhere on it).
std::pair<float, float> PlacesOnScreen(float screen, float size, float now)
{
    return {std::min({0.0f, screen - size, now}), std::max({0.0f, screen - size, now})};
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
    // A scrolling room is saved at the end of its scroll, where a restore
    // puts it.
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
    Take(layout, node);
    layout.FinishRestore();
}

void Layout::Take(Layout& layout, const PropertyNode& node)
{
    SmartPtr<GameNode> keep(&layout);
    int held = layout.state;
    // A state the layout cannot be in keeps the current one: every layout of
    // a level is constructed, and an initialised one is never again before
    // its initialisation.
    ReadSavedChoice(node, "state", held, layout.state >= HIDDEN ? HIDDEN : CONSTRUCTED, ACTIVE);
    ReadSavedInt(node, "showCount", layout.showCount, 0, INT_MAX);
    ReadSavedInt(node, "hideCount", layout.hideCount, 0, INT_MAX);
    ReadSavedInt(node, "scrollLeftCount", layout.scrollLeftCount, 0, INT_MAX);
    ReadSavedInt(node, "scrollRightCount", layout.scrollRightCount, 0, INT_MAX);
    // -1: the tips are offered.
    ReadSavedInt(node, "tipsTimer", layout.tipsTimer, -1, kMaxTipsSeconds * 1000);
    ReadSavedBool(node, "scrolling", layout.scrolling);
    ReadSavedBool(node, "skipped", layout.skipped);
    ReadSavedBool(node, "solved", layout.solved);
    ReadSavedBool(node, "solving", layout.solving);
    ReadSavedBool(node, "solvingAnimation", layout.solvingAnimation);
    ReadSavedBool(node, "started", layout.started);
    ReadSavedBool(node, "starting", layout.starting);
    ReadSavedBool(node, "startingAnimation", layout.startingAnimation);
    float x = layout.GetX(), y = layout.GetY();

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

    // Written as floats, read as floats, within the places the layout's
    // size leaves it once initialised.
    const GameServices& services = GameServices::Get();
    const auto xs = PlacesOnScreen(static_cast<float>(services.screenWidth), layout.GetWidth(), layout.GetX());
    const auto ys = PlacesOnScreen(static_cast<float>(services.screenHeight), layout.GetHeight(), layout.GetY());
    ReadSavedFloat(node, "x", x, xs.first, xs.second);
    ReadSavedFloat(node, "y", y, ys.first, ys.second);
    layout.SetPosition(x, y);
    // A running scroll is taken standing at its target, where
    // FinishRestore ends it.
    layout.scrollTargetX = layout.scrolling ? x : -1.0f;
    layout.scrollTargetY = layout.scrolling ? y : -1.0f;

    RunLuaString(node.GetString("luaString"));
    layout.RestoreParticles(node);
}

void Layout::FinishRestore()
{
    SmartPtr<GameNode> keep(this);
    // A restored layout never resumes a scroll.
    if (scrolling) {
        scrollTargetX = -1.0f;
        scrollTargetY = -1.0f;
        scrolling = false;
        UpdateInput();
    }
    // An interrupted start is asked again, by the show when not shown now;
    // a start or solve step runs to its end as the scripts end it.
    if (startingAnimation) {
        startingAnimation = false;
        if (IsVisible() && isPuzzle())
            start();
    } else if (starting) {
        startFinish();
    }
    if (solvingAnimation) {
        solvingAnimation = false;
        solving = true;
        OnSolveStart();
    } else if (solving) {
        solveFinish();
    }
}

void Layout::RestoreParticles(const PropertyNode& node)
{
    std::shared_ptr<PropertyVector> list = node.GetVector("particles");
    if (!list)
        return;
    // Each effect from its first entry.
    std::set<std::string> done;
    for (int i = 0; i < list->GetCount(); ++i) {
        std::shared_ptr<PropertyNode> entry = list->GetNode(i);
        if (!entry)
            continue;
        const std::string& name = entry->GetString("name");
        auto* effect = dynamic_cast<ParticleEffect*>(FindChild(name, true));
        if (!effect || !done.insert(name).second)
            continue;
        int time = 0;
        ReadSavedInt(*entry, "time", time, 0, kMaxParticleTimeMs);
        effect->ReleaseEmitter();
        if (entry->GetBool("playing")) {
            effect->CreateEmitter();
            effect->AddInitialTime(time);
        }
    }
}
