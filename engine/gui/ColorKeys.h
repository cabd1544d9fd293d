#pragma once
// Widget colours read from a property node or a Lua table: only red, green
// and blue are taken, the colour's own alpha stays.

#include "engine/core/base/Color.h"

namespace Ov2 {

class LuaVar;
class PropertyNode;

void TakeRGB(Color& out, const Color& from);
// The key's number (decimal or hex text); nothing when the key is absent.
void ReadColorRGB(const PropertyNode& node, const char* key, Color& out);
// The first of the keys ("name|otherName") that is set, as a number or a
// colour table; nothing for any other value.
void ReadColorRGB(const LuaVar& table, const char* keys, Color& out);

} // namespace Ov2
