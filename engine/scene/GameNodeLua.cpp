// The script side of scene nodes: self tables, class metatables and the
// native methods of "ovx.GameNode".
#include "engine/scene/GameNode.h"

#include "engine/platform/CLocale.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/scene/LuaClass.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaProtect.h"
#include "engine/script/LuaStackGuard.h"

#include <lauxlib.h>
#include <lua.h>

#include <string>

namespace Ov2 {

namespace {

// Registry name of the base node metatable: EnsureGameNodeClass creates it and BindSelf gives it
// to each new self table.
const char* const kGameNodeClass = "ovx.GameNode";

// Natives are called with a colon, so the receiver's self table is at stack index 1; anything else
// raises a Lua argument error.
GameNode* Self(lua_State* L)
{
    return checkGameNode(L, 1);
}

void PushNode(lua_State* L, GameNode* node)
{
    LuaDetail::PushObject(L, node);
}

// Unlike the other natives this reads "__cpp" without checkGameNode, so printing a table that
// holds no node address, such as a class table itself, gives a placeholder text instead of an
// error.
int NodeToString(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "__cpp");
    void* address = lua_touserdata(L, -1);
    lua_pop(L, 1);
    GameNode* node = address ? LuaObject::Cast<GameNode>(address) : nullptr;
    if (!node) {
        lua_pushstring(L, "GameNode metatable?");
        return 1;
    }
    const std::string text = node->ToShortString();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// A node named as its own parent is dropped here without an error, and the result of
// GameNode::BecomeChildOf (false for a descendant as parent) is not returned to the script.
int BecomeChildOf(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    GameNode* parent = checkGameNode(L, 2);
    if (parent != self)
        GameNode::BecomeChildOf(self, parent);
    return 0;
}

// Relinks the node under its current parent through BecomeChildOf rather than reordering directly;
// a node without a parent is left as it is.
int BringToFront(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 1, "too many arguments");
    if (GameNode* parent = self->GetParent())
        GameNode::BecomeChildOf(self, parent);
    return 0;
}

// No argument check; once the animation tree is gone the weak pointer yields null and nothing
// happens.
int CancelAnimations(lua_State* L)
{
    GameNode* self = Self(L);
    if (auto tree = SceneServices::Get().animationTree.lock())
        tree->OnNodeRemoved(self);
    return 0;
}

// Only an omitted third argument defaults to recursive: node:child("a") passes true, while
// node:child("a", false) or an explicit nil passes false. A number name is turned into text, so
// child(3) looks for "3".
int Child(lua_State* L)
{
    GameNode* self = Self(L);
    const int count = lua_gettop(L);
    if (count > 3)
        luaL_argerror(L, 4, "too many arguments");
    if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER)
        luaL_typerror(L, 2, "string");
    const std::string name = lua_tostring(L, 2);
    const bool recursive = count < 3 || lua_toboolean(L, 3);
    PushNode(L, self->FindChild(name, recursive));
    return 1;
}

// Stores the second argument in the self table as "__doOften"; nil clears it, and the node's
// doOften flag, which keeps the update walk visiting it, follows whether a value was given.
int DoOften(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    lua_pushvalue(L, 2);
    lua_setfield(L, 1, "__doOften");
    self->SetDoOften(!lua_isnil(L, 2));
    return 0;
}

// Called protected with (self, ms): self.__doOften(self, ms) when it is a
// function or has a metatable (as a method call through the table would).
int RunDoOften(lua_State* L)
{
    // With (self, ms) at indexes 1 and 2 the field lands at index 3; a value that is neither a
    // function nor has a metatable is ignored.
    lua_getfield(L, 1, "__doOften");
    if (!lua_isfunction(L, -1) && !lua_getmetatable(L, -1))
        return 0;
    // A pushed metatable sits at index 4 and is dropped; moving the handler to index 1 makes the
    // call handler(self, ms), and its errors reach the protected call in CallDoOften.
    lua_settop(L, 3);
    lua_insert(L, 1);
    lua_call(L, 2, 0);
    return 0;
}

// Pushes RunDoOften, made once per interpreter and kept in the registry.
void PushRunDoOften(lua_State* L)
{
    // The address of this static is a key no other code can make; each interpreter has its own
    // registry, so each builds the function once, and both paths leave it on the top.
    static const char key = 0;
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1))
        return;
    lua_pop(L, 1);
    lua_pushcfunction(L, RunDoOften);
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

int IsVisible(lua_State* L)
{
    lua_pushboolean(L, Self(L)->IsVisible());
    return 1;
}

int MoveBehind(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    GameNode::MoveBehind(self, checkGameNode(L, 2));
    return 0;
}

