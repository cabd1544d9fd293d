#pragma once

#include "engine/scene/Easing.h"
#include "engine/scene/Modifier.h"

#include <memory>

namespace Ov2 {

class GraphicsSettings;

// Turns the target's drawing state (radians): from a start angle to an end
// angle over the duration, or without end at constant speed (continuous).
// The first frame shows the start angle.
class ModifierRotation : public Modifier
{
public:
    // Absolute turn.
    ModifierRotation(const EasingPair& easing, float start, float end, int duration);
    // From the rotation at the step's start to end (relative: by end).
    ModifierRotation(const EasingPair& easing, float end, int duration, bool relative);

    void SetTarget(GameNode* node) override;
    void OnStart() override;
    void Update(int ms) override;
    void Finish() override;
    std::string ToString() const override;

    static std::shared_ptr<ModifierRotation> Create(GraphicsSettings* settings, float start, float end, int duration,
                                                    const EasingPair& easing);
    static std::shared_ptr<ModifierRotation> Create(GraphicsSettings* settings, float end, int duration,
                                                    bool relative, const EasingPair& easing);
    // One full turn per period, clockwise or counter-clockwise, from
    // startAngle; never finishes by itself (completing it returns to the
    // start angle). A period of 0 or less does not turn.
    static std::shared_ptr<ModifierRotation> CreateContinuous(GraphicsSettings* settings, int period, bool clockwise,
                                                              float startAngle, const EasingPair& easing);

    bool IsContinuous() const { return m_Continuous; }
    void SetEasing(const EasingPair& easing) { m_Easing = easing; }

private:
    float End() const;
    void Turn(float angle);

    float m_Start;
    float m_EndOrDirection;
    int m_Elapsed = 0;
    int m_Duration;
    EasingPair m_Easing;
    bool m_Continuous = false;
};

} // namespace Ov2
