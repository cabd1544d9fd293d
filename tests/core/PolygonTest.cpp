/*
 * Tests the 2D geometry layer: rectangle containment and overlap, PolygonF construction, length,
 * convexity and containment, segment crossing, clip-state classification of quads against quads
 * and polygons, clipping a polygon by a quad with attribute interpolation, offsetting quad edges,
 * and path smoothing. Local helpers build polygons from point lists, compute areas in double
 * precision, and clip by a plain per-edge reference, so random clips can be checked by area.
 * ExpectConvexInsideBoth asserts what every clip result here must satisfy: no repeated
 * neighbouring points, every point within rounding of both outlines, and convexity.
 */
#include "engine/core/base/Polygon.h"
#include "support/Shapes.h"

#include "engine/core/base/Rand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ov2;

namespace {

PolygonF MakePolygon(std::initializer_list<PointF> points, bool closed = true)
{
    PolygonF p;
    for (const PointF& pt : points)
        p.AddPoint(VertexPoint(pt.x, pt.y));
    p.SetClosed(closed);
    // Marked dirty after its points and closed flag change, as the tests also do before asking a
    // changed polygon about convexity.
    p.SetDirty();
    return p;
}

// The shoelace formula in double precision; the absolute value makes the result independent of
// winding. For the unit square (0,0),(1,0),(1,1),(0,1) the terms are 0, 1, 1 and 0, so the area is
// 2 / 2 = 1.
double Area(const std::vector<PointF>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const PointF& p = pts[i];
        // The modulo pairs the last point with the first, closing the outline.
        const PointF& q = pts[(i + 1) % pts.size()];
        a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return std::fabs(a) / 2;
}

std::vector<PointF> Points(const PolygonF& p)
{
    std::vector<PointF> v;
    for (int i = 0; i < p.GetPointCount(); ++i)
        v.push_back(p[i]);
    return v;
}

// Reference: the subject clipped by each edge of the convex clip outline in turn.
std::vector<PointF> ReferenceIntersection(std::vector<PointF> subject, const Quad& clip)
{
    // Stops early once nothing is left to clip.
    for (int k = 0; k < 4 && !subject.empty(); ++k)
    {
        const PointF a = clip[k], b = clip[(k + 1) % 4];
        // The cross product of the edge a->b with the point; a result of zero or more puts the
        // point on the kept side.
        auto side = [&](const PointF& p) {
            return (static_cast<double>(b.y) - p.y) * (static_cast<double>(a.x) - p.x) -
                   (static_cast<double>(a.y) - p.y) * (static_cast<double>(b.x) - p.x);
        };
        std::vector<PointF> next;
        for (size_t i = 0; i < subject.size(); ++i)
        {
            const PointF p = subject[i], q = subject[(i + 1) % subject.size()];
            const double sp = side(p), sq = side(q);
            // Points on the kept side, including those on the edge line, are kept.
            if (sp >= 0)
                next.push_back(p);
            if ((sp >= 0) != (sq >= 0))
            {
                // The sign changes between p and q, so t is the fraction of p->q where the side
                // value reaches zero; for sp = 2 and sq = -6, t = 2 / 8 = 0.25.
                const double t = sp / (sp - sq);
                next.push_back(PointF(static_cast<float>(p.x + t * (q.x - p.x)), static_cast<float>(p.y + t * (q.y - p.y))));
            }
        }
        subject = next;
    }
    return subject;
}

void ExpectConvexInsideBoth(const PolygonF& out, const PolygonF& p, const Quad& q)
{
    const int n = out.GetPointCount();
    ASSERT_GE(n, 3);
    for (int i = 0; i < n; ++i)
    {
        const VertexPoint& cur = out[i];
        const VertexPoint& next = out[(i + 1) % n];
        EXPECT_FALSE(cur.x == next.x && cur.y == next.y) << "repeated point " << i;
        // Inside or within rounding of both outlines.
        for (int k = 0; k < 4; ++k)
            EXPECT_GE(SignedArea(q[k], q[(k + 1) % 4], cur), -1e-3f);
        for (int k = 0; k < p.GetPointCount(); ++k)
            EXPECT_GE(SignedArea(p[k], p[(k + 1) % p.GetPointCount()], cur), -1e-3f);
    }
    // out is const, and IsConvex is asked only after SetDirty, so a copy is checked.
    PolygonF copy = out;
    copy.SetDirty();
    EXPECT_TRUE(copy.IsConvex());
}

} // namespace

