/*
 * A sprite with a millisecond countdown. Update subtracts each frame's time and, once the count
 * reaches zero or below, stops it and calls the native slot with itself. Play sets off the
 * banner's particle effect, animates the text matching how the puzzle ended, plays a sound and
 * starts the countdown.
 */
#include "game/PuzzleSolve.h"

#include "engine/render/ParticleEffect.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "game/GameServices.h"
#include "game/Layout.h"

using namespace Ov2;

namespace {
constexpr int kPuzzleEaseOut = 3;
}

void PuzzleSolve::StartCountdown(int ms)
{
    countdown = ms;
    counting = true;
}

bool PuzzleSolve::Update(int ms)
{
    if (counting) {
        countdown -= ms;
        if (countdown <= 0) {
            // Counting is cleared before the slot is called, so the call fires once and the
            // callback may start a new countdown.
            counting = false;
            CallNative(this);
        }
    }
    return Sprite::Update(ms);
}

void PuzzleSolve::Play()
{
    if (auto* effect = dynamic_cast<ParticleEffect*>(FindChild("PARTICLE_PUZZLE_FINISHED", true)))
        effect->CreateEmitter();
    // The puzzle that started the banner is its target.
    const auto* layout = dynamic_cast<const Layout*>(GetTarget());
    // Without a Layout target, the puzzle counts as not skipped, and "TEXT_WELLDONE" is shown.
    const bool skipped = layout && layout->IsSkipped();
    auto* wellDone = dynamic_cast<Sprite*>(FindChild("TEXT_WELLDONE", true));
    auto* skippedText = dynamic_cast<Sprite*>(FindChild("TEXT_SKIPPED", true));
    // One text is hidden and the other animated. When skipped, "TEXT_SKIPPED" shows and
    // "TEXT_WELLDONE" is hidden.
    Sprite* hidden = skipped ? wellDone : skippedText;
    Sprite* text = skipped ? skippedText : wellDone;
    if (hidden)
        hidden->SetVisible(false);
    if (text) {
        // The text starts hidden and grows from scale 0 over 3500 ms. The alpha chain runs up to 1
        // over 3000 ms, then down to 0 over 500 ms.
        text->SetVisible(false);
        text->SetAlpha(0.8f);
        const auto& sceneGroup = SceneServices::Get().getCurrentSceneGroup;
        // Without a current scene group, the text stays hidden.
        std::shared_ptr<ModifierGroup> group = sceneGroup ? sceneGroup() : nullptr;
        if (group) {
            group->AddChild(ModifierScale::Create(text, 0.0f, 1.0f, 3500, kPuzzleEaseOut));
            group->AddChild(ModifierVisible::Create(text, true));
            group->AddChild(ModifierAlpha::Create(text, 1.0f, 3000))->AddChild(ModifierAlpha::Create(text, 0.0f, 500));
        }
    }
    const GameServices& services = GameServices::Get();
    if (services.playSound)
        services.playSound("WELL_DONE");
    StartCountdown(GameServices::ConstantInt("PUZZLE_SOLVEANIMATION_DURATION"));
}
