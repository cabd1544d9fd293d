#pragma once

#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/Rectangle.h"
#include "engine/core/base/VertexPoint.h"

namespace Ov2 {

class PolygonF;

// Four coloured, textured vertices. The standard winding is clockwise on the
// screen: P0 top left, P1 top right, P2 bottom right, P3 bottom left. The
// bounding rectangle and the two shape flags are cached; code that moves
// vertices through operator[] must call SetDirty afterwards.
class Quad
{
public:
    // All vertices at (0, 0), white; convex, not an axis-aligned rectangle.
    Quad() = default;
    explicit Quad(const RectangleF& rect);

    const VertexPoint& operator[](int i) const { return m_Vertices[i]; }
    VertexPoint& operator[](int i) { return m_Vertices[i]; }

    // Marks all three caches for recomputation.
    void SetDirty();

    // All vertices at (0, 0), white; convex and axis-aligned.
    void Clear();
    // Bounds = rect, then SetFromBoundingRect.
    void SetRect(const RectangleF& rect);
    // Corners and unit texture coordinates from the bounds (a negative size is
    // normalised for the corners, the bounds keep it); colours unchanged.
    void SetFromBoundingRect();

    void SetColor(const Color& color);
    // Multiplies every vertex colour channel-wise; nothing for white.
    void MultiplyColor(const Color& color);
    void Translate(float dx, float dy);
    // Transforms the positions; a mirroring matrix gets the standard winding
    // restored and gives false, as does a quad that was not convex before.
    bool Transform(const Matrix3x3& m);
    // Swaps P1 and P3.
    void ReverseWinding();
    // Maps unit texture coordinates into rect, mirrored first when asked.
    void SetTextureRect(const RectangleF& rect, bool flipX, bool flipY);
    // Moves every corner one unit outward along its corner normal.
    void Expand();
    void SwapVertices(int a, int b);

    const RectangleF& GetBoundingRect() const;
    bool IsAxisAlignedRect() const;
    // Convex and in the standard winding.
    bool IsConvex() const;
    bool IsEmpty() const;
    // Points on an edge are inside; the cached rectangle test is half-open.
    bool ContainsPoint(const PointF& p) const;

    // All four corners of b inside or on a; false when a is empty.
    static bool ContainsQuadCorners(const Quad& a, const Quad& b);
    // Every point of p inside or on q (true for no points); false when q is empty.
    static bool ContainsPolygonPoints(const Quad& q, const PolygonF& p);
    // out = the part of the axis-aligned quad q covered by rect, with the fields
    // in mask interpolated from q; corners of rect before q are clamped onto it.
    static void MapSubRect(Quad& out, const RectangleF& rect, const Quad& q, int mask);

private:
    VertexPoint m_Vertices[4];
    mutable RectangleF m_Bounds;
    mutable bool m_IsAxisAlignedRect = false;
    mutable bool m_IsConvex = true;
    mutable bool m_BoundsDirty = false;
    mutable bool m_AxisAlignedDirty = false;
    mutable bool m_ConvexDirty = false;
};

} // namespace Ov2
