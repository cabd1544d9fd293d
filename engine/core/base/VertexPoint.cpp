#include "engine/core/base/VertexPoint.h"

#include "engine/core/base/MathUtils.h"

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
    const double c = (static_cast<double>(b.y) - p.y) * (static_cast<double>(a.x) - p.x) -
                     (static_cast<double>(a.y) - p.y) * (static_cast<double>(b.x) - p.x);
    if (std::fabs(c) <= 1e-10)
        return 1;
    return c > 0 ? 0 : 2;
}

float SignedArea(const PointF& a, const PointF& b, const PointF& c)
{
    return (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
}

} // namespace Ov2
