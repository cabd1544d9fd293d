#pragma once

#include "engine/scene/Easing.h"
#include "engine/scene/Modifier.h"

#include <memory>
#include <utility>

namespace Ov2 {

class GraphicsSettings;

// A step that runs over a duration, a number of times, and turns the elapsed
// share of each loop into an eased progress between 0 and 1.
class ModifierFraction : public Modifier
{
public:
    // loops: 1 plays once, n > 1 that many times, 0 or less without end.
    ModifierFraction(int duration, int loops, const EasingPair& easing);

    void Update(int ms) override;
    void Finish() override;
    // After each loop; last is true for the loop that finishes the step.
    virtual void OnLoop(bool last);
    std::string ToString() const override;

    int GetDuration() const { return m_Duration; }
    int GetElapsed() const { return m_Elapsed; }
    int GetLoops() const { return m_Loops; }
    float GetProgress() const { return m_Progress; }
    const EasingPair& GetEasing() const { return m_Easing; }
    void SetEasing(const EasingPair& easing) { m_Easing = easing; }

protected:
    // Puts the value for the current progress on the target: after every
    // update that did not finish the step, and from Finish.
    virtual void Apply();
    // from + progress * (to - from); exactly to once finished.
    float Lerp(float from, float to) const;

private:
    int m_Duration;
    int m_Elapsed = 0;
    int m_Loops;
    float m_Progress = 0.0f;
    EasingPair m_Easing;
};

// Fades the alpha of the target's drawing state.
class ModifierAlpha : public ModifierFraction
{
public:
    ModifierAlpha(float from, float to, int duration);
    // From the alpha the target has when the step starts.
    ModifierAlpha(float to, int duration);

    void SetTarget(GameNode* node) override;
    void OnStart() override;
    std::string ToString() const override;

    // Binds the node that the drawing state belongs to (none: the step
    // changes nothing).
    static std::shared_ptr<ModifierAlpha> Create(GraphicsSettings* settings, float to, int duration);

protected:
    void Apply() override;

private:
    float End() const;

    float m_From;
    float m_To;
};

std::shared_ptr<ModifierAlpha> MakeAlphaModifier(GraphicsSettings* settings, float from, float to, int duration);

// A pair of drawing-state values (scale or skew) changed together; each axis
// only while its flag is set. With kOptionStartFromTarget the start is read
// from the target when the step starts.
class ModifierAxes : public ModifierFraction
{
public:
    ModifierAxes(const EasingPair& easing, float fromX, float fromY, float toX, float toY, int duration,
                 uint32_t options);

    void SetTarget(GameNode* node) override;
    void OnStart() override;
    std::string ToString() const override;

    void SetAxes(bool x, bool y)
    {
        m_AxisX = x;
        m_AxisY = y;
    }
    bool ChangesX() const { return m_AxisX; }
    bool ChangesY() const { return m_AxisY; }

protected:
    void Apply() override;
    virtual void Read(const GraphicsSettings& settings, float& x, float& y) const = 0;
    virtual void WriteX(GraphicsSettings& settings, float value) const = 0;
    virtual void WriteY(GraphicsSettings& settings, float value) const = 0;

private:
    float EndX() const;
    float EndY() const;

    float m_FromX;
    float m_FromY;
    float m_ToX;
    float m_ToY;
    bool m_AxisX = true;
    bool m_AxisY = true;
};

class ModifierScale : public ModifierAxes
{
public:
    using ModifierAxes::ModifierAxes;
    // Uniform, from and to given.
    ModifierScale(const EasingPair& easing, float from, float to, int duration);

    static std::shared_ptr<ModifierScale> Create(GraphicsSettings* settings, float from, float to, int duration,
                                                 int easingKind);
    // To (x, y) from the target's scale at the start.
    static std::shared_ptr<ModifierScale> CreateTo(GraphicsSettings* settings, float toX, float toY, int duration,
                                                   int easingKind);

protected:
    void Read(const GraphicsSettings& settings, float& x, float& y) const override;
    void WriteX(GraphicsSettings& settings, float value) const override;
    void WriteY(GraphicsSettings& settings, float value) const override;
};

class ModifierSkew : public ModifierAxes
{
public:
    using ModifierAxes::ModifierAxes;

    static std::shared_ptr<ModifierSkew> CreateTo(GraphicsSettings* settings, float toX, float toY, int duration,
                                                  int easingKind);

protected:
    void Read(const GraphicsSettings& settings, float& x, float& y) const override;
    void WriteX(GraphicsSettings& settings, float value) const override;
    void WriteY(GraphicsSettings& settings, float value) const override;
};

// The node that a drawing state belongs to, or null.
GameNode* NodeOfDrawingState(GraphicsSettings* settings);

// A new step made from args, aimed at the node of the drawing state.
template <class Step, class... Args>
std::shared_ptr<Step> MakeForDrawingState(GraphicsSettings* settings, Args&&... args)
{
    auto step = std::make_shared<Step>(std::forward<Args>(args)...);
    step->SetTarget(NodeOfDrawingState(settings));
    return step;
}

} // namespace Ov2
