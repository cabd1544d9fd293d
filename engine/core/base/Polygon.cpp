/*
 * Clips textured, coloured outlines against quads and classifies how two shapes overlap. PolygonF
 * caches its bounds and its axis-aligned and convex flags behind dirty flags that SetDirty raises.
 * SegmentIntersection reports a crossing in one direction only, and it underlies QuadEdgesCross,
 * FindEdgeCrossing, GetClipState and ClipPolygonByQuad, which walks both outlines in turn to build
 * their intersection. New points take their attributes from the quad through barycentric or linear
 * weights, and SmoothPath resamples a run of points with Hermite curves.
 */
#include "engine/core/base/Polygon.h"

#include "engine/core/base/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

// Absolute slack for near-zero cross products, denominators and segment parameters in the tests
// below.
constexpr double kLineTolerance = 1e-10;
// Parameters at or above this count as a segment's far end, so a crossing at a shared corner is
// found once, on the edge that starts there.
constexpr double kSegmentEnd = 0.9999999999;

// Splits the quad along the diagonal Q0-Q2; a point on that diagonal takes the first triangle, and
// a point in neither triangle keeps its attributes.
void InterpolatePointFromQuad(VertexPoint& v, const Quad& q, int mask)
{
    float wa, wb, wc;
    if (PointInTriangle(v, q[0], q[1], q[2]))
    {
        BarycentricWeights(v, q[0], q[1], q[2], wa, wb, wc);
        InterpolateVertex3(v, q[0], q[1], q[2], wa, wb, wc, mask);
    }
    else if (PointInTriangle(v, q[0], q[2], q[3]))
    {
        BarycentricWeights(v, q[0], q[2], q[3], wa, wb, wc);
        InterpolateVertex3(v, q[0], q[2], q[3], wa, wb, wc, mask);
    }
}

// Appends a point of the clipped outline unless it repeats the last or first one.
void EmitPoint(PolygonF& out, const VertexPoint& v)
{
    const int n = out.GetPointCount();
    // The whole vertex is compared, so the closing point of a walk that returns to its start is
    // not added twice.
    if (n == 0 || (!v.Equals(kVertexAll, out[n - 1]) && !v.Equals(kVertexAll, out[0])))
        out.AddPoint(v);
}

// Appends a crossing on the quad edge start-end; oneMinusParam is 1 - its
// parameter along that edge.
void EmitCrossing(PolygonF& out, const SegmentCrossing& c, const VertexPoint& edgeStart,
                  const VertexPoint& edgeEnd, float oneMinusParam, int mask)
{
    const int n = out.GetPointCount();
    // The very first point is always taken, even a crossing snapped to a quad corner; later ones
    // only when inside and at a new position, compared by coordinates alone.
    if (n > 0)
    {
        if (!c.inside)
            return;
        if ((c.x == out[n - 1].x && c.y == out[n - 1].y) || (c.x == out[0].x && c.y == out[0].y))
            return;
    }
    VertexPoint v(c.x, c.y);
    // The weights come out as t on the edge end and 1 - t on its start: for a parameter of 0.25,
    // oneMinusParam is 0.75, giving 0.25 of edgeEnd and 0.75 of edgeStart.
    InterpolateVertex2(v, edgeEnd, edgeStart, oneMinusParam, mask);
    out.AddPoint(v);
}

} // namespace

// ---- PolygonF ----

PolygonF::PolygonF()
{
    m_Points.Reserve(8);
}

PolygonF::PolygonF(const Quad& quad)
    : PolygonF()
{
    for (int i = 0; i < 4; ++i)
        m_Points.PushBack(quad[i]);
    SetDirty();
}

void PolygonF::AddPoint(const VertexPoint& point)
{
    m_Points.PushBack(point);
}

void PolygonF::Clear()
{
    m_Points.Clear();
    SetDirty();
}

void PolygonF::SetDirty()
{
    m_BoundsDirty = true;
    m_AxisAlignedDirty = true;
    m_ConvexDirty = true;
}

