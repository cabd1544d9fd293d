/*
 * Float helpers for geometry and motion: tolerance tests against kNearZero, vector scaling,
 * projection onto a segment, a floored modulo and a one-axis approach that brakes and snaps onto
 * its target.
 */
#include "engine/core/base/MathUtils.h"

#include <cmath>

namespace Ov2 {

float Abs(float x)
{
    return std::fabs(x);
}

float Sqrt(float x)
{
    return std::sqrt(x);
}

bool IsNearZero(float x)
{
    return std::fabs(x) <= kNearZero;
}

bool IsNonZero(float x)
{
    return std::fabs(x) > kNearZero;
}

bool IsNearlyEqual(float a, float b)
{
    return std::fabs(a - b) <= kNearZero;
}

bool IsNotNearlyEqual(float a, float b)
{
    return std::fabs(a - b) > kNearZero;
}

void NormalizeToLength(PointF& v, float length)
{
    const float current = std::sqrt(v.x * v.x + v.y * v.y);
    // Only an exact zero is skipped, which avoids the division; a very short vector is still
    // scaled.
    if (current == 0.0f)
        return;
    const float f = length / current;
    v.x *= f;
    v.y *= f;
}

namespace {
float Dot(const PointF& a, const PointF& b)
{
    return a.x * b.x + a.y * b.y;
}
} // namespace

float ProjectPointOnSegment(const PointF& a, const PointF& b, PointF* out, const PointF& p)
{
    // t1 is the dot product of p - a with b - a, not a distance: for a (0,0), b (10,0) and p
    // (-2,0) it is -20, and that value is returned.
    const float t1 = Dot(b - a, p - a);
    if (t1 < 0)
    {
        if (out)
            *out = a;
        return t1;
    }
    const float t2 = Dot(a - b, p - b);
    if (t2 < 0)
    {
        if (out)
            *out = b;
        // t2 is measured from b, so a point beyond b yields a positive result.
        return -t2;
    }
    if (out)
    {
        // t1 + t2 equals the squared length of the segment. For a (0,0), b (10,0) and p (4,3): t1
        // = 40, t2 = 60, and out becomes (4,0).
        const float total = t1 + t2;
        *out = total > 0 ? a + (b - a) * (t1 / total) : a;
    }
    return 0;
}

float FloatModulo(float a, float b)
{
    // fmod keeps the sign of a, so fmod(-1, 3) is -1; adding b gives 2.
    float r = std::fmod(a, b);
    if (r < 0)
        r += b;
    // A tiny negative a rounds up to b itself.
    return r >= b ? 0.0f : r;
}

void ApproachTarget(float& velocity, float& position, float dtMs, float target, float maxSpeed,
                    float acceleration, float deceleration)
{
    const float seconds = dtMs / 1000.0f;
    const float diff = target - position;
    // The distance needed to stop from this velocity at this deceleration: v = 10 and d = 20 give
    // 2.5 units.
    const float brakeDistance = velocity * velocity / (2.0f * deceleration);
    if (std::fabs(diff) < brakeDistance)
    {
        const float brake = deceleration * seconds;
        if (velocity > 0)
            velocity = velocity - brake < 0 ? 0 : velocity - brake;
        else if (velocity < 0)
            velocity = velocity + brake > 0 ? 0 : velocity + brake;
    }
    else if (diff > 0)
    {
        velocity += acceleration * seconds;
        if (velocity > maxSpeed)
            velocity = maxSpeed;
    }
    const float oldPosition = position;
    position += velocity * seconds;
    // If this frame's step reached or crossed the target, the position lands on it and motion
    // stops.
    if ((target > oldPosition && position >= target) || (target <= oldPosition && position < target))
    {
        position = target;
        velocity = 0;
    }
}

} // namespace Ov2
