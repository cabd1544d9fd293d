/*
 * Keeps four vertices together with three cached facts about them: the bounding rectangle, whether
 * they form an axis-aligned rectangle, and whether they are convex in the standard winding. Each
 * cache has its own dirty flag and a mutable value, so the const getters can recompute on demand.
 * Mutators either set a cache directly when its value is known, or mark it dirty. Transform reads
 * convexity before and after moving the vertices to tell when the winding has flipped. MapSubRect
 * builds a new quad by interpolating vertex fields of an axis-aligned quad.
 */
#include "engine/core/base/Quad.h"

#include "engine/core/base/MathUtils.h"
#include "engine/core/base/Polygon.h"

#include <algorithm>
#include <utility>

namespace Ov2 {

Quad::Quad(const RectangleF& rect)
{
    SetRect(rect);
}

void Quad::SetDirty()
{
    m_BoundsDirty = true;
    m_AxisAlignedDirty = true;
    m_ConvexDirty = true;
}

void Quad::Clear()
{
    for (VertexPoint& v : m_Vertices)
        v = VertexPoint();
    m_Bounds = RectangleF();
    m_IsAxisAlignedRect = true;
    m_IsConvex = true;
    // Zeroed vertices make every cross product in IsConvex zero, so the flags can be set here
    // rather than recomputed.
    m_BoundsDirty = m_AxisAlignedDirty = m_ConvexDirty = false;
}

void Quad::SetRect(const RectangleF& rect)
{
    m_Bounds = rect;
    SetFromBoundingRect();
}

void Quad::SetFromBoundingRect()
{
    // min and max normalise a negative size for the corners only: x 10, width -4 gives left 6 and
    // right 10, while m_Bounds keeps width -4.
    const float left = std::min(m_Bounds.x, m_Bounds.x + m_Bounds.width);
    const float right = std::max(m_Bounds.x, m_Bounds.x + m_Bounds.width);
    const float top = std::min(m_Bounds.y, m_Bounds.y + m_Bounds.height);
    const float bottom = std::max(m_Bounds.y, m_Bounds.y + m_Bounds.height);
    // The corners are listed in the standard order P0 to P3, with texture coordinates 0 or 1 to
    // match.
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        m_Vertices[i].x = xs[i];
        m_Vertices[i].y = ys[i];
        m_Vertices[i].u = us[i];
        m_Vertices[i].v = vs[i];
    }
    m_IsAxisAlignedRect = true;
    m_IsConvex = true;
    m_BoundsDirty = m_AxisAlignedDirty = m_ConvexDirty = false;
}

void Quad::SetColor(const Color& color)
{
    for (VertexPoint& v : m_Vertices)
        v.color = color;
}

void Quad::MultiplyColor(const Color& c)
{
    if (c.IsWhite())
        return;
    for (VertexPoint& v : m_Vertices)
        v.color.Set(v.color.GetAlpha() * c.GetAlpha(), v.color.GetRed() * c.GetRed(),
                    v.color.GetGreen() * c.GetGreen(), v.color.GetBlue() * c.GetBlue());
}

void Quad::Translate(float dx, float dy)
{
    for (VertexPoint& v : m_Vertices)
    {
        v.x += dx;
        v.y += dy;
    }
    // A translation changes neither shape flag. Known bounds shift with the vertices, and dirty
    // bounds are later rebuilt from the moved vertices.
    if (!m_BoundsDirty)
    {
        m_Bounds.x += dx;
        m_Bounds.y += dy;
    }
}

bool Quad::Transform(const Matrix3x3& m)
{
    const bool wasConvex = IsConvex();
    TransformPositions(m, m_Vertices, 4);
    // The flag must be dirty before the second IsConvex call, or that call would return the value
    // from before the transform.
    m_ConvexDirty = true;
    bool result = false;
    // The result is true only when the quad is convex both before and after. When it fails
    // afterwards, P1 and P3 are swapped, and ReverseWinding leaves convexity dirty because the
    // cached value is false.
    if (wasConvex)
    {
        if (IsConvex())
            result = true;
        else
            ReverseWinding();
    }
    m_BoundsDirty = true;
    m_AxisAlignedDirty = true;
    return result;
}

void Quad::ReverseWinding()
{
    // From TL, TR, BR, BL this gives TL, BL, BR, TR, which is the opposite turn.
    SwapVertices(1, 3);
    // A known true flag is known to be false now; anything else must be recomputed.
    if (!m_ConvexDirty && m_IsConvex)
        m_IsConvex = false;
    else
        m_ConvexDirty = true;
    if (!m_AxisAlignedDirty && m_IsAxisAlignedRect)
        m_IsAxisAlignedRect = false;
    else
        m_AxisAlignedDirty = true;
}

void Quad::SetTextureRect(const RectangleF& rect, bool flipX, bool flipY)
{
    for (VertexPoint& v : m_Vertices)
    {
        // Flips act on the current coordinates before scaling. u 0 with flipX becomes 1, and with
        // rect x 0.25 and width 0.5 it ends at 0.75.
        if (flipX)
            v.u = 1 - v.u;
        if (flipY)
            v.v = 1 - v.v;
        v.u = rect.x + rect.width * v.u;
        v.v = rect.y + rect.height * v.v;
    }
}