void PolygonF::SetRect(const RectangleF& rect)
{
    m_Bounds = rect;
    SetFromBoundingRect();
}

void PolygonF::SetFromBoundingRect()
{
    if (m_Points.Size() > 4)
        m_Points.Erase(m_Points.begin() + 4, m_Points.end());
    while (m_Points.Size() < 4)
        m_Points.PushBack(VertexPoint());
    Quad corners(m_Bounds);
    for (int i = 0; i < 4; ++i)
    {
        m_Points[i].x = corners[i].x;
        m_Points[i].y = corners[i].y;
        m_Points[i].u = corners[i].u;
        m_Points[i].v = corners[i].v;
    }
    // The flags are set rather than recomputed, since the corners of a rectangle are axis-aligned
    // and convex by construction and m_Bounds already holds them.
    m_IsAxisAlignedRect = true;
    m_IsConvex = true;
    m_BoundsDirty = m_AxisAlignedDirty = m_ConvexDirty = false;
}

void PolygonF::Reverse()
{
    std::reverse(m_Points.begin(), m_Points.end());
    m_AxisAlignedDirty = true;
    m_ConvexDirty = true;
}

void PolygonF::Transform(const Matrix3x3& m)
{
    // Convexity is measured before the move because a mirroring transform makes the winding test
    // fail; reversing then restores the order the clip tests expect.
    const bool wasConvex = IsConvex();
    TransformPositions(m, m_Points.begin(), m_Points.Size());
    m_ConvexDirty = true;
    if (wasConvex && !IsConvex())
        Reverse();
    SetDirty();
}

