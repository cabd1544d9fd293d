#pragma once
// Colours and quads read from and written to script values.

namespace Ov2 {

class Color;
class LuaVar;
class Quad;

// The channels that are not 1.0 as "a", "r", "g", "b".
void WriteColor(const Color& color, LuaVar& table);
// A rectangle (x, y, w|width, h|height), then up to four corner entries
// {x, y, u, v, color}.
Quad ReadQuad(const LuaVar& value);

} // namespace Ov2
