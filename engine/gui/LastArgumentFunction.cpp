/*
 * Wraps a C++ callable as a Lua function stored in a table entry. The callable lives in a Lua
 * userdata whose metatable __gc runs its destructor, and that userdata is the closure's only
 * upvalue, so Lua's collector decides how long it lives. Each call locks the weakly held state,
 * passes the last argument or nil, and returns nothing to Lua.
 */
#include "engine/gui/LastArgumentFunction.h"

#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"

#include <lua.hpp>

#include <new>

namespace Ov2 {

namespace {

struct LastArgumentHolder
{
    std::weak_ptr<LuaState> state;
    LastArgumentCallable callable;
};

int CallWithLastArgument(lua_State* interpreter)
{
    auto* holder = static_cast<LastArgumentHolder*>(lua_touserdata(interpreter, lua_upvalueindex(1)));
    // When the state is gone, the call does nothing.
    const std::shared_ptr<LuaState> state = holder ? holder->state.lock() : nullptr;
    if (!state)
        return 0;
    const int top = lua_gettop(interpreter);
    const LuaVar last = top > 0 ? LuaVar::FromStack(state, top) : LuaVar(state);
    // A copy: the call may replace the function that is running.
    const LastArgumentCallable callable = holder->callable;
    callable(last);
    return 0;
}

// The memory belongs to Lua, which frees it; only the destructor runs here, pairing the placement
// new below.
int DestroyHolder(lua_State* interpreter)
{
    if (auto* holder = static_cast<LastArgumentHolder*>(lua_touserdata(interpreter, 1)))
        holder->~LastArgumentHolder();
    return 0;
}

} // namespace

void SetLastArgumentFunction(const LuaTableEntry& where, LastArgumentCallable callable)
{
    const LuaVar& table = where.Table();
    lua_State* interpreter = table.Interpreter();
    // Without an interpreter nothing is stored and the callable is dropped.
    if (!interpreter)
        return;
    // Stack order: the userdata, then its metatable with __gc. Setting the metatable pops the
    // table, and the closure takes the userdata as upvalue 1, leaving only the function for
    // SetFromStack.
    void* memory = lua_newuserdata(interpreter, sizeof(LastArgumentHolder));
    new (memory) LastArgumentHolder{table.GetState(), std::move(callable)};
    lua_createtable(interpreter, 0, 1);
    lua_pushcfunction(interpreter, &DestroyHolder);
    lua_setfield(interpreter, -2, "__gc");
    lua_setmetatable(interpreter, -2);
    lua_pushcclosure(interpreter, &CallWithLastArgument, 1);
    where.SetFromStack();
}

} // namespace Ov2
