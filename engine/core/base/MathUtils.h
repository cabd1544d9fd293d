#pragma once

#include "engine/core/base/Point.h"

namespace Ov2 {

// Tolerance for positions, scales and transform tests.
constexpr float kNearZero = 0.001f;

float Abs(float x);
float Sqrt(float x);
bool IsNearZero(float x);
bool IsNonZero(float x);
bool IsNearlyEqual(float a, float b);
bool IsNotNearlyEqual(float a, float b);

// Scales v in place to the given length; a zero vector stays (0, 0).
void NormalizeToLength(PointF& v, float length);

// Closest point to p on the segment a-b, stored in out when out is given.
// Returns a negative value when p lies before a, a positive one when it lies
// beyond b, and 0 when it projects onto the segment. A segment whose ends
// coincide gives a and 0.
float ProjectPointOnSegment(const PointF& a, const PointF& b, PointF* out, const PointF& p);

// Floored remainder for b > 0: 0 <= result < b, also for negative a.
float FloatModulo(float a, float b);

// Moves position towards target along one axis: accelerates (only towards a
// target above the position), brakes in time, never overshoots. Speeds are
// units per second, dtMs the frame time in milliseconds.
void ApproachTarget(float& velocity, float& position, float dtMs, float target, float maxSpeed,
                    float acceleration, float deceleration);

} // namespace Ov2