void Quad::Expand()
{
    PointF edges[4];
    for (int i = 0; i < 4; ++i)
    {
        edges[i] = PointF(m_Vertices[(i + 1) % 4]) - PointF(m_Vertices[i]);
        NormalizeToLength(edges[i], 1);
    }
    for (int i = 0; i < 4; ++i)
    {
        const PointF& in = edges[(i + 3) % 4];
        const PointF& out = edges[i];
        // The corner normal is the sum of the incoming and outgoing directions turned by (y, -x).
        // At P0 of an unrotated quad, in (0, -1) plus out (1, 0) gives (-1, -1) after the turn,
        // which points up and left, outward.
        PointF normal(in.y + out.y, -in.x - out.x);
        NormalizeToLength(normal, 1);
        m_Vertices[i].x += normal.x;
        m_Vertices[i].y += normal.y;
    }
    m_BoundsDirty = true;
}

void Quad::SwapVertices(int a, int b)
{
    std::swap(m_Vertices[a], m_Vertices[b]);
}

const RectangleF& Quad::GetBoundingRect() const
{
    if (m_BoundsDirty)
    {
        m_Bounds = BoundingRectOf(m_Vertices, 4);
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

bool Quad::IsAxisAlignedRect() const
{
    if (m_AxisAlignedDirty)
    {
        m_IsAxisAlignedRect = IsAxisAlignedRectOf(m_Vertices, 4);
        m_AxisAlignedDirty = false;
    }
    return m_IsAxisAlignedRect;
}

bool Quad::IsConvex() const
{
    if (m_ConvexDirty)
    {
        const PointF p[4] = {m_Vertices[0], m_Vertices[1], m_Vertices[2], m_Vertices[3]};
        // For each vertex, the diagonal to the vertex two ahead and the edge to the previous
        // vertex must turn the standard way. Zero is allowed. For corners (0,0), (1,0), (1,1),
        // (0,1) the first product is 1; the reversed order gives -1.
        m_IsConvex = Cross(p[2] - p[0], p[3] - p[0]) >= 0 && Cross(p[3] - p[1], p[0] - p[1]) >= 0 &&
                     Cross(p[0] - p[2], p[1] - p[2]) >= 0 && Cross(p[1] - p[3], p[2] - p[3]) >= 0;
        m_ConvexDirty = false;
    }
    return m_IsConvex;
}

bool Quad::IsEmpty() const
{
    const RectangleF& r = GetBoundingRect();
    // Cached bounds from SetRect keep a negative size, so a rect of width -4 counts as empty.
    return r.width <= 0 || r.height <= 0;
}

bool Quad::ContainsPoint(const PointF& p) const
{
    // The fast paths use the caches only when they are already valid. The rectangle test is
    // half-open, so it can turn away a point on the right or bottom edge that OutlineContains
    // would accept.
    if (!m_BoundsDirty)
    {
        if (!m_Bounds.ContainsPoint(p.x, p.y))
            return false;
        if (!m_AxisAlignedDirty && m_IsAxisAlignedRect)
            return true;
    }
    return OutlineContains(m_Vertices, 4, p);
}

bool Quad::ContainsQuadCorners(const Quad& a, const Quad& b)
{
    if (a.IsEmpty())
        return false;
    for (int i = 0; i < 4; ++i)
        if (!OutlineContains(a.m_Vertices, 4, b[i]))
            return false;
    return true;
}

bool Quad::ContainsPolygonPoints(const Quad& q, const PolygonF& p)
{
    if (q.IsEmpty())
        return false;
    // A polygon with no points never enters the loop and gives true.
    for (int i = 0; i < p.GetPointCount(); ++i)
        if (!OutlineContains(q.m_Vertices, 4, p[i]))
            return false;
    return true;
}

void Quad::MapSubRect(Quad& out, const RectangleF& r, const Quad& q, int mask)
{
    const RectangleF& qb = q.GetBoundingRect();
    const Quad corners(r);
    // Per corner: the matching corner of q, its horizontal and vertical neighbours.
    static const int kNeighbours[4][3] = {{0, 1, 3}, {1, 0, 2}, {2, 3, 1}, {3, 2, 0}};
    // With q spanning 0..100 and r = (20, 30, 50, 40), corner 0 has fu 0.2 and fv 0.3, giving
    // weights 0.5, 0.2 and 0.3. Corner 2 has fu and fv of -0.3 each, both negated to 0.3.
    for (int i = 0; i < 4; ++i)
    {
        const VertexPoint& a = q[kNeighbours[i][0]];
        const VertexPoint& b = q[kNeighbours[i][1]];
        const VertexPoint& c = q[kNeighbours[i][2]];
        // Fractions into q as seen from a; a flat q gives none.
        float fu = qb.width > 0 ? (corners[i].x - a.x) / qb.width : 0;
        float fv = qb.height > 0 ? (corners[i].y - a.y) / qb.height : 0;
        if (i == 1 || i == 2)
            fu = -fu;
        if (i == 2 || i == 3)
            fv = -fv;
        VertexPoint& o = out[i];
        // A fraction of zero or less means the corner lies before q on that axis, so it takes a's
        // coordinate there. With r.x -10, fu is -0.1 and x becomes a.x.
        if (fu > 0 && fv > 0)
        {
            o.x = corners[i].x;
            o.y = corners[i].y;
            InterpolateVertex3(o, a, b, c, 1 - fu - fv, fu, fv, mask);
        }
        else if (fu > 0)
        {
            o.x = corners[i].x;
            o.y = a.y;
            InterpolateVertex2(o, a, b, fu, mask);
        }
        else if (fv > 0)
        {
            o.x = a.x;
            o.y = corners[i].y;
            InterpolateVertex2(o, a, c, fv, mask);
        }
        else
        {
            o.x = a.x;
            o.y = a.y;
            InterpolateVertex2(o, a, a, 0, mask);
        }
    }
    // The corners were written through operator[], so every cache must be recomputed.
    out.SetDirty();
}

} // namespace Ov2
