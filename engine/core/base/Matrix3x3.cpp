/*
 * Builds and combines 2-D affine matrices. SetTransform composes rotation, scale and skew about a
 * pivot and then adds an offset. SetInverseTransform builds the matching inverse in closed form,
 * factor by factor, rather than by inverting a general matrix. SafeDivide stands in for a division
 * whenever a scale is zero or the skew term 1 - skewX skewY is zero. Multiply and Apply combine
 * matrices and map points.
 */
#include "engine/core/base/Matrix3x3.h"

#include <cfloat>
#include <cmath>

namespace Ov2 {

// Default construction, so the member initialisers make this the identity.
const Matrix3x3 Matrix3x3::Identity;

float SafeDivide(float a, float b)
{
    return b == 0.0f ? FLT_MAX : a / b;
}

// Copies a and then multiplies by b on the right, giving a * b.
Matrix3x3::Matrix3x3(const Matrix3x3& a, const Matrix3x3& b)
    : Matrix3x3(a)
{
    Multiply(b);
}

void Matrix3x3::SetIdentity()
{
    *this = Identity;
}

void Matrix3x3::Multiply(const Matrix3x3& o)
{
    // Each new element reads the old row values, such as m01 using the old m00 after m00 has been
    // overwritten, so the rows are copied first.
    const Matrix3x3 a = *this;
    m00 = a.m00 * o.m00 + a.m01 * o.m10 + a.m02 * o.m20;
    m01 = a.m00 * o.m01 + a.m01 * o.m11 + a.m02 * o.m21;
    m02 = a.m00 * o.m02 + a.m01 * o.m12 + a.m02 * o.m22;
    m10 = a.m10 * o.m00 + a.m11 * o.m10 + a.m12 * o.m20;
    m11 = a.m10 * o.m01 + a.m11 * o.m11 + a.m12 * o.m21;
    m12 = a.m10 * o.m02 + a.m11 * o.m12 + a.m12 * o.m22;
    m20 = a.m20 * o.m00 + a.m21 * o.m10 + a.m22 * o.m20;
    m21 = a.m20 * o.m01 + a.m21 * o.m11 + a.m22 * o.m21;
    m22 = a.m20 * o.m02 + a.m21 * o.m12 + a.m22 * o.m22;
}

void Matrix3x3::SetTransform(const PointF& pivot, float x, float y, float rotation, float scaleX,
                             float scaleY, float skewX, float skewY)
{
    if (rotation == 0.0f)
    {
        // This branch equals the general one with cos 1 and sin 0, without calling the
        // trigonometric functions.
        m00 = scaleX;
        m01 = scaleX * skewX;
        m10 = scaleY * skewY;
        m11 = scaleY;
    }
    else
    {
        const float s = std::sin(rotation);
        const float c = std::cos(rotation);
        m00 = scaleX * c - scaleY * skewY * s;
        m01 = scaleX * skewX * c - scaleY * s;
        m10 = scaleX * s + scaleY * skewY * c;
        m11 = scaleX * skewX * s + scaleY * c;
    }
    // The translation column is pivot - L pivot + offset. With pivot (10,0), scale 2 and no
    // offset, m02 = -10, so the pivot maps to 20 - 10 = 10 and stays in place.
    m02 = pivot.x - (m00 * pivot.x + m01 * pivot.y) + x;
    m12 = pivot.y - (m10 * pivot.x + m11 * pivot.y) + y;
    m20 = 0;
    m21 = 0;
    m22 = 1;
}

void Matrix3x3::SetInverseTransform(const PointF& pivot, float x, float y, float rotation, float scaleX,
                                    float scaleY, float skewX, float skewY)
{
    // A zero scale gives FLT_MAX rather than infinity.
    const float invX = SafeDivide(1.0f, scaleX);
    const float invY = SafeDivide(1.0f, scaleY);
    // S^-1 * R(-rotation)
    float a00 = invX, a01 = 0, a10 = 0, a11 = invY;
    if (rotation != 0.0f)
    {
        const float s = std::sin(rotation);
        const float c = std::cos(rotation);
        a00 = invX * c;
        a01 = invX * s;
        a10 = -invY * s;
        a11 = invY * c;
    }
    // Without skew, K is the identity and its inverse step is skipped.
    if (skewX != 0.0f || skewY != 0.0f)
    {
        // K^-1 = ((1, -skewX), (-skewY, 1)) / (1 - skewX skewY)
        const float invDet = SafeDivide(1.0f, 1.0f - skewX * skewY);
        m00 = (a00 - skewX * a10) * invDet;
        m01 = (a01 - skewX * a11) * invDet;
        m10 = (a10 - skewY * a00) * invDet;
        m11 = (a11 - skewY * a01) * invDet;
    }
    else
    {
        m00 = a00;
        m01 = a01;
        m10 = a10;
        m11 = a11;
    }
    // The inverse maps q to L^-1 (q - pivot - offset) + pivot. Continuing the example, m00 = 0.5
    // and m02 = 10 - 5 = 5, so 10 maps back to 10.
    const float px = pivot.x + x;
    const float py = pivot.y + y;
    m02 = pivot.x - (m00 * px + m01 * py);
    m12 = pivot.y - (m10 * px + m11 * py);
    m20 = 0;
    m21 = 0;
    m22 = 1;
}

PointF Matrix3x3::Apply(const PointF& p) const
{
    // The bottom row m20 to m22 is not read.
    return PointF(m00 * p.x + m01 * p.y + m02, m10 * p.x + m11 * p.y + m12);
}

} // namespace Ov2
