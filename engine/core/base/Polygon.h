#pragma once

#include "engine/core/base/OvVector.h"
#include "engine/core/base/Quad.h"

namespace Ov2 {

// Relation of a first shape to a second one.
enum eClipState
{
    kClipInside = 0,   // the first lies inside the second
    kClipDisjoint = 1, // also when a shape is empty or degenerate
    kClipCrossing = 2, // the outlines cross
    kClipContains = 3, // the first contains the second
};

// Polygon of coloured, textured points, convex in the standard winding for the
// clip tests. Bounds and shape flags are cached; code that changes points
// through operator[] or AddPoint must call SetDirty afterwards.
class PolygonF
{
public:
    // Empty with room for 8 points, closed.
    PolygonF();
    // The quad's four vertices, closed, all caches dirty.
    explicit PolygonF(const Quad& quad);

    int GetPointCount() const { return m_Points.Size(); }
    const VertexPoint& operator[](int i) const { return m_Points[i]; }
    VertexPoint& operator[](int i) { return m_Points[i]; }
    void AddPoint(const VertexPoint& point);
    void Clear();
    void SetDirty();

    bool IsClosed() const { return m_Closed; }
    void SetClosed(bool closed) { m_Closed = closed; }

    // Bounds = rect, then SetFromBoundingRect.
    void SetRect(const RectangleF& rect);
    // Exactly four points at the corners of the bounds, as for a quad; the
    // colours of existing points are kept.
    void SetFromBoundingRect();
    void Reverse();
    // A mirroring matrix gets the standard winding restored.
    void Transform(const Matrix3x3& m);

    const RectangleF& GetBoundingRect() const;
    bool IsAxisAlignedRect() const;
    bool IsConvex() const;
    // The point count when closed, one less when open.
    int GetEdgeCount() const;
    float GetLength() const;
    bool ContainsPoint(const PointF& p) const;

    // At least three points and all four corners of q inside or on p.
    static bool ContainsQuadCorners(const PolygonF& p, const Quad& q);

private:
    OvVector<VertexPoint> m_Points;
    mutable RectangleF m_Bounds;
    bool m_Closed = true;
    mutable bool m_IsAxisAlignedRect = false;
    mutable bool m_IsConvex = true;
    mutable bool m_BoundsDirty = false;
    mutable bool m_AxisAlignedDirty = false;
    mutable bool m_ConvexDirty = false;
};

// Where two segments cross.
struct SegmentCrossing
{
    float x = 0;
    float y = 0;
    float oneMinusT = 0; // 1 - parameter along the second segment
    float oneMinusS = 0; // 1 - parameter along the first segment
    bool inside = false; // the point lies beyond the start of the second segment
};

enum eSegmentResult
{
    kSegmentsApart = 0,
    kSegmentsCollinear = 1,
    kSegmentsParallel = 2,
    kSegmentsCross = 3,
};

// Crossing of the segment p0-p1 with q0-q1. A crossing counts only where the
// first segment enters the inner side of the second, and not at the far end of
// either segment.
int SegmentIntersection(const PointF& p0, const PointF& p1, const PointF& q0, const PointF& q1,
                        SegmentCrossing* record);

int GetClipState(const Quad& a, const Quad& b);
int GetClipState(const Quad& q, const PolygonF& p);

// 3 when an edge of a enters b across one of its edges, else 0.
int QuadEdgesCross(const Quad& a, const Quad& b);
// The first polygon edge that enters q (quad edges outer, polygon edges inner
// loop): returns 3 and the edge indices, or 0 and -1, -1.
int FindEdgeCrossing(const PolygonF& p, const Quad& q, int& polygonEdge, int& quadEdge);
// Appends the intersection of the convex polygon p and convex quad q to out,
// with the fields in mask interpolated from q. Nothing when the outlines do
// not cross.
void ClipPolygonByQuad(const PolygonF& p, const Quad& q, PolygonF& out, int mask);
// Colour and texture coordinates (as mask selects) of every point of p from
// the quad triangle (Q0, Q1, Q2) or (Q0, Q2, Q3) holding it.
void InterpolateFromQuad(PolygonF& p, const Quad& q, int mask);
// Moves the right and bottom edges inward by one unit, for one-pixel outlines.
void OffsetQuadEdges(Quad& q);
// Hermite-smoothed path through src's points first..last (wrapping), with
// steps - 1 interior points per pair; zero end tangents when sharp.
void SmoothPath(const PolygonF& src, PolygonF& dst, int first, int last, int steps, bool sharp);

bool PointInTriangle(const PointF& p, const PointF& a, const PointF& b, const PointF& c);
void BarycentricWeights(const PointF& p, const PointF& a, const PointF& b, const PointF& c, float& wa,
                        float& wb, float& wc);
// Colour (bits 4 and 8) and texture coordinates (bits 16 and 32) of out set to
// wa * a + wb * b + wc * c; positions untouched.
void InterpolateVertex3(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, const VertexPoint& c,
                        float wa, float wb, float wc, int mask);
// The same for (1 - t) * a + t * b.
void InterpolateVertex2(VertexPoint& out, const VertexPoint& a, const VertexPoint& b, float t, int mask);
float SampleHermite(float p0, float p1, float m0, float m1, float t);

} // namespace Ov2
