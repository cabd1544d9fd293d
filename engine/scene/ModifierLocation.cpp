/*
 * Moves a node's position over time, either along a straight line or around a polygon path, with
 * timing and easing from ModifierFraction. MoveTarget writes the position through an optional
 * setter, or through SetX and SetY for each enabled axis. The line variant interpolates between
 * its start and end. The path variant walks the segments by distance, keeping its segment index,
 * the segment's starting distance and the distance travelled across updates. OnLoop resets that
 * walk between loops.
 */
#include "engine/scene/ModifierLocation.h"

#include "engine/core/base/Polygon.h"
#include "engine/scene/GameNode.h"

#include <cmath>

namespace Ov2 {

// ModifierLocation

ModifierLocation::ModifierLocation(const EasingPair& easing, float startX, float startY, int duration, int loops)
    : ModifierFraction(duration, loops, easing)
    , m_StartX(startX)
    , m_StartY(startY)
{
}

void ModifierLocation::MoveTarget(float x, float y)
{
    SmartPtr<GameNode> node = GetTarget();
    if (!node)
        return;
    // The setter receives the axis flags and applies them itself; SetX and SetY are then skipped.
    if (m_Setter) {
        m_Setter(*node, x, y, m_MoveX, m_MoveY);
        return;
    }
    if (m_MoveX)
        node->SetX(x);
    if (m_MoveY)
        node->SetY(y);
}

// ModifierLocationLine

ModifierLocationLine::ModifierLocationLine(const EasingPair& easing, float startX, float startY, float endX,
                                           float endY, int duration, uint32_t options)
    : ModifierLocation(easing, startX, startY, duration, 1)
    , m_EndX(endX)
    , m_EndY(endY)
{
    SetOptions(options);
}

void ModifierLocationLine::OnStart()
{
    if (!(GetOptions() & kOptionStartFromTarget))
        return;
    // Without a target the constructor's start values stay.
    if (SmartPtr<GameNode> node = GetTarget()) {
        m_StartX = node->GetX();
        m_StartY = node->GetY();
    }
}

void ModifierLocationLine::Apply()
{
    const bool relative = (GetOptions() & kOptionRelative) != 0;
    // Relative example: start 10 with end 5 arrives at 15.
    const float endX = relative ? m_StartX + m_EndX : m_EndX;
    const float endY = relative ? m_StartY + m_EndY : m_EndY;
    MoveTarget(Lerp(m_StartX, endX), Lerp(m_StartY, endY));
}

std::shared_ptr<ModifierLocationLine> ModifierLocationLine::Create(GameNode* node, float x, float y, int duration,
                                                                   bool relative, int easingKind)
{
    // The 0,0 start is a placeholder that OnStart replaces with the node's position.
    const uint32_t options = kOptionStartFromTarget | (relative ? kOptionRelative : 0u);
    auto step = std::make_shared<ModifierLocationLine>(GetEasingCurves(easingKind), 0.0f, 0.0f, x, y, duration,
                                                       options);
    step->SetTarget(node);
    return step;
}

std::shared_ptr<ModifierLocationLine> ModifierLocationLine::Create(GameNode* node, float fromX, float fromY,
                                                                   float toX, float toY, int duration,
                                                                   int easingKind)
{
    auto step = std::make_shared<ModifierLocationLine>(GetEasingCurves(easingKind), fromX, fromY, toX, toY, duration,
                                                       0u);
    step->SetTarget(node);
    // An axis whose from and to are equal is not written at all.
    step->SetMoveAxes(fromX != toX, fromY != toY);
    return step;
}

std::shared_ptr<ModifierLocationLine> ModifierLocationLine::CreateVertical(GameNode* node, float dy, int duration)
{
    // Moves by dy from the node's current position and leaves x untouched.
    auto step = std::make_shared<ModifierLocationLine>(EasingPair(), 0.0f, 0.0f, 0.0f, dy, duration,
                                                       kOptionStartFromTarget | kOptionRelative);
    step->SetTarget(node);
    step->SetMoveAxes(false, true);
    return step;
}

// ModifierLocationPolygonicPath

namespace {

PointF PathPoint(const PolygonF& path, int index)
{
    // The index wraps, so index count gives point 0 and the walk includes the segment from the
    // last point back to the first; it needs a point count above 0.
    const VertexPoint& p = path[index % path.GetPointCount()];
    return PointF(p);
}

} // namespace

ModifierLocationPolygonicPath::ModifierLocationPolygonicPath(const EasingPair& easing,
                                                             const std::shared_ptr<PolygonF>& path, int duration,
                                                             int loops)
    : ModifierLocation(easing, 0.0f, 0.0f, duration, loops)
    , m_Path(path)
{
    // The start is the first path point; with a null or empty path it stays at 0,0 and the length
    // stays unset here.
    if (m_Path && m_Path->GetPointCount() > 0) {
        const PointF first = PathPoint(*m_Path, 0);
        m_StartX = first.x;
        m_StartY = first.y;
        m_PathLength = m_Path->GetLength();
    }
}

void ModifierLocationPolygonicPath::Apply()
{
    if (HasFinishedBit() || !m_Path || m_Path->GetPointCount() == 0)
        return;
    const int count = m_Path->GetPointCount();
    // Example: progress 0.5 on a path of length 200 gives a target distance of 100.
    const double target = double(GetProgress()) * m_PathLength;
    // A target behind the distance already travelled gives toGo of 0 or less, and the walk does
    // not move.
    double toGo = target - m_Travelled;
    // Every pass either stops or uses up one segment; a full round covers
    // the whole length, so two rounds are always enough.
    for (int guard = 0; toGo > 0.001 && guard <= 2 * count; ++guard) {
        const PointF a = PathPoint(*m_Path, m_Segment);
        const PointF b = PathPoint(*m_Path, m_Segment + 1);
        const double dx = double(b.x) - a.x;
        const double dy = double(b.y) - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // What is still unwalked of the current segment.
        const double left = length - (m_Travelled - m_SegmentStart);
        // Segments of length 0.001 or less are never interpolated; they are stepped over as
        // corners.
        if (toGo <= left && length > 0.001) {
            // t is measured from the segment's start. Example: segment start 60, length 50 and
            // target 80 give t = 0.4.
            const double t = (target - m_SegmentStart) / length;
            MoveTarget(float(a.x + t * dx), float(a.y + t * dy));
            m_Travelled = target;
            return;
        }
        m_Segment = (m_Segment + 1) % count;
        m_SegmentStart += length;
        m_Travelled = m_SegmentStart;
        const PointF corner = PathPoint(*m_Path, m_Segment);
        // The node is placed on every corner that is passed, so the last written position is
        // always on the path.
        MoveTarget(corner.x, corner.y);
        toGo -= left;
    }
}

void ModifierLocationPolygonicPath::OnLoop(bool last)
{
    // The final loop keeps its walk state, and Finish places the node.
    if (last)
        return;
    // Each repeat walks again from the first point.
    m_Segment = 0;
    m_Travelled = 0.0;
    m_SegmentStart = 0.0;
}

void ModifierLocationPolygonicPath::Finish()
{
    // The base Finish applies while the finished bit is set, so Apply returns at once; the end
    // point is therefore set explicitly below.
    ModifierLocation::Finish();
    if (!m_Path || m_Path->GetPointCount() == 0)
        return;
    // A closed path ends where it began, at point 0; an open one ends at its last point.
    const PointF end = PathPoint(*m_Path, m_Path->IsClosed() ? 0 : m_Path->GetPointCount() - 1);
    MoveTarget(end.x, end.y);
}

std::shared_ptr<ModifierLocationPolygonicPath> ModifierLocationPolygonicPath::Create(
    GameNode* node, const std::shared_ptr<PolygonF>& path, int duration, int loops, int easingKind)
{
    auto step = std::make_shared<ModifierLocationPolygonicPath>(GetEasingCurves(easingKind), path, duration, loops);
    step->SetTarget(node);
    return step;
}

} // namespace Ov2
