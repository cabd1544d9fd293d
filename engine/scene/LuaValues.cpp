/*
 * Converts between script tables and engine colours and quads. ReadQuad builds a quad from the
 * table's rectangle, then lets up to four corner tables override each vertex's position, texture
 * coordinates and colour, one field at a time. Channel lets each corner field be given either by
 * name or by position. WriteColor writes only the channels that differ from 1.0.
 */
#include "engine/scene/LuaValues.h"

#include "engine/core/base/Color.h"
#include "engine/core/base/Quad.h"
#include "engine/script/LuaVar.h"


namespace Ov2 {

namespace {

// The number under key, else entry index when that is a number.
bool Channel(const LuaVar& table, const char* key, int index, float& out)
{
    // A named key is tried before the position, so a corner {x = 3, 4} takes 3 for x.
    if (table.GetFloat(key, out))
        return true;
    LuaVar entry = table.GetAt(index);
    if (!entry.IsNumber())
        return false;
    out = float(entry.ToNumber());
    return true;
}

} // namespace

void WriteColor(const Color& color, LuaVar& table)
{
    if (color.GetAlpha() != 1.0f)
        table["a"].SetFloat(color.GetAlpha());
    if (color.GetRed() != 1.0f)
        table["r"].SetFloat(color.GetRed());
    if (color.GetGreen() != 1.0f)
        table["g"].SetFloat(color.GetGreen());
    if (color.GetBlue() != 1.0f)
        table["b"].SetFloat(color.GetBlue());
}

Quad ReadQuad(const LuaVar& value)
{
    RectangleF bounds;
    value.ToRectangle(bounds);
    Quad quad(bounds);
    for (int i = 1; i <= 4; ++i) {
        LuaVar corner = value.GetAt(i);
        if (!corner.IsTable())
            continue;
        VertexPoint& p = quad[i - 1];
        // A corner {10, 20} sets only x and y; u, v and colour keep the values the rectangle gave.
        Channel(corner, "x", 1, p.x);
        Channel(corner, "y", 2, p.y);
        Channel(corner, "u", 3, p.u);
        Channel(corner, "v", 4, p.v);
        LuaVar color = corner.Get("color");
        if (color.IsNil())
            color = corner.GetAt(5);
        if (!color.IsNil())
            color.ToColor(p.color);
    }
    // Marked dirty once after every corner edit, because the vertices were written directly
    // through quad[].
    quad.SetDirty();
    return quad;
}

} // namespace Ov2
