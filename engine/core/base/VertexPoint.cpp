/*
 * Compares vertices field by field under a mask and provides the planar geometry helpers for
 * outlines of count points: a side-of-line test computed in double precision, a signed area and a
 * cross product in float, an in-place position transform, and bounding-box, axis-aligned-rectangle
 * and containment tests. OutlineContains builds on SideOfLine, so both share its winding
 * convention.
 */
#include "engine/core/base/VertexPoint.h"

#include "engine/core/base/MathUtils.h"
#include "engine/core/base/Matrix3x3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ov2 {

bool VertexPoint::Equals(int mask, const VertexPoint& other) const
{
    if ((mask & kVertexX) && IsNotNearlyEqual(x, other.x))
        return false;
    if ((mask & kVertexY) && IsNotNearlyEqual(y, other.y))
        return false;
    if ((mask & kVertexColor) && color != other.color)
        return false;
    // Alpha is compared on its own, so a mask with kVertexAlpha but without kVertexColor accepts
    // vertices whose red, green and blue differ.
    if ((mask & kVertexAlpha) && color.GetAlpha() != other.color.GetAlpha())
        return false;
    if ((mask & kVertexU) && IsNotNearlyEqual(u, other.u))
        return false;
    if ((mask & kVertexV) && IsNotNearlyEqual(v, other.v))
        return false;
    return true;
}

int SideOfLine(const PointF& p, const PointF& a, const PointF& b)
{
    // c is the cross product of (a - p) and (b - p), widened to double before subtracting. For
    // example, a = (0, 0), b = (1, 0) and p = (0, 1) give c = 1, so side 0: with y growing
    // downwards, p lies below an edge that runs to the right.
    const double c = (static_cast<double>(b.y) - p.y) * (static_cast<double>(a.x) - p.x) -
                     (static_cast<double>(a.y) - p.y) * (static_cast<double>(b.x) - p.x);
    if (std::fabs(c) <= 1e-10)
        return 1;
    return c > 0 ? 0 : 2;
}

float SignedArea(const PointF& a, const PointF& b, const PointF& c)
{
    // This is twice the signed area of the triangle, the same quantity SideOfLine(c, a, b)
    // classifies, but computed in float and without a tolerance.
    return (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
}

float Cross(const PointF& a, const PointF& b)
{
    return a.x * b.y - a.y * b.x;
}

void TransformPositions(const Matrix3x3& m, VertexPoint* points, int count)
{
    for (int i = 0; i < count; ++i) {
        // Apply receives the vertex through its PointF conversion, so only x and y reach the
        // matrix.
        const PointF p = m.Apply(points[i]);
        points[i].x = p.x;
        points[i].y = p.y;
    }
}

RectangleF BoundingRectOf(const VertexPoint* points, int count)
{
    if (count <= 0)
        return RectangleF();
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < count; ++i)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // A single point, or points that all lie on one line, give a zero width or height.
    return RectangleF(minX, minY, maxX - minX, maxY - minY);
}

bool IsAxisAlignedRectOf(const VertexPoint* p, int count)
{
    // p[0] has the smallest x and y, p[1] shares its y, p[2] shares p[1]'s x, and p[3] shares
    // p[2]'s y and p[0]'s x. Because the tests use <=, a zero-width or zero-height rectangle also
    // passes.
    return count == 4 && p[3].x == p[0].x && p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y &&
           p[0].x <= p[1].x && p[0].y <= p[3].y;
}

bool OutlineContains(const VertexPoint* points, int count, const PointF& p)
{
    // (k + 1) % count closes the outline from the last point back to the first. Points on an edge
    // count as inside, and a count of 0 accepts every point. The test matches convex outlines in
    // the standard winding.
    for (int k = 0; k < count; ++k)
        if (SideOfLine(p, points[k], points[(k + 1) % count]) == 2)
            return false;
    return true;
}

} // namespace Ov2
