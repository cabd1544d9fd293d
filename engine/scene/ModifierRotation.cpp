/*
 * Animates a drawing state's rotation. OnStart may take the start angle from the target, and
 * Update computes each frame's angle from the elapsed time before advancing it. Turn writes the
 * angle only when the target is a GraphicsSettings node. A finite turn goes from start to End
 * through the easing; a continuous turn uses m_EndOrDirection as a sign of +1 or -1 and repeats
 * every period.
 */
#include "engine/scene/ModifierRotation.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GraphicsSettings.h"
#include "engine/scene/ModifierFraction.h"

#include <cmath>

namespace Ov2 {

namespace {

// One full turn in radians; continuous rotation scales it by the direction.
const float kFullTurn = 6.2831855f;

} // namespace

ModifierRotation::ModifierRotation(const EasingPair& easing, float start, float end, int duration)
    : m_Start(start)
    , m_EndOrDirection(end)
    , m_Duration(duration)
    , m_Easing(easing)
{
}

ModifierRotation::ModifierRotation(const EasingPair& easing, float end, int duration, bool relative)
    : ModifierRotation(easing, 0.0f, end, duration)
{
    // The start angle is read from the target in OnStart; with relative set, end becomes an offset
    // from it.
    SetOptions(kOptionStartFromTarget | (relative ? kOptionRelative : 0u));
}

void ModifierRotation::SetTarget(GameNode* node)
{
    // A node without drawing state is refused, which leaves the step with no target, so Turn does
    // nothing.
    if (dynamic_cast<GraphicsSettings*>(node))
        Modifier::SetTarget(node);
    else
        ClearTarget();
}

void ModifierRotation::OnStart()
{
    if (!(GetOptions() & kOptionStartFromTarget))
        return;
    SmartPtr<GameNode> node = GetTarget();
    if (auto* settings = dynamic_cast<GraphicsSettings*>(node.Get()))
        m_Start = settings->GetRotation();
}

float ModifierRotation::End() const
{
    // Example: a start of 1.0 read from the target and a relative end of 0.5 give an end of 1.5.
    return (GetOptions() & kOptionRelative) ? m_Start + m_EndOrDirection : m_EndOrDirection;
}

void ModifierRotation::Turn(float angle)
{
    SmartPtr<GameNode> node = GetTarget();
    if (auto* settings = dynamic_cast<GraphicsSettings*>(node.Get()))
        settings->SetRotation(angle);
}

void ModifierRotation::Update(int ms)
{
    // A finite duration of 0 or less finishes on the first Update here, so the division below
    // never divides by zero.
    if (!m_Continuous && m_Elapsed >= m_Duration) {
        Finish();
        return;
    }
    float angle = m_Start;
    if (m_Continuous) {
        if (m_Duration > 0) {
            const double turns = double(m_Elapsed) / m_Duration;
            // Example: with a period of 1000 ms, 250 ms elapsed, clockwise direction and an easing
            // that returns its input, the angle is the start plus a quarter turn.
            angle = m_Start + Ease(m_Easing, float(turns - std::floor(turns))) * m_EndOrDirection * kFullTurn;
        }
    } else {
        // Example: with start 0, end 2, duration 400, 100 ms elapsed and an easing that returns
        // its input, the angle is 0.5.
        angle = m_Start + (End() - m_Start) * Ease(m_Easing, float(m_Elapsed) / float(m_Duration));
    }
    Turn(angle);
    // An endless turn keeps only its time into the current turn.
    if (m_Continuous && m_Duration > 0)
        m_Elapsed = int((static_cast<long long>(m_Elapsed) + ms) % m_Duration);
    else
        m_Elapsed += ms;
}

void ModifierRotation::Finish()
{
    m_Elapsed = m_Duration;
    Turn(m_Continuous ? m_Start : End());
    SetFinishedBit();
}

std::string ModifierRotation::ToString() const
{
    std::string text = Modifier::ToString();
    if (m_Continuous)
        text += "Continuously rotating";
    else
        text += "[" + DoubleToString(m_Start, 2, false) + " -> " + DoubleToString(End(), 2, false) + "]";
    return text + " in " + std::to_string(m_Duration) + "ms; ";
}

std::shared_ptr<ModifierRotation> ModifierRotation::Create(GraphicsSettings* settings, float start, float end,
                                                           int duration, const EasingPair& easing)
{
    return MakeForDrawingState<ModifierRotation>(settings, easing, start, end, duration);
}

std::shared_ptr<ModifierRotation> ModifierRotation::Create(GraphicsSettings* settings, float end, int duration,
                                                           bool relative, const EasingPair& easing)
{
    return MakeForDrawingState<ModifierRotation>(settings, easing, end, duration, relative);
}

std::shared_ptr<ModifierRotation> ModifierRotation::CreateContinuous(GraphicsSettings* settings, int period,
                                                                     bool clockwise, float startAngle,
                                                                     const EasingPair& easing)
{
    // The end argument carries the direction (1 clockwise, -1 counter-clockwise), and the period
    // becomes the duration.
    auto step = std::make_shared<ModifierRotation>(easing, startAngle, clockwise ? 1.0f : -1.0f, period);
    step->m_Continuous = true;
    step->SetTarget(NodeOfDrawingState(settings));
    return step;
}

} // namespace Ov2
