#pragma once
// The animated exit marker: two arrow sprites that slide along their own
// vertical axis while fading in and out, the second one a fixed delay after
// the first, without end.

#include "engine/core/base/RefCount.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

#include <string>

class LocationArrow : public Ov2::Sprite, public Ov2::iGuiMethod
{
public:
    class _Factory : public Ov2::SetupNodeFactory<LocationArrow> {};

    LocationArrow();
    // Cancels the arrow's animations.
    ~LocationArrow() override;

    // The sprite's keys; the timing from the constant table; then starts
    // "SPRITE_ARROW1" at once and "SPRITE_ARROW2" after the delay.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;

    // One cycle of one arrow; the cycle restarts itself.
    void AnimateArrow(Ov2::Sprite* arrow);
    void FireSecondArrow();

    int GetArrowId() const { return arrowId; }
    const std::string& GetArrowIdText() const { return arrowIdText; }

private:
    static int OnFireSecondArrow(Ov2::BaseObject* target, Ov2::BaseObject* sender);
    static int OnCycleEnd(Ov2::BaseObject* target, Ov2::BaseObject* arrow);

    int arrowId;
    std::string arrowIdText;
    int appearTime = 200;
    int fadeTime = 1800;
    int delayBetweenArrows = 1000;
    float fadeDistance = -90.0f;
    Ov2::WeakPtr<Ov2::Sprite> arrow1;
    Ov2::WeakPtr<Ov2::Sprite> arrow2;
};
