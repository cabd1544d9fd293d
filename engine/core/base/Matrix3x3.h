#pragma once

#include "engine/core/base/Point.h"

namespace Ov2 {

// a / b, or FLT_MAX when b is 0.
float SafeDivide(float a, float b);

// 2-D affine transform, row-major; points are column vectors, so (x, y) maps
// to (m00 x + m01 y + m02, m10 x + m11 y + m12). A * B applies B first.
class Matrix3x3
{
public:
    static const Matrix3x3 Identity;

    // Identity.
    Matrix3x3() = default;
    // a * b
    Matrix3x3(const Matrix3x3& a, const Matrix3x3& b);

    void SetIdentity();
    // this = this * other
    void Multiply(const Matrix3x3& other);

    // Maps p to L * (p - pivot) + pivot + (x, y) with L = R(rotation) * S(scale) * K(skew);
    // rotation in radians, clockwise on screen.
    void SetTransform(const PointF& pivot, float x, float y, float rotation, float scaleX, float scaleY,
                      float skewX, float skewY);
    // The exact inverse of SetTransform; a division by zero yields FLT_MAX.
    void SetInverseTransform(const PointF& pivot, float x, float y, float rotation, float scaleX,
                             float scaleY, float skewX, float skewY);

    // Through the affine part.
    PointF Apply(const PointF& p) const;

    float m00 = 1, m01 = 0, m02 = 0;
    float m10 = 0, m11 = 1, m12 = 0;
    float m20 = 0, m21 = 0, m22 = 1;
};

} // namespace Ov2