const RectangleF& PolygonF::GetBoundingRect() const
{
    if (m_BoundsDirty)
    {
        m_Bounds = BoundingRectOf(m_Points.begin(), m_Points.Size());
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

bool PolygonF::IsAxisAlignedRect() const
{
    if (m_AxisAlignedDirty)
    {
        m_IsAxisAlignedRect = IsAxisAlignedRectOf(m_Points.begin(), m_Points.Size());
        m_AxisAlignedDirty = false;
    }
    return m_IsAxisAlignedRect;
}

bool PolygonF::IsConvex() const
{
    if (m_ConvexDirty)
    {
        const int n = m_Points.Size();
        bool convex = true;
        // Every consecutive triple must turn the same way or be collinear (cross product not
        // negative); fewer than three points skip the loop and count as convex.
        for (int i = 0; convex && n >= 3 && i < n; ++i)
        {
            const PointF a = m_Points[i];
            const PointF b = m_Points[(i + 1) % n];
            const PointF c = m_Points[(i + 2) % n];
            convex = Cross(a - c, b - c) >= 0;
        }
        m_IsConvex = convex;
        m_ConvexDirty = false;
    }
    return m_IsConvex;
}

int PolygonF::GetEdgeCount() const
{
    const int n = m_Points.Size();
    if (n == 0)
        return 0;
    // An open outline has no closing edge: four open points give three edges.
    return m_Closed ? n : n - 1;
}

float PolygonF::GetLength() const
{
    const int n = m_Points.Size();
    float length = 0;
    for (int k = 0; k < GetEdgeCount(); ++k)
    {
        const PointF d = PointF(m_Points[(k + 1) % n]) - PointF(m_Points[k]);
        length += std::sqrt(d.x * d.x + d.y * d.y);
    }
    return length;
}

bool PolygonF::ContainsPoint(const PointF& p) const
{
    // The bounds test rejects cheaply; an axis-aligned rectangle fills its bounds, so passing it
    // is enough.
    if (!GetBoundingRect().ContainsPoint(p.x, p.y))
        return false;
    if (IsAxisAlignedRect())
        return true;
    return OutlineContains(m_Points.begin(), m_Points.Size(), p);
}

bool PolygonF::ContainsQuadCorners(const PolygonF& p, const Quad& q)
{
    if (p.GetPointCount() < 3)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!OutlineContains(p.m_Points.begin(), p.m_Points.Size(), q[i]))
            return false;
    return true;
}

// ---- Segments and relations ----

int SegmentIntersection(const PointF& p0, const PointF& p1, const PointF& q0, const PointF& q1,
                        SegmentCrossing* record)
{
    const double dpx = static_cast<double>(p1.x) - p0.x, dpy = static_cast<double>(p1.y) - p0.y;
    const double dqx = static_cast<double>(q1.x) - q0.x, dqy = static_cast<double>(q1.y) - q0.y;
    const double wx = static_cast<double>(q0.x) - p0.x, wy = static_cast<double>(q0.y) - p0.y;
    const double crossPW = dpx * wy - dpy * wx;
    const double crossQW = dqx * wy - dqy * wx;
    const double e = -(dpx * dqy - dpy * dqx);
    // A near-zero e means parallel lines; if either start lies on the other segment's line, the
    // segments share a line.
    if (std::fabs(e) <= kLineTolerance)
    {
        if (std::fabs(crossPW) <= kLineTolerance || std::fabs(crossQW) <= kLineTolerance)
            return kSegmentsCollinear;
        return kSegmentsParallel;
    }
    // Solving p0 + s * dp = q0 + t * dq gives these ratios of cross products over e.
    const double t = crossPW / e; // along the second segment
    const double s = crossQW / e; // along the first segment
    // Both parameters must lie in [-tolerance, kSegmentEnd): the start of either segment counts,
    // its far end does not.
    if (t < -kLineTolerance || t >= kSegmentEnd || s < -kLineTolerance || s >= kSegmentEnd)
        return kSegmentsApart;
    // Only where the first segment enters the inner side of the second.
    const double area = (static_cast<double>(q1.y) - p1.y) * (static_cast<double>(q0.x) - p1.x) -
                        (static_cast<double>(q0.y) - p1.y) * (static_cast<double>(q1.x) - p1.x);
    // This orientation of p1 against the line q0-q1 rejects the other crossing direction, so two
    // crossing edges are reported only one way round.
    if (area < -kLineTolerance)
        return kSegmentsApart;
    if (record)
    {
        // A crossing at the second segment's start snaps to q0 exactly and is marked not inside,
        // so EmitCrossing drops it unless the outline is still empty.
        if (std::fabs(t) <= kLineTolerance)
        {
            record->x = q0.x;
            record->y = q0.y;
            record->inside = false;
        }
        else
        {
            record->x = static_cast<float>(q0.x + t * dqx);
            record->y = static_cast<float>(q0.y + t * dqy);
            record->inside = true;
        }
        record->oneMinusT = static_cast<float>(1 - t);
        record->oneMinusS = static_cast<float>(1 - s);
    }
    return kSegmentsCross;
}

int QuadEdgesCross(const Quad& a, const Quad& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (SegmentIntersection(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4], nullptr) == kSegmentsCross)
                return kSegmentsCross;
    return kSegmentsApart;
}

int FindEdgeCrossing(const PolygonF& p, const Quad& q, int& polygonEdge, int& quadEdge)
{
    const int n = p.GetPointCount();
    // Quad edges form the outer loop, so the result is the lowest quad edge with any crossing and,
    // on it, the lowest polygon edge.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < n; ++j)
            if (SegmentIntersection(p[j], p[(j + 1) % n], q[k], q[(k + 1) % 4], nullptr) == kSegmentsCross)
            {
                polygonEdge = j;
                quadEdge = k;
                return kSegmentsCross;
            }
    polygonEdge = -1;
    quadEdge = -1;
    return kSegmentsApart;
}

