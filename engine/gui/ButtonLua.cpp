// The script class "ovx.Button".
#include "engine/gui/Button.h"

#include "engine/script/LuaObject.h"

#include <lauxlib.h>
#include <lua.h>

namespace Ov2 {

namespace {

Button* Self(lua_State* L)
{
    // Fetches the Button from argument 1 through LuaObject::CheckArg.
    return LuaObject::CheckArg<Button>(L, 1, 1);
}

int Enabled(lua_State* L)
{
    lua_pushboolean(L, Self(L)->IsEnabled());
    return 1;
}

int SetEnabled(lua_State* L)
{
    Button* self = Self(L);
    // luaL_checkany makes a missing argument an error. Any value present is taken by Lua
    // truthiness, so nil and false both disable.
    luaL_checkany(L, 2);
    self->SetEnabled(lua_toboolean(L, 2) != 0);
    return 0;
}

// "enabled" and "isEnabled" share one getter, and the list ends with the null entry.
const luaL_Reg kMethods[] = {
    {"enabled", Enabled},
    {"isEnabled", Enabled},
    {"setEnabled", SetEnabled},
    {nullptr, nullptr},
};

} // namespace

void Button::BindButtonClass()
{
    BindLuaClass("ovx.Button", "Button", kMethods, this, "ovx.Sprite", nullptr);
}

} // namespace Ov2
