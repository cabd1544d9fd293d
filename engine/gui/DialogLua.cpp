// The script class "ovx.Dialog".
#include "engine/gui/Dialog.h"

#include "engine/script/LuaObject.h"

#include <lauxlib.h>
#include <lua.h>

namespace Ov2 {

namespace {

// addComponent(self, component): adds and binds the component; returns its table.
int AddComponent(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TTABLE);
    Dialog* self = LuaObject::CheckArg<Dialog>(L, 1, 1);
    auto* component = LuaObject::CheckArg<GameNode>(L, 2, 2);
    self->AddComponent(component, true);
    lua_pushvalue(L, 2);
    return 1;
}

const luaL_Reg kDialogMethods[] = {
    {"addComponent", AddComponent},
    {nullptr, nullptr},
};

} // namespace

void Dialog::BindDialogClass()
{
    BindLuaClass("ovx.Dialog", "Dialog", kDialogMethods, this, "ovx.Sprite", nullptr);
}

} // namespace Ov2