int GetClipState(const Quad& a, const Quad& b)
{
    const RectangleF& ra = a.GetBoundingRect();
    const RectangleF& rb = b.GetBoundingRect();
    if (a.IsEmpty() || b.IsEmpty() || !ra.Intersects(rb))
        return kClipDisjoint;
    // As in ContainsPoint, an axis-aligned b is judged by its bounds alone; two axis-aligned quads
    // whose bounds meet without containment count as crossing, with no edge tests.
    if (b.IsAxisAlignedRect())
    {
        if (rb.contains(ra))
            return kClipInside;
        if (a.IsAxisAlignedRect())
            return kClipCrossing;
    }
    else if (a.IsAxisAlignedRect() && ra.contains(rb))
        return kClipContains;
    const bool bothConvex = a.IsConvex() && b.IsConvex();
    if (bothConvex)
    {
        if (Quad::ContainsQuadCorners(b, a))
            return kClipInside;
        if (Quad::ContainsQuadCorners(a, b))
            return kClipContains;
    }
    if (QuadEdgesCross(b, a) == kSegmentsCross)
        return kClipCrossing;
    if (bothConvex)
        return kClipDisjoint;
    // Without a crossing, one outline lies wholly inside the other or apart from it, so a single
    // vertex decides.
    if (a.ContainsPoint(b[0]))
        return kClipContains;
    if (b.ContainsPoint(a[0]))
        return kClipInside;
    return kClipDisjoint;
}

int GetClipState(const Quad& q, const PolygonF& p)
{
    if (p.GetPointCount() <= 2 || q.IsEmpty())
        return kClipDisjoint;
    const RectangleF& rq = q.GetBoundingRect();
    const RectangleF& rp = p.GetBoundingRect();
    if (!rq.Intersects(rp))
        return kClipDisjoint;
    if (p.IsAxisAlignedRect())
    {
        if (rp.contains(rq))
            return kClipInside;
        if (q.IsAxisAlignedRect())
            return kClipCrossing;
    }
    else if (q.IsAxisAlignedRect() && rq.contains(rp))
        return kClipContains;
    const bool bothConvex = p.IsConvex() && q.IsConvex();
    if (bothConvex)
    {
        if (PolygonF::ContainsQuadCorners(p, q))
            return kClipInside;
        if (Quad::ContainsPolygonPoints(q, p))
            return kClipContains;
    }
    int polygonEdge, quadEdge;
    if (FindEdgeCrossing(p, q, polygonEdge, quadEdge) == kSegmentsCross)
        return kClipCrossing;
    if (bothConvex)
        return kClipDisjoint;
    if (q.ContainsPoint(p[0]))
        return kClipContains;
    if (p.ContainsPoint(q[0]))
        return kClipInside;
    return kClipDisjoint;
}

// ---- Clipping ----

