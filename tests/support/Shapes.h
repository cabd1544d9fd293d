#pragma once
// Shapes shared by the geometry tests and benchmarks.
#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/Quad.h"

// A square of half-size `half` centred on (cx, cy), rotated by `angle` radians about its centre.
inline Ov2::Quad RotatedSquare(float cx, float cy, float half, float angle)
{
    Ov2::Quad q(Ov2::RectangleF(cx - half, cy - half, 2 * half, 2 * half));
    Ov2::Matrix3x3 m;
    m.SetTransform(Ov2::PointF(cx, cy), 0, 0, angle, 1, 1, 0, 0);
    q.Transform(m);
    return q;
}
