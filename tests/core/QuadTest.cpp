/*
 * These tests pin down how a Quad built from a rectangle orders its corners and texture
 * coordinates, answers containment, convexity and axis-alignment queries, and reacts to
 * transforms, winding reversal, colours, translation, texture rectangles, expansion and
 * sub-rectangle mapping. The bounding rectangle is cached: the tests show it can stay stale until
 * SetDirty forces it to be recomputed. Some operations, such as Translate, update the cached
 * bounds and flags directly. The last two tests cover VertexPoint's masked comparison and the free
 * functions SideOfLine and SignedArea.
 */
#include "engine/core/base/Quad.h"
#include "support/Shapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ov2;

TEST(Quad, FromRectangleNormalisesCornersButKeepsBounds)
{
    // The width of -4 makes x run from 6 to 10, so the corners are stored in normalised order,
    // while the cached bounds still hold the rectangle as given.
    Quad q(RectangleF(10, 20, -4, 5));
    EXPECT_EQ(PointF(q[0]), PointF(6, 20));
    EXPECT_EQ(PointF(q[1]), PointF(10, 20));
    EXPECT_EQ(PointF(q[2]), PointF(10, 25));
    EXPECT_EQ(PointF(q[3]), PointF(6, 25));
    // The bottom-right corner, index 2, carries texture coordinates (1, 1).
    EXPECT_EQ(q[2].u, 1);
    EXPECT_EQ(q[2].v, 1);
    EXPECT_EQ(q.GetBoundingRect(), RectangleF(10, 20, -4, 5));
    // Marking the quad dirty makes the next GetBoundingRect recompute the bounds from the corners,
    // giving the positive width.
    q.SetDirty();
    EXPECT_EQ(q.GetBoundingRect(), RectangleF(6, 20, 4, 5));
    EXPECT_TRUE(Quad(RectangleF(0, 0, 0, 5)).IsEmpty());
    EXPECT_FALSE(q.IsEmpty());
}

TEST(Quad, ContainsPointIsHalfOpenForRectangles)
{
    // Containment is half-open: x = 0 and y = 0 are inside, while x = 10 or y = 10 are outside.
    const Quad q(RectangleF(0, 0, 10, 10));
    EXPECT_TRUE(q.ContainsPoint(PointF(0, 0)));
    EXPECT_TRUE(q.ContainsPoint(PointF(9.99f, 5)));
    EXPECT_FALSE(q.ContainsPoint(PointF(10, 5)));
    EXPECT_FALSE(q.ContainsPoint(PointF(5, 10)));
    EXPECT_FALSE(q.ContainsPoint(PointF(-1, 5)));
}

TEST(Quad, RotatedQuadContainsCentreNotFormerCorners)
{
    const Quad q = RotatedSquare(5, 5, 5, static_cast<float>(M_PI / 4));
    EXPECT_TRUE(q.IsConvex());
    EXPECT_FALSE(q.IsAxisAlignedRect());
    EXPECT_TRUE(q.ContainsPoint(PointF(5, 5)));
    for (const PointF& corner : {PointF(0, 0), PointF(10, 0), PointF(10, 10), PointF(0, 10)})
        EXPECT_FALSE(q.ContainsPoint(corner));
    const RectangleF& b = q.GetBoundingRect();
    // The bounds of the turned square span its diagonal, 10·√2 ≈ 14.142.
    EXPECT_NEAR(b.width, 10 * std::sqrt(2.0f), 1e-4);
}

TEST(Quad, MirroringTransformRestoresTheWinding)
{
    Quad q(RectangleF(0, 0, 10, 10));
    Matrix3x3 mirror;
    // This transform negates x, as the expected corners below show.
    mirror.SetTransform(PointF(), 0, 0, 0, -1, 1, 0, 0);
    const VertexPoint p1 = q[1], p3 = q[3];
    // Mirroring reverses the corner order, so Transform swaps P1 and P3 to keep the quad convex,
    // and it returns false. The plain move below returns true.
    EXPECT_FALSE(q.Transform(mirror));
    EXPECT_TRUE(q.IsConvex());
    // P1 and P3 exchanged places (with their texture coordinates).
    EXPECT_EQ(PointF(q[1]), PointF(-p3.x, p3.y));
    EXPECT_EQ(q[1].u, p3.u);
    EXPECT_EQ(PointF(q[3]), PointF(-p1.x, p1.y));
    // After the mirror, the corners span x from -10 to 0.
    EXPECT_EQ(q.GetBoundingRect(), RectangleF(-10, 0, 10, 10));

    Matrix3x3 move;
    move.SetTransform(PointF(), 3, 4, 0, 1, 1, 0, 0);
    EXPECT_TRUE(q.Transform(move));
}

TEST(Quad, ReverseWindingUpdatesKnownFlags)
{
    Quad q(RectangleF(0, 0, 4, 4));
    // A single reversal leaves the winding that IsConvex rejects, and it also clears the
    // axis-aligned flag.
    q.ReverseWinding();
    EXPECT_FALSE(q.IsConvex());
    EXPECT_FALSE(q.IsAxisAlignedRect());
    q.ReverseWinding(); // from known false: recomputed
    EXPECT_TRUE(q.IsConvex());
    EXPECT_TRUE(q.IsAxisAlignedRect());
}

