/*
 * Timed steps that turn elapsed milliseconds into an eased progress and write interpolated values
 * onto the target's drawing state. ModifierFraction::Update adds time, passes each loop boundary
 * to OnLoop, and then calls Apply with the new progress. Finish pins the progress to 1 and applies
 * once more, so Lerp yields the exact end value. ModifierAlpha fades alpha, and ModifierAxes
 * drives a value pair through the Read, WriteX and WriteY methods that ModifierScale and
 * ModifierSkew supply. With kOptionStartFromTarget, OnStart reads the start from the target, and
 * MakeForDrawingState maps a drawing state back to its node before binding.
 */
#include "engine/scene/ModifierFraction.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"

namespace Ov2 {

namespace {

// The drawing state of the step's live target, kept alive while in use.
struct TargetState
{
    // settings is null when there is no target or the node is not also a GraphicsSettings, so
    // every user tests it before writing.
    explicit TargetState(const Modifier& step)
        : node(step.GetTarget())
        , settings(dynamic_cast<GraphicsSettings*>(node.Get()))
    {
    }
    SmartPtr<GameNode> node;
    GraphicsSettings* settings;
};

// Two decimal places, used only for the ToString texts.
std::string Two(float value)
{
    return DoubleToString(value, 2, false);
}

} // namespace

// Cross-cast from the drawing state to its node; a null pointer, or a state that is not a
// GameNode, gives null.
GameNode* NodeOfDrawingState(GraphicsSettings* settings)
{
    return dynamic_cast<GameNode*>(settings);
}

// ModifierFraction

ModifierFraction::ModifierFraction(int duration, int loops, const EasingPair& easing)
    : m_Duration(duration)
    , m_Loops(loops)
    , m_Easing(easing)
{
}

void ModifierFraction::Update(int ms)
{
    // A duration of 0 or less would divide by zero below, so the step ends at once and reports
    // that loop as the last.
    if (m_Duration <= 0) {
        OnLoop(true);
        Finish();
        return;
    }
    m_Elapsed += ms;
    // One pass per completed loop. Example: duration 100, loops 3, elapsed 320 gives two
    // OnLoop(false) passes (elapsed 220, then 120, loops 2 then 1), then the third pass finishes.
    while (m_Elapsed >= m_Duration) {
        if (m_Loops == 1) {
            OnLoop(true);
            Finish();
            return;
        }
        m_Elapsed -= m_Duration;
        // Loop counts of 0 or less never reach 1 and are never decremented, so they run without
        // end.
        if (m_Loops > 0)
            --m_Loops;
        OnLoop(false);
    }
    // A finished step keeps the end value that Finish applied, instead of getting one more eased
    // value.
    if (HasFinishedBit())
        return;
    // Example: elapsed 25 of 100 gives the eased value of 0.25.
    m_Progress = Ease(m_Easing, float(m_Elapsed) / float(m_Duration));
    Apply();
}

void ModifierFraction::Finish()
{
    // The bit goes first so that Lerp inside Apply returns the end value exactly.
    SetFinishedBit();
    m_Progress = 1.0f;
    m_Elapsed = m_Duration;
    Apply();
}

void ModifierFraction::OnLoop(bool)
{
}

void ModifierFraction::Apply()
{
}

float ModifierFraction::Lerp(float from, float to) const
{
    // Example: from 0.2 to 1.0 at progress 0.5 gives 0.6.
    return HasFinishedBit() ? to : from + m_Progress * (to - from);
}

std::string ModifierFraction::ToString() const
{
    // The figure labelled progress is the elapsed time in milliseconds.
    return Modifier::ToString() + "in " + std::to_string(m_Duration) + "ms, progress = " + std::to_string(m_Elapsed) +
           ". ";
}

// ModifierAlpha

ModifierAlpha::ModifierAlpha(float from, float to, int duration)
    : ModifierFraction(duration, 1, EasingPair())
    , m_From(from)
    , m_To(to)
{
}

// The start of 1.0 is only a placeholder; OnStart replaces it with the target's alpha when the
// target has a drawing state.
ModifierAlpha::ModifierAlpha(float to, int duration)
    : ModifierAlpha(1.0f, to, duration)
{
    SetOptions(kOptionStartFromTarget);
}

void ModifierAlpha::SetTarget(GameNode* node)
{
    // A node without a drawing state leaves the step with no target, so Apply changes nothing.
    if (dynamic_cast<GraphicsSettings*>(node))
        Modifier::SetTarget(node);
    else
        ClearTarget();
}

void ModifierAlpha::OnStart()
{
    TargetState target(*this);
    // Read once when the step starts, not on each update.
    if ((GetOptions() & kOptionStartFromTarget) && target.settings)
        m_From = target.settings->GetAlpha();
}

float ModifierAlpha::End() const
{
    // With kOptionRelative, m_To is an offset: from 0.5 with to 0.25 ends at 0.75.
    return (GetOptions() & kOptionRelative) ? m_From + m_To : m_To;
}

void ModifierAlpha::Apply()
{
    TargetState target(*this);
    if (target.settings)
        target.settings->SetAlpha(Lerp(m_From, End()));
}

std::string ModifierAlpha::ToString() const
{
    return ModifierFraction::ToString() + "[" + Two(m_From) + " -> " + Two(End()) + "] ";
}

std::shared_ptr<ModifierAlpha> ModifierAlpha::Create(GraphicsSettings* settings, float to, int duration)
{
    // Two value arguments select the constructor that starts from the target's alpha.
    return MakeForDrawingState<ModifierAlpha>(settings, to, duration);
}

std::shared_ptr<ModifierAlpha> MakeAlphaModifier(GraphicsSettings* settings, float from, float to, int duration)
{
    // Four arguments select the fixed start, with no options set.
    return MakeForDrawingState<ModifierAlpha>(settings, from, to, duration);
}

// ModifierAxes

ModifierAxes::ModifierAxes(const EasingPair& easing, float fromX, float fromY, float toX, float toY, int duration,
                           uint32_t options)
    : ModifierFraction(duration, 1, easing)
    , m_FromX(fromX)
    , m_FromY(fromY)
    , m_ToX(toX)
    , m_ToY(toY)
{
    SetOptions(options);
}

void ModifierAxes::SetTarget(GameNode* node)
{
    if (dynamic_cast<GraphicsSettings*>(node))
        Modifier::SetTarget(node);
    else
        ClearTarget();
}

void ModifierAxes::OnStart()
{
    TargetState target(*this);
    // The subclass decides which pair (scale or skew) is read.
    if ((GetOptions() & kOptionStartFromTarget) && target.settings)
        Read(*target.settings, m_FromX, m_FromY);
}

float ModifierAxes::EndX() const
{
    // Relative example: from 2 with to 0.5 ends at 2.5.
    return (GetOptions() & kOptionRelative) ? m_FromX + m_ToX : m_ToX;
}

float ModifierAxes::EndY() const
{
    return (GetOptions() & kOptionRelative) ? m_FromY + m_ToY : m_ToY;
}

void ModifierAxes::Apply()
{
    TargetState target(*this);
    if (!target.settings)
        return;
    // Each axis is written only while its flag is set, so the other value stays as other code left
    // it.
    if (m_AxisX)
        WriteX(*target.settings, Lerp(m_FromX, EndX()));
    if (m_AxisY)
        WriteY(*target.settings, Lerp(m_FromY, EndY()));
}

std::string ModifierAxes::ToString() const
{
    std::string text = ModifierFraction::ToString();
    // An axis that is not changed shows as an empty slot; with both flags off only the base text
    // is returned.
    if (m_AxisX && m_AxisY)
        text += "[" + Two(m_FromX) + "," + Two(m_FromY) + " -> " + Two(EndX()) + "," + Two(EndY()) + "] ";
    else if (m_AxisX)
        text += "[" + Two(m_FromX) + ", -> " + Two(EndX()) + ",] ";
    else if (m_AxisY)
        text += "[," + Two(m_FromY) + " -> ," + Two(EndY()) + "] ";
    return text;
}

// ModifierScale

ModifierScale::ModifierScale(const EasingPair& easing, float from, float to, int duration)
    : ModifierAxes(easing, from, from, to, to, duration, 0)
{
}

std::shared_ptr<ModifierScale> ModifierScale::Create(GraphicsSettings* settings, float from, float to, int duration,
                                                     int easingKind)
{
    // Uniform scale: both axes run from the same from to the same to, with no options.
    return MakeForDrawingState<ModifierScale>(settings, GetEasingCurves(easingKind), from, to, duration);
}

std::shared_ptr<ModifierScale> ModifierScale::CreateTo(GraphicsSettings* settings, float toX, float toY,
                                                       int duration, int easingKind)
{
    // The 1.0 starts are replaced from the target when the step starts; the targets are absolute,
    // since kOptionRelative is not set.
    return MakeForDrawingState<ModifierScale>(settings, GetEasingCurves(easingKind), 1.0f, 1.0f, toX, toY, duration,
                                              kOptionStartFromTarget);
}

void ModifierScale::Read(const GraphicsSettings& settings, float& x, float& y) const
{
    x = settings.GetScaleX();
    y = settings.GetScaleY();
}

void ModifierScale::WriteX(GraphicsSettings& settings, float value) const
{
    settings.SetScaleX(value);
}

void ModifierScale::WriteY(GraphicsSettings& settings, float value) const
{
    settings.SetScaleY(value);
}

// ModifierSkew

std::shared_ptr<ModifierSkew> ModifierSkew::CreateTo(GraphicsSettings* settings, float toX, float toY, int duration,
                                                     int easingKind)
{
    // As with scale, the 1.0 starts are overwritten by the target's current skew at start.
    return MakeForDrawingState<ModifierSkew>(settings, GetEasingCurves(easingKind), 1.0f, 1.0f, toX, toY, duration,
                                             kOptionStartFromTarget);
}

void ModifierSkew::Read(const GraphicsSettings& settings, float& x, float& y) const
{
    x = settings.GetSkewX();
    y = settings.GetSkewY();
}

void ModifierSkew::WriteX(GraphicsSettings& settings, float value) const
{
    settings.SetSkewX(value);
}

void ModifierSkew::WriteY(GraphicsSettings& settings, float value) const
{
    settings.SetSkewY(value);
}

} // namespace Ov2