TEST(Rectangle, ContainsAndIntersects)
{
    const RectangleF r(0, 0, 10, 10);
    // A rectangle contains itself, and an empty rectangle inside it counts too.
    EXPECT_TRUE(r.contains(RectangleF(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(RectangleF(2, 2, 0, 0)));
    // 2 + 9 = 11 passes the right edge at 10.
    EXPECT_FALSE(r.contains(RectangleF(2, 2, 9, 1)));
    EXPECT_FALSE(r.contains(RectangleF(2, 2, -1, 1)));
    // A zero-width container contains nothing, not even an empty rectangle at its own corner.
    EXPECT_FALSE(RectangleF(0, 0, 0, 10).contains(RectangleF(0, 0, 0, 0)));
    EXPECT_TRUE(r.Intersects(RectangleF(9, 9, 5, 5)));
    // Rectangles that only share an edge do not intersect.
    EXPECT_FALSE(r.Intersects(RectangleF(10, 0, 5, 5))); // touching edges
    EXPECT_FALSE(r.Intersects(RectangleF(-5, 0, 5, 5)));
    EXPECT_TRUE(r.ContainsPoint(0, 0));
    // Points on the left and top edges are inside, those on the right edge are not.
    EXPECT_FALSE(r.ContainsPoint(10, 0));
}

TEST(PolygonF, NewAndFromQuad)
{
    PolygonF empty;
    EXPECT_EQ(empty.GetPointCount(), 0);
    // An empty polygon counts as closed and convex, has an empty bounding rectangle and contains
    // no point.
    EXPECT_TRUE(empty.IsClosed());
    EXPECT_TRUE(empty.IsConvex());
    EXPECT_EQ(empty.GetBoundingRect(), RectangleF());
    EXPECT_FALSE(empty.ContainsPoint(PointF(0, 0)));

    Quad q(RectangleF(1, 2, 3, 4));
    q.SetColor(Color(0xFF00FF00u));
    // Converting a quad keeps its colours and texture coordinates; vertex 2 is the far corner,
    // where u is 1.
    PolygonF p(q);
    EXPECT_EQ(p.GetPointCount(), 4);
    EXPECT_EQ(p[2].color.ToARGB(), 0xFF00FF00u);
    EXPECT_EQ(p[2].u, 1);
    EXPECT_TRUE(p.IsAxisAlignedRect());
    EXPECT_EQ(p.GetBoundingRect(), RectangleF(1, 2, 3, 4));
}

TEST(PolygonF, SetFromBoundingRectKeepsColoursAndTrims)
{
    PolygonF p = MakePolygon({{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
    p[1].color = Color(0xFF0000FFu);
    // The five points are cut to four; point 1 keeps its colour and moves to the corner (5, 0).
    p.SetRect(RectangleF(0, 0, 5, 5));
    EXPECT_EQ(p.GetPointCount(), 4);
    EXPECT_EQ(p[1].color.ToARGB(), 0xFF0000FFu);
    EXPECT_EQ(PointF(p[1]), PointF(5, 0));
    EXPECT_TRUE(p.IsAxisAlignedRect());
}

TEST(PolygonF, LengthOpenAndClosed)
{
    PolygonF p = MakePolygon({{0, 0}, {3, 4}}, false);
    // Two points make one open edge, the 3-4-5 hypotenuse; closing the polygon adds the way back,
    // giving 10.
    EXPECT_EQ(p.GetEdgeCount(), 1);
    EXPECT_FLOAT_EQ(p.GetLength(), 5);
    p.SetClosed(true);
    EXPECT_FLOAT_EQ(p.GetLength(), 10);
    EXPECT_FLOAT_EQ(PolygonF().GetLength(), 0);
}

TEST(PolygonF, ConvexityAndContainment)
{
    PolygonF triangle = MakePolygon({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_TRUE(triangle.IsConvex());
    EXPECT_TRUE(triangle.ContainsPoint(PointF(2, 2)));
    // A point on an edge counts as inside.
    EXPECT_TRUE(triangle.ContainsPoint(PointF(5, 5))); // on the edge
    EXPECT_FALSE(triangle.ContainsPoint(PointF(6, 6)));
    triangle.Reverse();
    // The reversed triangle is the same shape, yet IsConvex answers false, so the test depends on
    // winding direction as well as shape.
    EXPECT_FALSE(triangle.IsConvex());
    PolygonF dart = MakePolygon({{0, 0}, {10, 0}, {2, 2}, {0, 10}});
    // The point (2, 2) makes a reflex corner.
    EXPECT_FALSE(dart.IsConvex());
}

TEST(PolygonF, MirroringTransformRestoresWinding)
{
    PolygonF p = MakePolygon({{0, 0}, {10, 0}, {0, 10}});
    Matrix3x3 mirror;
    mirror.SetTransform(PointF(), 0, 0, 0, 1, -1, 0, 0);
    // The mirror flips the winding, yet the transformed triangle must still count as convex, with
    // its bounds moved to y in [-10, 0].
    p.Transform(mirror);
    EXPECT_TRUE(p.IsConvex());
    EXPECT_EQ(p.GetBoundingRect(), RectangleF(0, -10, 10, 10));
}

TEST(PolygonF, AssignmentCopiesPoints)
{
    PolygonF big = MakePolygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}});
    PolygonF small;
    // All ten points must reach the empty target.
    small = big;
    EXPECT_EQ(small.GetPointCount(), 10);
    EXPECT_EQ(small[9].x, 9);
}

TEST(SegmentIntersection, Cases)
{
    SegmentCrossing c;
    // Second segment runs left to right, so its inner side lies below (y > 0).
    EXPECT_EQ(SegmentIntersection(PointF(5, -5), PointF(5, 5), PointF(0, 0), PointF(10, 0), &c), 3);
    EXPECT_FLOAT_EQ(c.x, 5);
    EXPECT_FLOAT_EQ(c.y, 0);
    // The crossing lies halfway along both segments, so both one-minus parameters are 0.5.
    EXPECT_FLOAT_EQ(c.oneMinusT, 0.5f);
    EXPECT_FLOAT_EQ(c.oneMinusS, 0.5f);
    EXPECT_TRUE(c.inside);
    // Leaving the inner side is not a crossing.
    EXPECT_EQ(SegmentIntersection(PointF(5, 5), PointF(5, -5), PointF(0, 0), PointF(10, 0), &c), 0);
    // Meeting at the end of the first segment is not a crossing.
    EXPECT_EQ(SegmentIntersection(PointF(5, -5), PointF(5, 0), PointF(0, 0), PointF(10, 0), &c), 0);
    // At the start of the second segment: the start point, not inside.
    EXPECT_EQ(SegmentIntersection(PointF(0, -5), PointF(0, 5), PointF(0, 0), PointF(10, 0), &c), 3);
    EXPECT_FALSE(c.inside);
    // Collinear overlapping segments give 1, and parallel segments on different lines give 2.
    EXPECT_EQ(SegmentIntersection(PointF(0, 0), PointF(5, 0), PointF(2, 0), PointF(8, 0), nullptr), 1);
    EXPECT_EQ(SegmentIntersection(PointF(0, 1), PointF(5, 1), PointF(2, 0), PointF(8, 0), nullptr), 2);
    EXPECT_EQ(SegmentIntersection(PointF(20, -5), PointF(20, 5), PointF(0, 0), PointF(10, 0), nullptr), 0);
}

TEST(GetClipState, QuadAgainstQuad)
{
    const Quad small(RectangleF(10, 10, 5, 5));
    const Quad big(RectangleF(0, 0, 100, 100));
    const Quad diamond = RotatedSquare(50, 50, 10, static_cast<float>(M_PI / 4));
    const Quad crossingDiamond = RotatedSquare(100, 50, 10, static_cast<float>(M_PI / 4));
    const Quad farDiamond = RotatedSquare(300, 300, 10, 0.3f);
    const struct
    {
        const Quad& a;
        const Quad& b;
        int expected;
    } cases[] = {
        {small, big, kClipInside},
        {big, small, kClipCrossing}, // two rectangles: containment of b is not told apart
        {big, diamond, kClipContains},
        {diamond, big, kClipInside},
        {crossingDiamond, big, kClipCrossing},
        {big, crossingDiamond, kClipCrossing},
        {Quad(RectangleF(0, 0, 10, 10)), Quad(RectangleF(10, 0, 10, 10)), kClipDisjoint}, // touching
        {farDiamond, big, kClipDisjoint},
        {Quad(RectangleF(0, 0, 0, 10)), big, kClipDisjoint},
        {diamond, RotatedSquare(50, 50, 30, 0.2f), kClipInside},
        {RotatedSquare(50, 50, 30, 0.2f), diamond, kClipContains},
        {diamond, RotatedSquare(65, 50, 10, 0.1f), kClipCrossing},
    };
    // Counts the cases so that a failure names the case.
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(GetClipState(c.a, c.b), c.expected) << "case " << i++;
}

TEST(GetClipState, QuadAgainstPolygon)
{
    const PolygonF region(Quad(RectangleF(0, 0, 100, 100)));
    const PolygonF diamondRegion(RotatedSquare(50, 50, 40, static_cast<float>(M_PI / 4)));
    const struct
    {
        Quad q;
        const PolygonF& p;
        int expected;
    } cases[] = {
        {Quad(RectangleF(10, 10, 5, 5)), region, kClipInside},
        {Quad(RectangleF(90, 10, 20, 5)), region, kClipCrossing},
        {Quad(RectangleF(200, 10, 5, 5)), region, kClipDisjoint},
        {Quad(RectangleF(45, 45, 10, 10)), diamondRegion, kClipInside},
        {Quad(RectangleF(-10, -10, 200, 200)), diamondRegion, kClipContains},
        {Quad(RectangleF(40, 0, 20, 20)), diamondRegion, kClipCrossing},
        {Quad(RectangleF(0, 0, 10, 10)), diamondRegion, kClipDisjoint},
        {RotatedSquare(50, 50, 5, 0.5f), diamondRegion, kClipInside},
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(GetClipState(c.q, c.p), c.expected) << "case " << i++;
    // A two-point polygon has no area; it is classed as disjoint even though its points lie in the
    // quad.
    EXPECT_EQ(GetClipState(Quad(RectangleF(0, 0, 10, 10)), MakePolygon({{0, 0}, {5, 5}})), kClipDisjoint);
}

TEST(ClipPolygonByQuad, DiamondAgainstSquare)
{
    // A diamond centred at (10, 5) with half-diagonals of 6. Its left half inside the square
    // covers 36, minus the tips below y = 0 and above y = 10, each 0.5, giving 35 and the five
    // points (9,0), (10,0), (10,10), (9,10) and (4,5).
    const PolygonF diamond = MakePolygon({{10, -1}, {16, 5}, {10, 11}, {4, 5}});
    Quad square(RectangleF(0, 0, 10, 10));
    PolygonF out;
    ClipPolygonByQuad(diamond, square, out, kVertexU | kVertexV | kVertexColor | kVertexAlpha);
    ExpectConvexInsideBoth(out, diamond, square);
    EXPECT_EQ(out.GetPointCount(), 5);
    EXPECT_NEAR(Area(Points(out)), 35.0, 1e-3);
    // Texture coordinates follow the square's unit mapping.
    for (int i = 0; i < out.GetPointCount(); ++i)
    {
        // The square is 10 wide and maps u and v from 0 to 1, so each coordinate is the position
        // divided by 10.
        EXPECT_NEAR(out[i].u, out[i].x / 10, 1e-5) << i;
        EXPECT_NEAR(out[i].v, out[i].y / 10, 1e-5) << i;
    }

    // The other way round: the square clipped by the diamond.
    Quad diamondQuad;
    for (int i = 0; i < 4; ++i)
        diamondQuad[i] = diamond[i];
    // Dirty after its corners were overwritten one by one.
    diamondQuad.SetDirty();
    const PolygonF squarePolygon(square);
    PolygonF out2;
    // No attribute flags, so only positions are checked this time.
    ClipPolygonByQuad(squarePolygon, diamondQuad, out2, 0);
    ExpectConvexInsideBoth(out2, squarePolygon, diamondQuad);
    EXPECT_NEAR(Area(Points(out2)), 35.0, 1e-3);
}

TEST(ClipPolygonByQuad, MatchesReferenceForRandomCrossings)
{
    // A fixed seed keeps the 300 rounds repeatable.
    Rand rand(2024);
    int clipped = 0;
    for (int round = 0; round < 300; ++round)
    {
        const Quad q = RotatedSquare(rand.RandomFloat(0, 40), rand.RandomFloat(0, 40), rand.RandomFloat(3, 20),
                                     rand.RandomFloat(0, 6.2831855f));
        const PolygonF p(RotatedSquare(rand.RandomFloat(0, 40), rand.RandomFloat(0, 40), rand.RandomFloat(3, 20),
                                       rand.RandomFloat(0, 6.2831855f)));
        // Only crossing pairs are compared, since other states leave the output empty.
        if (GetClipState(q, p) != kClipCrossing)
            continue;
        ++clipped;
        PolygonF out;
        ClipPolygonByQuad(p, q, out, 0);
        SCOPED_TRACE(round);
        ExpectConvexInsideBoth(out, p, q);
        const double expected = Area(ReferenceIntersection(Points(p), q));
        // The tolerance grows with the area.
        EXPECT_NEAR(Area(Points(out)), expected, 1e-3 * (1 + expected));
    }
    // Guards against the random draw yielding too few crossing rounds for the comparison to mean
    // much.
    EXPECT_GT(clipped, 50);
}

TEST(ClipPolygonByQuad, WithoutCrossingLeavesOutEmpty)
{
    const Quad q(RectangleF(0, 0, 10, 10));
    PolygonF out;
    ClipPolygonByQuad(MakePolygon({{50, 50}, {60, 50}, {55, 60}}), q, out, 0);
    EXPECT_EQ(out.GetPointCount(), 0);
    // A polygon wholly inside the quad also yields no points.
    ClipPolygonByQuad(MakePolygon({{2, 2}, {6, 2}, {4, 6}}), q, out, 0);
    EXPECT_EQ(out.GetPointCount(), 0);
    ClipPolygonByQuad(PolygonF(), q, out, 0);
    EXPECT_EQ(out.GetPointCount(), 0);
}

TEST(InterpolateFromQuad, ColoursAndTextureFromTheHoldingTriangle)
{
    Quad q(RectangleF(0, 0, 10, 10));
    q[0].color = Color(0xFF000000u);
    q[1].color = Color(0xFFFF0000u);
    q[2].color = Color(0xFFFF0000u);
    q[3].color = Color(0xFF000000u);
    // The left corners are black and the right ones red. (5, 2) lies halfway across, so red is
    // 0.5, u is 0.5 and v is 0.2; (2.5, 8) gets red 0.25 and v 0.8. (50, 50) lies outside the
    // quad.
    PolygonF p = MakePolygon({{5, 2}, {2.5f, 8}, {50, 50}});
    InterpolateFromQuad(p, q, kVertexColor | kVertexAlpha | kVertexU | kVertexV);
    EXPECT_NEAR(p[0].color.GetRed(), 0.5f, 1e-5);
    EXPECT_NEAR(p[0].u, 0.5f, 1e-5);
    EXPECT_NEAR(p[0].v, 0.2f, 1e-5);
    EXPECT_NEAR(p[1].color.GetRed(), 0.25f, 1e-5);
    EXPECT_NEAR(p[1].v, 0.8f, 1e-5);
    EXPECT_EQ(p[2].u, 0); // outside: unchanged
    EXPECT_TRUE(p[2].color.IsWhite());

    PolygonF colourOnly = MakePolygon({{5, 2}});
    // With only colour flags, the texture coordinates stay untouched.
    InterpolateFromQuad(colourOnly, q, kVertexColor | kVertexAlpha);
    EXPECT_EQ(colourOnly[0].u, 0);
    EXPECT_NEAR(colourOnly[0].color.GetRed(), 0.5f, 1e-5);
}

TEST(OffsetQuadEdges, MovesRightAndBottomEdgesInward)
{
    Quad q(RectangleF(0, 0, 10, 10));
    // The right and bottom edges move in by one unit, from 10 to 9.
    OffsetQuadEdges(q);
    EXPECT_EQ(PointF(q[0]), PointF(0, 0));
    EXPECT_EQ(PointF(q[1]), PointF(9, 0));
    EXPECT_EQ(PointF(q[2]), PointF(9, 9));
    EXPECT_EQ(PointF(q[3]), PointF(0, 9));
    EXPECT_EQ(q.GetBoundingRect(), RectangleF(0, 0, 9, 9));
}

TEST(SmoothPath, InteriorPointsPerPair)
{
    const PolygonF line = MakePolygon({{0, 0}, {10, 0}}, false);
    const struct
    {
        int steps;
        int points;
    } cases[] = {{10, 11}, {11, 12}, {1, 2}, {0, 2}};
    for (const auto& c : cases)
    {
        PolygonF out;
        // The arguments are the source, the output, the first and last source indices, the steps
        // per pair, and the sharp-ends flag.
        SmoothPath(line, out, 0, 1, c.steps, false);
        EXPECT_EQ(out.GetPointCount(), c.points) << c.steps;
        EXPECT_FALSE(out.IsClosed());
        EXPECT_EQ(PointF(out[0]), PointF(0, 0));
        EXPECT_EQ(PointF(out[out.GetPointCount() - 1]), PointF(10, 0));
    }
}

TEST(SmoothPath, SharpEndsStartSlower)
{
    const PolygonF path = MakePolygon({{0, 0}, {10, 0}, {20, 10}, {30, 0}}, false);
    PolygonF soft, sharp;
    SmoothPath(path, soft, 0, 3, 10, false);
    SmoothPath(path, sharp, 0, 3, 10, true);
    // Three pairs of 10 steps plus the final point: 31.
    ASSERT_EQ(soft.GetPointCount(), 31);
    ASSERT_EQ(sharp.GetPointCount(), 31);
    const auto dist = [](const VertexPoint& a, const VertexPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    // With sharp ends, the first generated point stays closer to the start point.
    EXPECT_LT(dist(sharp[1], path[0]), dist(soft[1], path[0]));
    // Points taken from the source sit every ten places.
    EXPECT_EQ(PointF(sharp[10]), PointF(10, 0));
    EXPECT_EQ(PointF(sharp[20]), PointF(20, 10));
    EXPECT_EQ(PointF(sharp[30]), PointF(30, 0));
}

TEST(SmoothPath, WrapsAroundAndAllowsSameSourceAndTarget)
{
    PolygonF ring = MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    PolygonF out;
    // Equal first and last indices go once around all four pairs: 4 * 4 + 1 = 17 points, starting
    // and ending at point 2.
    SmoothPath(ring, out, 2, 2, 4, false); // once around the whole ring
    EXPECT_EQ(out.GetPointCount(), 1 + 4 * 4);
    EXPECT_EQ(PointF(out[0]), PointF(10, 10));
    EXPECT_EQ(PointF(out[16]), PointF(10, 10));
    // Wraps through point 0: two pairs of two steps, five points, with point 0 in the middle.
    SmoothPath(ring, out, 3, 1, 2, false); // 3 -> 0 -> 1
    EXPECT_EQ(out.GetPointCount(), 5);
    EXPECT_EQ(PointF(out[2]), PointF(0, 0));

    SmoothPath(ring, ring, -5, 99, 2, false);
    // Source and output are the same object, and the indices lie out of range; the 7 points equal
    // three pairs of two steps plus one.
    EXPECT_EQ(ring.GetPointCount(), 7);
}

TEST(SmoothPath, EmptyAndSinglePointPaths)
{
    PolygonF out = MakePolygon({{1, 1}});
    // An empty source empties the output.
    SmoothPath(PolygonF(), out, 0, 5, 10, false);
    EXPECT_EQ(out.GetPointCount(), 0);
    const PolygonF single = MakePolygon({{3, 4}});
    SmoothPath(single, out, 0, 0, 3, true);
    // A single point with 3 steps yields four copies of itself.
    ASSERT_EQ(out.GetPointCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PointF(out[i]), PointF(3, 4));
}
