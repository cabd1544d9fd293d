/*
 * Each arrow sprite is driven by two named scene groups that run side by side: a vertical slide,
 * and an alpha chain that ends in a call to OnCycleEnd, which restarts AnimateArrow for the same
 * sprite so the cycle repeats. The second arrow starts from a third group, a delay that ends in
 * OnFireSecondArrow. Every group name carries the arrow's id text, which keeps groups apart
 * between arrows and lets the destructor cancel exactly this arrow's groups by name.
 */
#include "game/LocationArrow.h"

#include "engine/platform/Log.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "game/GameServices.h"

using namespace Ov2;

namespace {
// Shared counter. Each constructed arrow takes the next value, so the first arrow is 0, the next
// 1, and so on.
int g_NextArrowId = 0;
constexpr int kArrowEaseOut = 3;
} // namespace

// The id text is built once here because every group name appends it.
LocationArrow::LocationArrow() : arrowId(g_NextArrowId++), arrowIdText(std::to_string(arrowId)) {}

LocationArrow::~LocationArrow()
{
    // All three group names used by SetupFromProperties and AnimateArrow are cancelled. Any name
    // added elsewhere must be cancelled here too.
    AnimTree::CancelAllNamed("animateLocationArrow" + arrowIdText);
    AnimTree::CancelAllNamed("animateLocationArrow2" + arrowIdText);
    AnimTree::CancelAllNamed("delayFireSecondArrow" + arrowIdText);
}

void LocationArrow::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    // The constants replace the member defaults, so the defaults matter only if these reads are
    // never reached.
    appearTime = GameServices::ConstantInt("EXIT_ARROW_APPEAR_TIME");
    fadeTime = GameServices::ConstantInt("EXIT_ARROW_FADE_TIME");
    delayBetweenArrows = GameServices::ConstantInt("EXIT_ARROW_DELAY_BETWEEN_ARROWS");
    fadeDistance = GameServices::ConstantFloat("EXIT_ARROW_FADE_DISTANCE");
    arrow1 = dynamic_cast<Sprite*>(FindChild("SPRITE_ARROW1", true));
    arrow2 = dynamic_cast<Sprite*>(FindChild("SPRITE_ARROW2", true));
    // The first arrow starts at once. The second waits delayBetweenArrows ms inside its own named
    // group.
    AnimateArrow(arrow1.Lock().Get());
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("delayFireSecondArrow" + arrowIdText);
    ModifierPtr wait = group->AddChild(ModifierDelay::Create(delayBetweenArrows));
    // The method gets this arrow as its target, and OnFireSecondArrow casts it back.
    wait->AddChild(ModifierGuiMethod::Create(this, this, &LocationArrow::OnFireSecondArrow));
}

void LocationArrow::FireSecondArrow()
{
    AnimateArrow(arrow2.Lock().Get());
}

int LocationArrow::OnFireSecondArrow(BaseObject* target, BaseObject*)
{
    // The cast guards against a target that is not a LocationArrow; then nothing happens.
    if (auto* arrow = dynamic_cast<LocationArrow*>(target))
        arrow->FireSecondArrow();
    return 0;
}

int LocationArrow::OnCycleEnd(BaseObject* target, BaseObject* arrow)
{
    // The sender is the arrow sprite that finished its cycle, so the same sprite restarts. A
    // target that is not a LocationArrow ends the loop.
    if (auto* self = dynamic_cast<LocationArrow*>(target))
        self->AnimateArrow(dynamic_cast<Sprite*>(arrow));
    return 0;
}

void LocationArrow::AnimateArrow(Sprite* arrow)
{
    if (!arrow) {
        LogMessage("LocationArrow", "an arrow sprite is missing (" + GetName() + ")");
        return;
    }
    // The slide always restarts from Y 0 and does not keep drifting from where the last cycle
    // ended.
    arrow->SetY(0.0f);
    GameNode::AddChild(arrow, this);
    // Slide and fade share one length. With appearTime 200 and fadeTime 1800, the slide runs 2000
    // ms, and so does the alpha chain of 200 ms in plus 1800 ms out.
    const int cycle = appearTime + fadeTime;
    auto slide = ModifierLocationLine::Create(arrow, 0.0f, fadeDistance, cycle, true, kArrowEaseOut);
    // Only the Y axis moves; X stays where the layout put the sprite.
    slide->SetMoveAxes(false, true);
    AnimTree::CreateSceneGroup("animateLocationArrow" + arrowIdText)->AddChild(slide);
    std::shared_ptr<ModifierGroup> fade = AnimTree::CreateSceneGroup("animateLocationArrow2" + arrowIdText);
    // Each AddChild returns the new step, and later steps hang under it, so fade-in, fade-out and
    // the restart call run in that order.
    ModifierPtr step = fade->AddChild(ModifierAlpha::Create(arrow, 1.0f, appearTime));
    step = step->AddChild(ModifierAlpha::Create(arrow, 0.0f, fadeTime));
    step->AddChild(ModifierGuiMethod::Create(this, arrow, &LocationArrow::OnCycleEnd));
}
