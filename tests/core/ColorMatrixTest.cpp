/*
 * Checks two value types: Color, which keeps float channels alongside a packed ARGB value, and
 * Matrix3x3, which builds 2D affine transforms and their inverses. The Color tests pin down
 * rounding and clamping when packing, including NaN and huge inputs, and when a colour counts as
 * dirty. The matrix tests trace points through rotation, pivoted scaling and products. They check
 * that forward and inverse transforms multiply to identity in either order, and that a zero scale
 * divides to FLT_MAX.
 */
#include "engine/core/base/Color.h"
#include "engine/core/base/Matrix3x3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace Ov2;

TEST(Color, FromPackedKeepsThePackedValue)
{
    // Alpha 0x80 unpacks to 128/255; a colour built from a packed value is not dirty and packs
    // back unchanged.
    const Color c(0x80FF0000u);
    EXPECT_NEAR(c.GetAlpha(), 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(c.GetRed(), 1.0f);
    EXPECT_EQ(c.GetGreen(), 0.0f);
    EXPECT_EQ(c.GetBlue(), 0.0f);
    EXPECT_FALSE(c.IsDirty());
    EXPECT_EQ(c.ToARGB(), 0x80FF0000u);
}

TEST(Color, PackingRoundsAndClamps)
{
    Color c;
    // A default colour is dirty and packs to opaque white.
    EXPECT_TRUE(c.IsDirty());
    EXPECT_EQ(c.ToARGB(), 0xFFFFFFFFu);
    // Set takes alpha first: 1.2 clamps to 0xFF, -0.1 to 0x00, green 0.5 × 255 = 127.5 rounds to
    // 0x80, and blue 0 gives 0x00.
    c.Set(1.2f, -0.1f, 0.5f, 0.0f);
    EXPECT_EQ(c.ToARGB(), 0xFF008000u);
    // A NaN channel packs as 0, and 1e30 clamps to 0xFF.
    c.SetGreen(NAN);
    EXPECT_EQ(c.ToARGB(), 0xFF000000u);
    c.SetBlue(1e30f);
    EXPECT_EQ(c.ToARGB(), 0xFF0000FFu);
}

TEST(Color, SetRgbKeepsAlpha)
{
    Color c(0.5f, 0, 0, 0);
    // SetRGB ignores the top byte 0xAB and keeps alpha 0.5, which packs as 127.5 rounded to 0x80.
    c.SetRGB(0xAB123456u);
    EXPECT_FALSE(c.IsDirty());
    EXPECT_EQ(c.ToARGB(), 0x80123456u);
    EXPECT_EQ(c.GetAlpha(), 0.5f);
    EXPECT_NEAR(c.GetRed(), 0x12 / 255.0f, 1e-6);
}

TEST(Color, EqualityComparesChannelsOnly)
{
    // One colour is dirty and the other is not, yet they compare equal, since only channel values
    // count.
    Color a(0xFFFF0000u);
    Color b(1, 1, 0, 0);
    EXPECT_TRUE(b.IsDirty());
    EXPECT_EQ(a, b);
    b.SetBlue(0.01f);
    EXPECT_NE(a, b);
}

namespace {

// The bottom row is compared exactly because an affine transform's last row stays 0, 0, 1.
void ExpectIdentity(const Matrix3x3& m, float tolerance)
{
    EXPECT_NEAR(m.m00, 1, tolerance);
    EXPECT_NEAR(m.m01, 0, tolerance);
    EXPECT_NEAR(m.m02, 0, tolerance);
    EXPECT_NEAR(m.m10, 0, tolerance);
    EXPECT_NEAR(m.m11, 1, tolerance);
    EXPECT_NEAR(m.m12, 0, tolerance);
    EXPECT_EQ(m.m20, 0);
    EXPECT_EQ(m.m21, 0);
    EXPECT_EQ(m.m22, 1);
}

} // namespace

TEST(Matrix3x3, RotationTurnsClockwiseOnScreen)
{
    Matrix3x3 m;
    // The arguments are pivot, x, y, rotation, sx, sy, kx, ky. A quarter turn maps (1, 0) to (0,
    // 1), which is clockwise when y grows downwards on screen.
    m.SetTransform(PointF(0, 0), 0, 0, static_cast<float>(M_PI / 2), 1, 1, 0, 0);
    const PointF p = m.Apply(PointF(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
}

TEST(Matrix3x3, PivotScaleAndOffset)
{
    Matrix3x3 m;
    // Scale 2 about (10, 10), then move by (5, 0): the pivot itself only moves.
    m.SetTransform(PointF(10, 10), 5, 0, 0, 2, 2, 0, 0);
    PointF p = m.Apply(PointF(10, 10));
    EXPECT_FLOAT_EQ(p.x, 15);
    EXPECT_FLOAT_EQ(p.y, 10);
    // (11, 12) is (1, 2) from the pivot; scaled this becomes (2, 4), and adding the pivot (10, 10)
    // and the offset (5, 0) gives (17, 14).
    p = m.Apply(PointF(11, 12));
    EXPECT_FLOAT_EQ(p.x, 17);
    EXPECT_FLOAT_EQ(p.y, 14);
}

TEST(Matrix3x3, InverseUndoesTheTransform)
{
    const struct
    {
        float px, py, x, y, rotation, sx, sy, kx, ky;
    } cases[] = {
        {0, 0, 0, 0, 0, 1, 1, 0, 0},
        {3, -2, 10, 20, 0, 1, 1, 0, 0},
        {3, -2, 10, 20, 0, 2, 0.5f, 0, 0},
        {0, 0, 0, 0, 0, 1, 1, 0, 0.3f}, // skewY alone without rotation
        {5, 5, -7, 2, 0.7f, 1.5f, -2, 0.2f, 0.4f},
        {-4, 8, 1, 1, 3.0f, -1, 1, -0.5f, 0},
    };
    for (const auto& c : cases)
    {
        Matrix3x3 forward, inverse;
        forward.SetTransform(PointF(c.px, c.py), c.x, c.y, c.rotation, c.sx, c.sy, c.kx, c.ky);
        inverse.SetInverseTransform(PointF(c.px, c.py), c.x, c.y, c.rotation, c.sx, c.sy, c.kx, c.ky);
        // Labels any failure with the case's rotation, since the loop gives no other way to tell
        // the cases apart.
        SCOPED_TRACE(c.rotation);
        // The product is checked in both orders, so the inverse works as both a left and a right
        // inverse.
        ExpectIdentity(Matrix3x3(forward, inverse), 1e-4f);
        ExpectIdentity(Matrix3x3(inverse, forward), 1e-4f);
    }
}

TEST(Matrix3x3, ProductAppliesTheRightFactorFirst)
{
    Matrix3x3 scale, move;
    scale.SetTransform(PointF(), 0, 0, 0, 2, 2, 0, 0);
    move.SetTransform(PointF(), 1, 0, 0, 1, 1, 0, 0);
    // The two-matrix constructor forms scale × move, so (0, 0) is moved to (1, 0) and then scaled
    // to (2, 0).
    const PointF p = Matrix3x3(scale, move).Apply(PointF(0, 0));
    EXPECT_FLOAT_EQ(p.x, 2); // moved first, then scaled
    Matrix3x3 m = scale;
    // Multiply right-multiplies in the same way, so it gives the same x of 2.
    m.Multiply(move);
    EXPECT_FLOAT_EQ(m.Apply(PointF(0, 0)).x, 2);
    m.SetIdentity();
    ExpectIdentity(m, 0);
}

TEST(Matrix3x3, ZeroScaleInverseGivesFloatMax)
{
    Matrix3x3 m;
    // sx = 0 makes 1/sx a division by zero, which SafeDivide turns into FLT_MAX.
    m.SetInverseTransform(PointF(), 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(m.m00, FLT_MAX);
    EXPECT_EQ(SafeDivide(1, 0), FLT_MAX);
    EXPECT_EQ(SafeDivide(6, 3), 2);
    m.SetInverseTransform(PointF(), 0, 0, 0, 1, 1, 1, 1); // skews with 1 - kx ky = 0
    // Either FLT_MAX or infinity is accepted here.
    EXPECT_TRUE(std::fabs(m.m00) >= FLT_MAX || std::isinf(m.m00));
}
