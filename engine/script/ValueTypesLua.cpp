// The script side of the value types: the members of Color and VertexPoint
// that read or write Lua values; declared with the types in engine/core/base.
#include "engine/core/base/Color.h"
#include "engine/core/base/VertexPoint.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

namespace {

// The number under key, else entry index when that is a number.
bool ReadNumber(const LuaVar& table, const char* key, int index, float& out)
{
    if (table.GetFloat(key, out))
        return true;
    const LuaVar entry = table.GetAt(index);
    if (!entry.IsNumber())
        return false;
    out = float(entry.ToNumber());
    return true;
}

} // namespace

void Color::WriteToLua(LuaVar& table) const
{
    if (GetAlpha() != 1.0f)
        table["a"].SetFloat(GetAlpha());
    if (GetRed() != 1.0f)
        table["r"].SetFloat(GetRed());
    if (GetGreen() != 1.0f)
        table["g"].SetFloat(GetGreen());
    if (GetBlue() != 1.0f)
        table["b"].SetFloat(GetBlue());
}

void VertexPoint::ReadPositionFromLua(const LuaVar& value, VertexPoint& point)
{
    ReadNumber(value, "x", 1, point.x);
    ReadNumber(value, "y", 2, point.y);
}

void VertexPoint::SetupFromLua(const LuaVar& table)
{
    ReadPositionFromLua(table, *this);
    ReadNumber(table, "u", 3, u);
    ReadNumber(table, "v", 4, v);
    LuaVar given = table.Get("color");
    if (given.IsNil())
        given = table.GetAt(5);
    if (!given.IsNil())
        given.ToColor(color);
}

} // namespace Ov2