TEST(Quad, Colours)
{
    Quad q(RectangleF(0, 0, 1, 1));
    q.SetColor(Color(0x80402010u));
    // Multiplying by a default Color leaves the channels as they were and does not mark the colour
    // dirty.
    q.MultiplyColor(Color());
    EXPECT_FALSE(q[0].color.IsDirty());
    EXPECT_EQ(q[2].color.ToARGB(), 0x80402010u);
    // Only alpha is scaled by 0.5: 0x80 (128) becomes 0x40 (64), and the other channels stay the
    // same.
    q.MultiplyColor(Color(0.5f, 1, 1, 1));
    EXPECT_TRUE(q[3].color.IsDirty());
    EXPECT_EQ(q[3].color.ToARGB(), 0x40402010u);
}

TEST(Quad, TranslateMovesCleanBounds)
{
    Quad q(RectangleF(1, 2, 3, 4));
    // Translate moves the cached bounds along with the corners, so no SetDirty is needed and the
    // axis-aligned flag survives.
    q.Translate(10, 20);
    EXPECT_EQ(q.GetBoundingRect(), RectangleF(11, 22, 3, 4));
    EXPECT_EQ(PointF(q[2]), PointF(14, 26));
    EXPECT_TRUE(q.IsAxisAlignedRect());
}

TEST(Quad, TextureRectWithFlips)
{
    Quad q(RectangleF(0, 0, 1, 1));
    // The texture rectangle spans u from 0.5 to 1 and v from 0.25 to 0.5. The first flag mirrors
    // u, so corner 0 gets u = 1 and corner 2 gets u = 0.5, while v keeps its order.
    q.SetTextureRect(RectangleF(0.5f, 0.25f, 0.5f, 0.25f), true, false);
    EXPECT_FLOAT_EQ(q[0].u, 1.0f);
    EXPECT_FLOAT_EQ(q[0].v, 0.25f);
    EXPECT_FLOAT_EQ(q[2].u, 0.5f);
    EXPECT_FLOAT_EQ(q[2].v, 0.5f);
}

TEST(Quad, ExpandMovesCornersOutward)
{
    Quad q(RectangleF(0, 0, 10, 10));
    // Each corner moves outward by 0.7071 (1/√2) on both axes, so the width grows from 10 to 10 +
    // 2·0.7071 = 11.4142.
    q.Expand();
    EXPECT_NEAR(q[0].x, -0.7071f, 1e-4);
    EXPECT_NEAR(q[0].y, -0.7071f, 1e-4);
    EXPECT_NEAR(q[2].x, 10.7071f, 1e-4);
    EXPECT_NEAR(q[2].y, 10.7071f, 1e-4);
    EXPECT_NEAR(q.GetBoundingRect().width, 11.4142f, 1e-4);
    EXPECT_TRUE(q.IsAxisAlignedRect());
}

TEST(Quad, MapSubRectInterpolatesAndClamps)
{
    Quad q(RectangleF(0, 0, 10, 20));
    Quad out;
    // Texture coordinates are interpolated by position within q: u = 2/10 = 0.2 and 6/10 = 0.6, v
    // = 5/20 = 0.25 and 15/20 = 0.75.
    Quad::MapSubRect(out, RectangleF(2, 5, 4, 10), q, kVertexU | kVertexV);
    EXPECT_EQ(PointF(out[0]), PointF(2, 5));
    EXPECT_EQ(PointF(out[2]), PointF(6, 15));
    EXPECT_FLOAT_EQ(out[0].u, 0.2f);
    EXPECT_FLOAT_EQ(out[0].v, 0.25f);
    EXPECT_FLOAT_EQ(out[2].u, 0.6f);
    EXPECT_FLOAT_EQ(out[2].v, 0.75f);
    EXPECT_EQ(out.GetBoundingRect(), RectangleF(2, 5, 4, 10));

    // A corner before q is clamped onto q's corner.
    Quad::MapSubRect(out, RectangleF(-5, -5, 10, 10), q, kVertexU | kVertexV);
    // The sub-rectangle spans -5 to 5. Corner 0 clamps to (0, 0), and corner 1 lands at x = 5,
    // giving u = 5/10 = 0.5 with y and v clamped to 0.
    EXPECT_EQ(PointF(out[0]), PointF(0, 0));
    EXPECT_EQ(out[0].u, 0);
    EXPECT_EQ(PointF(out[1]), PointF(5, 0));
    EXPECT_FLOAT_EQ(out[1].u, 0.5f);
    EXPECT_EQ(out[1].v, 0);
}

TEST(VertexPoint, EqualsByMask)
{
    // The x values differ by 0.0005, which Equals tolerates; the y values differ by 0.5, which it
    // does not.
    VertexPoint a(1, 2), b(1.0005f, 2.5f);
    EXPECT_TRUE(a.Equals(kVertexX, b));
    EXPECT_FALSE(a.Equals(kVertexX | kVertexY, b));
    b.y = 2;
    // Only red differs, so a mask with just alpha still matches, but the full colour mask does
    // not.
    b.color.SetRed(0.5f);
    EXPECT_TRUE(a.Equals(kVertexX | kVertexY | kVertexAlpha, b));
    EXPECT_FALSE(a.Equals(kVertexColor, b));
    b.u = 0.01f;
    EXPECT_FALSE(a.Equals(kVertexU, b));
    EXPECT_TRUE(a.Equals(kVertexV, b));
}

TEST(VertexPoint, SideOfLine)
{
    const PointF a(0, 0), b(10, 0);
    EXPECT_EQ(SideOfLine(PointF(5, 5), a, b), 0); // below on screen: inside a clockwise top edge
    // A point on the line gives 1, and a point on the far side gives 2.
    EXPECT_EQ(SideOfLine(PointF(5, 0), a, b), 1);
    EXPECT_EQ(SideOfLine(PointF(5, -5), a, b), 2);
    // The point on side 0 yields a positive signed area for a, b and that point.
    EXPECT_GT(SignedArea(a, b, PointF(5, 5)), 0);
}
