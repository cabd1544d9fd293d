/*
 * Checks the free math helpers against hand-worked values: tolerance tests, rescaling a vector to
 * a length, projecting a point onto a clamped segment, a float modulo whose results the tests
 * expect in [0, divisor) even for negative inputs, and a per-frame approach to a target that
 * moves, brakes and snaps onto the target without overshooting.
 */
#include "engine/core/base/MathUtils.h"

#include <gtest/gtest.h>

using namespace Ov2;

TEST(MathUtils, Tolerances)
{
    // The bound is inclusive: 0.001 still counts as near zero, while 0.0011 does not.
    EXPECT_TRUE(IsNearZero(0.001f));
    EXPECT_FALSE(IsNearZero(0.0011f));
    EXPECT_TRUE(IsNonZero(-0.002f));
    // A gap of 0.0005 is within tolerance; the gap of 0.002 below is not.
    EXPECT_TRUE(IsNearlyEqual(1.0f, 1.0005f));
    EXPECT_TRUE(IsNotNearlyEqual(1.0f, 1.002f));
}

TEST(MathUtils, NormalizeToLength)
{
    PointF v(3, 4);
    // (3, 4) has length 5, so rescaling to 10 doubles each component to (6, 8).
    NormalizeToLength(v, 10);
    EXPECT_FLOAT_EQ(v.x, 6);
    EXPECT_FLOAT_EQ(v.y, 8);
    PointF zero;
    // A zero vector has no direction; the test expects it to stay at the origin.
    NormalizeToLength(zero, 1);
    EXPECT_EQ(zero, PointF(0, 0));
}

TEST(MathUtils, ProjectPointOnSegment)
{
    const PointF a(0, 0), b(10, 0);
    PointF out;
    // The sign of the result tells where the projection fell: negative before a, positive past b,
    // zero between them; out is clamped to the nearer endpoint.
    EXPECT_LT(ProjectPointOnSegment(a, b, &out, PointF(-2, 3)), 0);
    EXPECT_EQ(out, a);
    EXPECT_GT(ProjectPointOnSegment(a, b, &out, PointF(12, -1)), 0);
    EXPECT_EQ(out, b);
    EXPECT_EQ(ProjectPointOnSegment(a, b, &out, PointF(4, 5)), 0);
    EXPECT_FLOAT_EQ(out.x, 4);
    EXPECT_FLOAT_EQ(out.y, 0);
    // A null out pointer is accepted and only the position code is returned.
    EXPECT_EQ(ProjectPointOnSegment(a, b, nullptr, PointF(4, 5)), 0);

    // A segment of zero length projects everything onto its single point.
    const PointF c(5, 5);
    out = PointF(99, 99);
    EXPECT_EQ(ProjectPointOnSegment(c, c, &out, PointF(1, 2)), 0);
    EXPECT_EQ(out, c);
}

TEST(MathUtils, FloatModulo)
{
    // -0.5 wraps to 6.2831855 - 0.5 = 5.7831855.
    EXPECT_NEAR(FloatModulo(-0.5f, 6.2831855f), 5.7831855f, 1e-6);
    EXPECT_FLOAT_EQ(FloatModulo(7, 2), 1);
    EXPECT_FLOAT_EQ(FloatModulo(-6.2831855f, 6.2831855f), 0);
    EXPECT_FLOAT_EQ(FloatModulo(-1.25f, 1), 0.75f);
    // In float arithmetic, -1e-9 plus the divisor rounds back to the divisor itself, so this pins
    // the result inside the half-open range.
    const float tiny = FloatModulo(-1e-9f, 6.2831855f);
    EXPECT_GE(tiny, 0);
    EXPECT_LT(tiny, 6.2831855f);
}

TEST(MathUtils, ApproachTargetNeverOvershoots)
{
    float velocity = 0, position = 0;
    float previous = position;
    // The 10000-frame cap ends the loop if the target is never reached; each frame must neither
    // pass the target nor move backwards.
    for (int frame = 0; frame < 10000 && position != 1.0f; ++frame)
    {
        ApproachTarget(velocity, position, 16, 1.0f, 1.0f, 0.1f, 0.1f);
        EXPECT_LE(position, 1.0f);
        EXPECT_GE(position, previous);
        previous = position;
    }
    // Arrival is exact: the position snaps onto the target and the velocity is zeroed.
    EXPECT_EQ(position, 1.0f);
    EXPECT_EQ(velocity, 0.0f);

    // One big step past the target snaps onto it.
    velocity = 2;
    position = 998;
    // A one-second step at velocity 2 or more carries 998 to or past 1000, so the step snaps.
    ApproachTarget(velocity, position, 1000, 1000, 3, 3, 3);
    EXPECT_EQ(position, 1000);
    EXPECT_EQ(velocity, 0);

    // Moving down onto a lower target snaps as well.
    velocity = -5;
    position = 10;
    // The same snap applies while moving toward a target below the position.
    ApproachTarget(velocity, position, 1000, 8, 5, 1, 1000);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(velocity, 0);
}

TEST(MathUtils, ApproachTargetBrakesWithoutReversing)
{
    float velocity = 2, position = 0;
    // Brake distance 4 / 2 = 2 exceeds the gap of 1: slow down by 1 * 0.5.
    ApproachTarget(velocity, position, 500, 1, 5, 1, 1);
    // The new velocity 1.5, held for the half-second step, moves the position 1.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(velocity, 1.5f);
    EXPECT_FLOAT_EQ(position, 0.75f);

    velocity = 0.1f;
    position = 0;
    // Braking by 1 over a full second would take 0.1 below zero; the test requires that the
    // velocity never changes sign.
    ApproachTarget(velocity, position, 1000, 0.001f, 5, 1, 1);
    EXPECT_GE(velocity, 0);
}
