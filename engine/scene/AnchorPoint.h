#pragma once

namespace Ov2 {

class LuaVar;

// A named position on an image frame (top left to bottom right) or a custom
// point, in pixels from the frame's top-left corner.
class AnchorPoint
{
public:
    enum Type
    {
        TopLeft = 0,
        Top,
        TopRight,
        Left,
        Center,
        Right,
        BottomLeft,
        Bottom,
        BottomRight,
        Custom
    };

    // The anchor names indexed by type (null-terminated, without "custom").
    static const char* const s_Names[];

    AnchorPoint() = default;
    AnchorPoint(int type, float x, float y, bool roundDown = true) : type(type), x(x), y(y), roundDown(roundDown) {}

    // Places a named point on a frame of that size (floored with roundDown);
    // a custom point keeps its x and y.
    void Set(float width, float height);

    // Reads an anchor value of a script: a table {x, y} or {x = .., y = ..}
    // (custom), a table {type = name}, a name, or a type number.
    static AnchorPoint FromLua(const LuaVar& value);
    // Writes the value that FromLua reads back.
    void WriteToLua(LuaVar& table, const char* key) const;

    // Index of an anchor name (0 to 8); -1 when unknown.
    static int TypeOfName(const char* name);

    bool operator==(const AnchorPoint& other) const
    {
        return type == other.type && x == other.x && y == other.y && roundDown == other.roundDown;
    }

    int type = TopLeft;
    float x = 0.0f;
    float y = 0.0f;
    bool roundDown = true;
};

} // namespace Ov2