int MoveInFrontOf(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    GameNode::MoveInFrontOf(self, checkGameNode(L, 2));
    return 0;
}

int Parent(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 1, "too many arguments");
    PushNode(L, self->GetParent());
    return 1;
}

// The parent's position in root space, found along its parent chain; 0 for a node without a
// parent. ParentY works the same way.
int ParentX(lua_State* L)
{
    GameNode* parent = Self(L)->GetParent();
    lua_pushnumber(L, parent ? parent->GetGlobalX() : 0.0f);
    return 1;
}

int ParentY(lua_State* L)
{
    GameNode* parent = Self(L)->GetParent();
    lua_pushnumber(L, parent ? parent->GetGlobalY() : 0.0f);
    return 1;
}

// Only marks the node obsolete; unlinking and releasing it wait for PurgeObsolete.
int RemoveFromParent(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 1, "too many arguments");
    self->SetObsolete(true);
    return 0;
}

int SetName(lua_State* L)
{
    // A missing argument raises an error, while a value that is neither a string nor a number is
    // ignored.
    GameNode* self = Self(L);
    luaL_checkany(L, 2);
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER)
        self->SetName(lua_tostring(L, 2));
    return 0;
}

// A flag argument: a boolean, or the text "flip" to invert; -1 for anything else.
int FlagArgument(lua_State* L, bool current)
{
    // lua_toboolean yields 0 or 1. Example: setVisible("flip") on a visible node returns 0 and
    // hides it; setVisible(1) returns -1 and the flag stays.
    luaL_checkany(L, 2);
    if (lua_type(L, 2) == LUA_TBOOLEAN)
        return lua_toboolean(L, 2);
    if (lua_type(L, 2) == LUA_TSTRING && std::string(lua_tostring(L, 2)) == "flip")
        return !current;
    return -1;
}

int SetSuspended(lua_State* L)
{
    GameNode* self = Self(L);
    const int flag = FlagArgument(L, self->IsSuspended());
    if (flag >= 0)
        self->SetSuspended(flag != 0);
    return 0;
}

int SetVisible(lua_State* L)
{
    GameNode* self = Self(L);
    const int flag = FlagArgument(L, self->IsVisible());
    if (flag >= 0)
        self->SetVisible(flag != 0);
    return 0;
}

int SetX(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    self->SetX(float(luaL_checknumber(L, 2)));
    return 0;
}

int SetY(lua_State* L)
{
    GameNode* self = Self(L);
    CheckArgCount(L, 2, "too many arguments");
    self->SetY(float(luaL_checknumber(L, 2)));
    return 0;
}

int Suspended(lua_State* L)
{
    lua_pushboolean(L, Self(L)->IsSuspended());
    return 1;
}

int X(lua_State* L)
{
    lua_pushnumber(L, Self(L)->GetX());
    return 1;
}

int Y(lua_State* L)
{
    lua_pushnumber(L, Self(L)->GetY());
    return 1;
}

int Name(lua_State* L)
{
    const std::string& name = Self(L)->GetName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int ResetNode(lua_State* L)
{
    Self(L)->Reset();
    return 0;
}

// The LuaVar is made from the node's own state, so a call from another interpreter is ignored;
// argument 2 is copied to the top for FromStack, and SetupFromLua ignores non-tables.
int SetNode(lua_State* L)
{
    GameNode* self = Self(L);
    std::shared_ptr<LuaState> state = self->GetLuaSelf().GetState();
    if (!state || state->GetInterpreter() != L)
        return 0;
    lua_pushvalue(L, 2);
    LuaVar table = LuaVar::FromStack(state, -1);
    self->SetupFromLua(table);
    return 0;
}

int Sibling(lua_State* L)
{
    PushNode(L, Self(L)->GetNextSibling());
    return 1;
}

// The base metatable's natives; "isVisible" and "visible" share one function.
const luaL_Reg kGameNodeMethods[] = {
    {"__tostring", NodeToString},
    {"becomeChildOf", BecomeChildOf},
    {"bringToFront", BringToFront},
    {"cancelAnimations", CancelAnimations},
    {"child", Child},
    {"doOften", DoOften},
    {"isVisible", IsVisible},
    {"moveBehind", MoveBehind},
    {"moveInFrontOf", MoveInFrontOf},
    {"parent", Parent},
    {"parentX", ParentX},
    {"parentY", ParentY},
    {"removeFromParent", RemoveFromParent},
    {"setName", SetName},
    {"setSuspended", SetSuspended},
    {"setVisible", SetVisible},
    {"setX", SetX},
    {"setY", SetY},
    {"suspended", Suspended},
    {"visible", IsVisible},
    {"x", X},
    {"y", Y},
    {"name", Name},
    {nullptr, nullptr},
};

// Methods every node's class table carries, stored after the class script's
// entries.
const luaL_Reg kBoundMethods[] = {
    {"reset", ResetNode},
    {"set", SetNode},
    {"sibling", Sibling},
    {nullptr, nullptr},
};

// Makes the metatable "ovx.GameNode" when the registry has none yet.
// Returns false when it cannot be used.
bool EnsureGameNodeClass(lua_State* L)
{
    // luaL_getmetatable pushes nil when the registry has no entry, so the metatable is built once
    // per interpreter.
    luaL_getmetatable(L, kGameNodeClass);
    const bool exists = lua_istable(L, -1);
    lua_pop(L, 1);
    if (exists)
        return true;
    // The natives go in first, then the script's class table is copied in, then kBoundMethods, so
    // for a shared name the later source wins.
    luaL_newmetatable(L, kGameNodeClass);
    const int mt = lua_gettop(L);
    SetClassIndex(L, mt);
    luaL_register(L, nullptr, kGameNodeMethods);
    // An empty error text means success; a script that fails to run or defines no class table is
    // logged and shown to the user.
    std::string error;
    if (RunClassScript(L, "script/GameNode.lua", error)) {
        if (!CopyScriptClassTable(L, "GameNode", mt))
            error = "script/GameNode.lua defines no ovx.GameNode";
    }
    if (!error.empty()) {
        // The natives stay usable; the failure is reported once, since the
        // metatable now exists.
        LogMessage("GameNode", error);
        ShowMessageBox(error, "GameNode");
    }
    luaL_register(L, nullptr, kBoundMethods);
    lua_pop(L, 1);
    return true;
}

} // namespace

