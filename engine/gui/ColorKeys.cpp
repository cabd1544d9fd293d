/*
 * Reads a colour from a property node's number text or from a Lua number or colour table, and
 * copies only its red, green and blue into an existing colour, so that colour keeps its alpha.
 */
#include "engine/gui/ColorKeys.h"

#include "engine/core/base/StringUtils.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

namespace Ov2 {

void TakeRGB(Color& out, const Color& from)
{
    // Set takes alpha first, then red, green and blue.
    out.Set(out.GetAlpha(), from.GetRed(), from.GetGreen(), from.GetBlue());
}

void ReadColorRGB(const PropertyNode& node, const char* key, Color& out)
{
    if (node.HasChild(key))
        TakeRGB(out, Color(static_cast<uint32_t>(ParseInt(node.GetString(key)))));
}

void ReadColorRGB(const LuaVar& table, const char* keys, Color& out)
{
    const LuaVar value = table.Get(keys);
    if (!value.IsNumber() && !value.IsTable())
        return;
    Color read;
    value.ToColor(read);
    TakeRGB(out, read);
}

} // namespace Ov2
