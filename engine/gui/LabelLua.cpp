// The script class "ovx.Label".
#include "engine/gui/Label.h"

#include "engine/scene/LuaClass.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaObject.h"

#include <lauxlib.h>
#include <lua.h>

namespace Ov2 {

namespace {

// Checks that argument 1 is a Label and returns it; each method below takes it as self.
Label* LabelSelf(lua_State* L)
{
    return LuaObject::CheckArg<Label>(L, 1, 1);
}

int Text(lua_State* L)
{
    Label* self = LabelSelf(L);
    CheckArgCount(L, 1, "too many arguments");
    // Returns the label's text as one Lua string.
    lua_pushstring(L, self->GetText().c_str());
    return 1;
}

int SetText(lua_State* L)
{
    Label* self = LabelSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    // luaL_checkstring raises a Lua error when argument 2 is not a string or number.
    self->SetText(luaL_checkstring(L, 2));
    return 0;
}

int SetTextID(lua_State* L)
{
    Label* self = LabelSelf(L);
    CheckArgCount(L, 2, "too many arguments");
    const std::string key = luaL_checkstring(L, 2);
    const auto& getText = SceneServices::Get().getText;
    // Without a text lookup the label gets an empty text.
    self->SetText(getText ? getText(key) : std::string());
    return 0;
}

// The list ends with a null pair, as luaL_Reg arrays require.
const luaL_Reg kLabelMethods[] = {
    {"setText", SetText},
    {"setTextID", SetTextID},
    {"text", Text},
    {nullptr, nullptr},
};

} // namespace

void Label::BindLabelClass()
{
    // Registers the methods under ovx.Label, with ovx.Sprite as the parent class.
    BindLuaClass("ovx.Label", "Label", kLabelMethods, this, "ovx.Sprite", nullptr);
}

} // namespace Ov2
