#pragma once

#include "engine/core/base/Color.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/Rectangle.h"

namespace Ov2 {

class LuaVar;
class Matrix3x3;

// Field masks for comparing and interpolating vertices.
enum eVertexField
{
    kVertexX = 1,
    kVertexY = 2,
    kVertexColor = 4,
    kVertexAlpha = 8,
    kVertexU = 16,
    kVertexV = 32,
    kVertexAll = 63,
};

// One vertex of a quad or point of a polygon.
struct VertexPoint
{
    float x = 0;
    float y = 0;
    Color color;
    float u = 0;
    float v = 0;

    VertexPoint() = default;
    // White, texture (0, 0).
    VertexPoint(float x_, float y_) : x(x_), y(y_) {}

    operator PointF() const { return PointF(x, y); }

    // True when the fields selected by mask match: positions and texture
    // coordinates within 0.001, the colour (bit 4) or alpha (bit 8) exactly.
    bool Equals(int mask, const VertexPoint& other) const;

    // Defined with the script library, which alone can call them.
    // x from "x", else entry 1; y from "y", else entry 2; u from "u", else
    // entry 3; v from "v", else entry 4 (entries only when numbers); the
    // colour from "color", else entry 5. Absent fields keep their value.
    void SetupFromLua(const LuaVar& table);
    // x and y of the point as SetupFromLua reads them.
    static void ReadPositionFromLua(const LuaVar& value, VertexPoint& point);
};

// Side of p against the line a-b: 0 the inner side for the standard (clockwise
// on screen) winding, 1 on the line (within 1e-10), 2 the outer side.
int SideOfLine(const PointF& p, const PointF& a, const PointF& b);
// (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)
float SignedArea(const PointF& a, const PointF& b, const PointF& c);
// a.x * b.y - a.y * b.x
float Cross(const PointF& a, const PointF& b);

// Moves the positions of count points through m; colours and texture
// coordinates stay.
void TransformPositions(const Matrix3x3& m, VertexPoint* points, int count);

// Shape facts of the outline through count points (quads and polygons).
// The smallest rectangle holding the points; (0, 0, 0, 0) for none.
RectangleF BoundingRectOf(const VertexPoint* points, int count);
// Exactly four points at the corners of an axis-aligned rectangle in the
// standard winding (exact comparisons).
bool IsAxisAlignedRectOf(const VertexPoint* points, int count);
// No edge of the closed outline has p on its outer side.
bool OutlineContains(const VertexPoint* points, int count, const PointF& p);

} // namespace Ov2