void ClipPolygonByQuad(const PolygonF& p, const Quad& q, PolygonF& out, int mask)
{
    const int n = p.GetPointCount();
    int startPolygonEdge, startQuadEdge;
    // No entering crossing means one outline contains the other or the two are apart; out is left
    // untouched.
    if (FindEdgeCrossing(p, q, startPolygonEdge, startQuadEdge) != kSegmentsCross)
        return;
    // Walk along whichever outline lies inside the other, switching at each
    // crossing; crossings are direction-sensitive, so only entries are found.
    bool quadMode = true;
    int quadEdge = startQuadEdge;
    int polygonEdge = startPolygonEdge;
    // Two convex outlines close after at most n + 4 edges and 8 crossings;
    // the bound only guards against shapes that are not convex.
    const int maxSteps = 2 * (n + 4) + 8;
    // For a triangle, maxSteps is 2 * (3 + 4) + 8 = 22.
    for (int step = 0; step < maxSteps; ++step)
    {
        // The first step emits the start crossing and walks on from the start
        // edge; after any later step, being back on a start edge closes the outline.
        if (step > 1 && (quadMode ? quadEdge == startQuadEdge : polygonEdge == startPolygonEdge))
            break;
        SegmentCrossing c;
        bool crossed = false;
        if (quadMode)
        {
            const VertexPoint& q0 = q[quadEdge];
            const VertexPoint& q1 = q[(quadEdge + 1) % 4];
            for (int i = 0; i < n && !crossed; ++i)
            {
                // The search wraps from the current polygon edge, so edges already walked come
                // last.
                const int j = (polygonEdge + i) % n;
                if (SegmentIntersection(p[j], p[(j + 1) % n], q0, q1, &c) == kSegmentsCross)
                {
                    EmitCrossing(out, c, q0, q1, c.oneMinusT, mask);
                    polygonEdge = j;
                    quadMode = false;
                    crossed = true;
                }
            }
            if (!crossed)
            {
                EmitPoint(out, q1);
                quadEdge = (quadEdge + 1) % 4;
            }
        }
        else
        {
            const VertexPoint& p0 = p[polygonEdge];
            const VertexPoint& p1 = p[(polygonEdge + 1) % n];
            for (int i = 0; i < 4 && !crossed; ++i)
            {
                const int k = (quadEdge + i) % 4;
                // The segments are swapped from the quad-mode call: here the quad edge comes first
                // and must enter the polygon's inner side, and its parameter is s.
                if (SegmentIntersection(q[k], q[(k + 1) % 4], p0, p1, &c) == kSegmentsCross)
                {
                    EmitCrossing(out, c, q[k], q[(k + 1) % 4], c.oneMinusS, mask);
                    quadEdge = k;
                    quadMode = true;
                    crossed = true;
                }
            }
            if (!crossed)
            {
                VertexPoint v = p1;
                // Polygon vertices inside the quad take their colour and texture coordinates from
                // the quad's triangles.
                InterpolatePointFromQuad(v, q, mask);
                EmitPoint(out, v);
                polygonEdge = (polygonEdge + 1) % n;
            }
        }
    }
    out.SetDirty();
}

void InterpolateFromQuad(PolygonF& p, const Quad& q, int mask)
{
    for (int i = 0; i < p.GetPointCount(); ++i)
        InterpolatePointFromQuad(p[i], q, mask);
}

void OffsetQuadEdges(Quad& q)
{
    // Edge directions from the corners as they were before this pass.
    PointF dirs[4];
    for (int k = 0; k < 4; ++k)
    {
        dirs[k] = PointF(q[(k + 1) % 4]) - PointF(q[k]);
        NormalizeToLength(dirs[k], 1);
    }
    // Unit edge directions qualify only when heading toward negative x or straight toward positive
    // y, and each moves both its corners by (-d.y, d.x): a leftward edge (-1, 0) moves them by (0,
    // -1), a downward one (0, 1) by (-1, 0).
    auto qualifies = [](const PointF& d) {
        return d.x < -kNearZero || (std::fabs(d.x) <= kNearZero && d.y > kNearZero);
    };
    for (int i = 0; i < 4; ++i)
    {
        const PointF& in = dirs[(i + 3) % 4];
        const PointF& out = dirs[i];
        if (qualifies(in))
        {
            q[i].x -= in.y;
            q[i].y += in.x;
        }
        if (qualifies(out))
        {
            q[i].x -= out.y;
            q[i].y += out.x;
        }
    }
    q.SetDirty();
}

// ---- Interpolation ----

bool PointInTriangle(const PointF& p, const PointF& a, const PointF& b, const PointF& c)
{
    // All three cross products must be non-negative within tolerance, so points on an edge count
    // as inside and only one winding of a, b, c is accepted.
    return Cross(a - p, b - p) >= -kLineTolerance && Cross(b - p, c - p) >= -kLineTolerance &&
           Cross(c - p, a - p) >= -kLineTolerance;
}

void BarycentricWeights(const PointF& p, const PointF& a, const PointF& b, const PointF& c, float& wa,
                        float& wb, float& wc)
{
    // At p = a, wa is da / da = 1 and wb's cross product is zero, so wc is 0.
    const float da = Cross(c - b, a - b);
    const float db = Cross(a - c, b - c);
    if (da == 0 || db == 0)
    {
        // A flat triangle: everything comes from a.
        wa = 1;
        wb = 0;
        wc = 0;
        return;
    }
    wa = Cross(c - b, p - b) / da;
    wb = Cross(a - c, p - c) / db;
    wc = 1 - wa - wb;
}

