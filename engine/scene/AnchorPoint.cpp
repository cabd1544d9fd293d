/*
 * Converts anchor points between a name, a type index and a pixel position, and between C++ and
 * Lua values. TypeOfName and s_Names map names to the nine named types by array index. Set turns a
 * named type into pixels using that type's share of the frame's width and height. FromLua and
 * WriteToLua read and write the script forms; any form FromLua cannot read falls back to top left.
 */
#include "engine/scene/AnchorPoint.h"

#include "engine/script/LuaVar.h"

#include <cmath>
#include <cstring>

namespace Ov2 {

// The order must follow the Type enum, because type values index this array; the null entry ends
// the search in TypeOfName.
const char* const AnchorPoint::s_Names[] = {"topleft", "top",        "topright", "left",        "center",
                                            "right",   "bottomleft", "bottom",   "bottomright", nullptr};

int AnchorPoint::TypeOfName(const char* name)
{
    // A null name skips the loop and gives -1; the first matching name wins.
    for (int i = 0; name && s_Names[i]; ++i) {
        if (std::strcmp(name, s_Names[i]) == 0)
            return i;
    }
    return -1;
}

void AnchorPoint::Set(float width, float height)
{
    // Custom (9) and any value outside the named range leave x and y unchanged.
    if (type < TopLeft || type > BottomRight)
        return;
    // Each type's share of width and height, row by row: on a 33 by 20 frame, BottomRight (8)
    // gives 33, 20 and Center (4) gives 16.5, 10, which roundDown floors to 16, 10.
    static const float fx[] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f};
    static const float fy[] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    x = fx[type] * width;
    y = fy[type] * height;
    if (roundDown) {
        x = std::floor(x);
        y = std::floor(y);
    }
}

AnchorPoint AnchorPoint::FromLua(const LuaVar& value)
{
    AnchorPoint point;
    if (value.IsTable()) {
        float px = 0.0f, py = 0.0f;
        // A named field wins; the array slot is read only for a coordinate the table does not
        // name, so {10, y = 5} mixes both forms.
        bool hasX = value.GetFloat("x", px);
        if (!hasX) {
            LuaVar first = value.GetAt(1);
            if ((hasX = first.IsNumber()))
                px = float(first.ToNumber());
        }
        bool hasY = value.GetFloat("y", py);
        if (!hasY) {
            LuaVar second = value.GetAt(2);
            if ((hasY = second.IsNumber()))
                py = float(second.ToNumber());
        }
        // A custom point needs both coordinates; with only one, the table is read as {type = name}
        // instead.
        if (hasX && hasY) {
            point.type = Custom;
            point.x = px;
            point.y = py;
        } else {
            std::string name;
            // An unknown type name becomes TopLeft, and so does a table with no type field.
            if (value.GetString("type", name))
                point.type = std::max(TypeOfName(name.c_str()), 0);
        }
        bool roundDown = true;
        // Without this field, roundDown keeps its default of true.
        if (value.TryGetBoolField("rounddown|roundDown", roundDown))
            point.roundDown = roundDown;
    } else if (value.IsString()) {
        point.type = std::max(TypeOfName(value.ToString().c_str()), 0);
    } else if (value.IsNumber()) {
        // Types beyond "custom" are rejected.
        const double number = value.ToNumber();
        // Numbers from 0 up to just below 10 are truncated to a type, so 4.7 gives Center; any
        // other number leaves TopLeft.
        if (number >= 0.0 && number < double(Custom + 1))
            point.type = int(number);
    }
    return point;
}

void AnchorPoint::WriteToLua(LuaVar& table, const char* key) const
{
    // A named point with default rounding is written as its bare name, the shortest form FromLua
    // accepts; a custom point always needs a table.
    if (type != Custom && roundDown) {
        table[key].SetCString(s_Names[type]);
        return;
    }
    LuaTableEntry entry = table[key];
    entry.SetNewTable();
    if (type == Custom) {
        entry["x"].SetFloat(x);
        entry["y"].SetFloat(y);
    } else {
        entry["type"].SetCString(s_Names[type]);
    }
    // roundDown is written only when it is false, because FromLua defaults it to true.
    if (!roundDown)
        entry["roundDown"].SetBool(false);
}

} // namespace Ov2
