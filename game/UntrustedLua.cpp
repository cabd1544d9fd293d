#include "game/UntrustedLua.h"

#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <cstring>

using namespace Ov2;

namespace {

const char* const kBlockedNames[] = {"os",       "io",   "package",    "debug",  "require", "dofile",  "loadfile",
                                     "load",     "loadstring", "module", "getfenv", "setfenv",
                                     // a coroutine runs outside the instruction budget
                                     "coroutine", nullptr};

constexpr int kHookStep = 1000;
int g_InstructionsLeft = 0;

bool IsBlocked(lua_State* L, int keyIndex)
{
    if (lua_type(L, keyIndex) != LUA_TSTRING)
        return false;
    const char* key = lua_tostring(L, keyIndex);
    for (const char* const* name = kBlockedNames; *name; ++name)
        if (std::strcmp(key, *name) == 0)
            return true;
    return false;
}

// __index(env, key): upvalue 1 is the globals table.
int EnvironmentIndex(lua_State* L)
{
    if (IsBlocked(L, 2)) {
        lua_pushnil(L);
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "_G") == 0) {
        lua_pushvalue(L, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    return 1;
}

// __newindex(env, key, value): written to the globals unless protected.
int EnvironmentNewIndex(lua_State* L)
{
    if (IsBlocked(L, 2))
        return 0;
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "_G") == 0)
        return 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, lua_upvalueindex(1));
    return 0;
}

void CountHook(lua_State* L, lua_Debug*)
{
    g_InstructionsLeft -= kHookStep;
    if (g_InstructionsLeft <= 0)
        luaL_error(L, "instruction budget exceeded");
}

// Pushes a new restricted environment.
void PushEnvironment(lua_State* L)
{
    lua_newtable(L);                 // env
    lua_newtable(L);                 // env, meta
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushcclosure(L, &EnvironmentIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_pushcclosure(L, &EnvironmentNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);         // env
}

} // namespace

bool RunUntrustedLua(LuaState& state, const std::string& text, const char* chunkName)
{
    lua_State* L = state.GetInterpreter();
    if (!L || text.empty())
        return false;
    if (static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]) {
        LogPrintf("Refused a precompiled Lua chunk in %s\n", chunkName);
        return false;
    }
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkName) != 0) {
        LogPrintf("Lua error in %s: %s\n", chunkName, lua_tostring(L, -1));
        lua_settop(L, top);
        return false;
    }
    PushEnvironment(L);
    lua_setfenv(L, -2);

    lua_Hook previousHook = lua_gethook(L);
    const int previousMask = lua_gethookmask(L);
    const int previousCount = lua_gethookcount(L);
    const int previousBudget = g_InstructionsLeft;
    g_InstructionsLeft = kUntrustedLuaInstructionBudget;
    lua_sethook(L, &CountHook, LUA_MASKCOUNT, kHookStep);
    const int status = lua_pcall(L, 0, 0, 0);
    lua_sethook(L, previousHook, previousMask, previousCount);
    g_InstructionsLeft = previousBudget;

    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        LogPrintf("Lua error in %s: %s\n", chunkName, message ? message : "(no message)");
    }
    lua_settop(L, top);
    return status == 0;
}