GameNode* checkGameNode(lua_State* interpreter, int index)
{
    return LuaObject::CheckArg<GameNode>(interpreter, index, index);
}

void GameNode::BindSelf(GameNode* node, const std::shared_ptr<LuaState>& given)
{
    std::shared_ptr<LuaState> state = given;
    if (!state)
        state = node->m_Self.GetState();
    if (!state)
        state = SceneServices::Get().luaState.lock();
    lua_State* L = state ? state->GetInterpreter() : nullptr;
    if (!L)
        return;
    LuaStackGuard guard(state);
    // Eight free stack slots are needed before any push; "__cpp" holds the node's address, which
    // NodeToString reads back.
    if (!lua_checkstack(L, 8) || !EnsureGameNodeClass(L))
        return;
    lua_newtable(L);
    lua_pushlightuserdata(L, node->CppAddress());
    lua_setfield(L, -2, "__cpp");
    luaL_getmetatable(L, kGameNodeClass);
    lua_setmetatable(L, -2);
    node->m_Self = LuaVar::FromStack(state, -1);
}

// Needs a self table from BindSelf first; when setupMetatableForClass returns nonzero, the table
// keeps its old metatable.
void GameNode::BindLuaClass(const char* className, const char* shortName, const luaL_Reg* natives,
                            GameNode* object, const char* parentClassName, const char* classScript)
{
    LuaVar& self = object->m_Self;
    std::shared_ptr<LuaState> state = self.GetState();
    lua_State* L = state ? state->GetInterpreter() : nullptr;
    if (!L || !self.IsTable())
        return;
    LuaStackGuard guard(state);
    if (setupMetatableForClass(L, className, parentClassName, classScript, shortName, natives) != 0)
        return;
    self.Push();
    luaL_getmetatable(L, className);
    lua_setmetatable(L, -2);
}

// Runs the handler through RunDoOften in protected mode with RunDoOften, self and ms on the stack,
// so a script error is reported instead of unwinding through C++.
void GameNode::CallDoOften(int ms)
{
    lua_State* L = m_Self.Interpreter();
    if (!L || !lua_checkstack(L, 4))
        return;
    // Lua prints and reads numbers in the C form whatever the locale.
    Platform::CLocaleScope cLocale;
    const int top = lua_gettop(L);
    PushRunDoOften(L);
    m_Self.PushTo(L);
    lua_pushinteger(L, ms);
    int status = 0;
    {
        LuaDetail::DispatchScope scope(L);
        status = lua_pcall(L, 2, 0, 0);
    }
    // The error text is read before settop restores the stack, which drops it and whatever the
    // call left.
    if (status != 0)
        LuaDetail::ReportCallError(LuaDetail::ErrorText(L));
    lua_settop(L, top);
}

// "__cpp" is cleared first, while the table is still reachable through m_Self, so scripts that
// kept the table can no longer reach this node through it.
void GameNode::ClearSelf()
{
    if (m_Self.IsTable())
        m_Self["__cpp"].SetNil();
    m_Self.SetNil();
}

} // namespace Ov2