void InterpolateVertex3(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, const VertexPoint& c,
                        float wa, float wb, float wc, int mask)
{
    // Texture coordinates need both the U and V bits, and colour needs both the colour and alpha
    // bits; a single bit changes nothing.
    if ((mask & kVertexU) && (mask & kVertexV))
    {
        out.u = wa * a.u + wb * b.u + wc * c.u;
        out.v = wa * a.v + wb * b.v + wc * c.v;
    }
    if ((mask & kVertexColor) && (mask & kVertexAlpha))
    {
        const Color &ca = a.color, &cb = b.color, &cc = c.color;
        out.color.Set(wa * ca.GetAlpha() + wb * cb.GetAlpha() + wc * cc.GetAlpha(),
                      wa * ca.GetRed() + wb * cb.GetRed() + wc * cc.GetRed(),
                      wa * ca.GetGreen() + wb * cb.GetGreen() + wc * cc.GetGreen(),
                      wa * ca.GetBlue() + wb * cb.GetBlue() + wc * cc.GetBlue());
    }
}

void InterpolateVertex2(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, float t, int mask)
{
    InterpolateVertex3(out, a, b, b, 1 - t, t, 0, mask);
}

float SampleHermite(float p0, float p1, float m0, float m1, float t)
{
    // Cubic Hermite curve: t = 0 gives p0 and t = 1 gives p1; with p0 = 0, p1 = 1 and zero
    // tangents, t = 0.5 gives -0.25 + 0.75 = 0.5.
    return (2 * p0 - 2 * p1 + m0 + m1) * t * t * t + (3 * p1 - 3 * p0 - 2 * m0 - m1) * t * t + m0 * t + p0;
}

// ---- Paths ----

void SmoothPath(const PolygonF& src, PolygonF& dst, int first, int last, int steps, bool sharp)
{
    const int n = src.GetPointCount();
    // The result is built in a local and assigned at the end, so src and dst may be the same
    // polygon.
    PolygonF result;
    result.SetClosed(src.IsClosed());
    if (n > 0)
    {
        first = std::max(first, 0) % n;
        last = std::min(last, n - 1);
        if (last < 0)
            last = 0;
        // Pairs on the run from first to last; equal ends go once around the ring.
        int pairs = ((last - first) % n + n) % n;
        // Example: n = 5, first = 3, last = 1 gives 3 pairs (3-4, 4-0, 0-1); first equal to last
        // gives 0, taken as n, a full ring.
        if (pairs == 0)
            pairs = n;
        auto at = [&](int i) -> PointF { return src[((i % n) + n) % n]; };
        result.AddPoint(src[first]);
        for (int k = 0; k < pairs; ++k)
        {
            const int i = first + k;
            const PointF p0 = at(i), p1 = at(i + 1);
            // Tangents are the differences of each point's neighbours; sharp zeroes them only at
            // the run's first and last points.
            const PointF m0 = (sharp && k == 0) ? PointF() : at(i + 1) - at(i - 1);
            const PointF m1 = (sharp && k == pairs - 1) ? PointF() : at(i + 2) - at(i);
            // steps below 2 add no interior points; with steps of at least 1, the result holds 1 +
            // pairs * steps points.
            for (int s = 1; s < steps; ++s)
            {
                const float t = static_cast<float>(s) / static_cast<float>(steps);
                result.AddPoint(VertexPoint(SampleHermite(p0.x, p1.x, m0.x, m1.x, t),
                                            SampleHermite(p0.y, p1.y, m0.y, m1.y, t)));
            }
            result.AddPoint(src[(i + 1) % n]);
        }
    }
    result.SetDirty();
    dst = result;
}

} // namespace Ov2
