/*
 * Runs native work against a Lua interpreter inside a protected call and pushes native values onto
 * the Lua stack. A thread-local stack records which interpreter is running a native job. Protect
 * runs a job directly when it is already inside a job of that same interpreter; otherwise
 * ProtectAlways wraps it in lua_cpcall under the C locale, logs the error text on failure and
 * returns false. CallFunction builds on ProtectAlways to call a script function and hand back its
 * results as one registry reference.
 */
#include "engine/script/LuaCall.h"

#include "engine/core/base/StringUtils.h"
#include "engine/platform/CLocale.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaProtect.h"
#include "engine/script/LuaVar.h"

#include <lua.hpp>

#include <vector>

namespace Ov2::LuaDetail {

namespace {

// Threads of Lua currently running a native function, innermost last.
thread_local std::vector<lua_State*> t_Dispatching;

// Carries the job and its data through lua_cpcall as a single light userdata.
struct ProtectedJob {
    void (*job)(lua_State*, void*);
    void* data;
};

int RunJob(lua_State* interpreter)
{
    auto* job = static_cast<ProtectedJob*>(lua_touserdata(interpreter, 1));
    // Drops the userdata argument so the job starts on an empty stack.
    lua_settop(interpreter, 0);
    t_Dispatching.push_back(interpreter);
    // Pops this entry when RunJob leaves the scope, so the interpreter that ran before it is
    // innermost again.
    struct Pop {
        ~Pop() { t_Dispatching.pop_back(); }
    } pop;
    job->job(interpreter, job->data);
    return 0;
}

} // namespace

DispatchScope::DispatchScope(lua_State* interpreter)
{
    t_Dispatching.push_back(interpreter);
}

DispatchScope::~DispatchScope()
{
    t_Dispatching.pop_back();
}

lua_State* CurrentDispatch()
{
    return t_Dispatching.empty() ? nullptr : t_Dispatching.back();
}

} // namespace Ov2::LuaDetail

namespace Ov2 {

// No interpreter runs a native function of its own while a shield is the
// innermost entry, so every step takes the protected path.
LuaErrorShield::LuaErrorShield()
{
    LuaDetail::t_Dispatching.push_back(nullptr);
}

LuaErrorShield::~LuaErrorShield()
{
    LuaDetail::t_Dispatching.pop_back();
}

} // namespace Ov2

namespace Ov2::LuaDetail {

bool SameInterpreter(lua_State* a, lua_State* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Coroutine threads of one Lua state share its registry, so equal registry pointers mean the
    // same interpreter.
    return lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}

bool Protect(lua_State* interpreter, void (*job)(lua_State*, void*), void* data)
{
    // Only an exact pointer match with the innermost entry counts. Since the job is then already
    // inside a protected call, its errors go to that call, and the stack top is restored
    // afterwards.
    if (!t_Dispatching.empty() && t_Dispatching.back() == interpreter) {
        const int top = lua_gettop(interpreter);
        job(interpreter, data);
        lua_settop(interpreter, top);
        return true;
    }
    return ProtectAlways(interpreter, job, data);
}

bool ProtectAlways(lua_State* interpreter, void (*job)(lua_State*, void*), void* data)
{
    // Lua prints and reads numbers with the C library, which follows the
    // locale; scripts and data always write them in the C form.
    Platform::CLocaleScope cLocale;
    ProtectedJob protectedJob{job, data};
    // lua_cpcall returns 0 on success; otherwise the error value is on top of the stack.
    if (lua_cpcall(interpreter, RunJob, &protectedJob) == 0)
        return true;
    const std::string message = ErrorText(interpreter);
    // Popped after reading, so the stack is as it was before the call.
    lua_pop(interpreter, 1);
    ReportCallError(message);
    return false;
}

std::string ErrorText(lua_State* interpreter)
{
    // Only strings and numbers give text; any other error value yields an empty message.
    if (lua_type(interpreter, -1) == LUA_TSTRING || lua_type(interpreter, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(interpreter, -1, &length);
        return std::string(text, length);
    }
    return std::string();
}

void ReportCallError(const std::string& message)
{
    LogMessage("", StringFormat("Lua call failed: %s", message.c_str()) + "\n");
}

void PushValue(lua_State* interpreter, std::nullptr_t)
{
    lua_pushnil(interpreter);
}

void PushValue(lua_State* interpreter, bool value)
{
    lua_pushboolean(interpreter, value ? 1 : 0);
}

void PushValue(lua_State* interpreter, int value)
{
    lua_pushinteger(interpreter, value);
}

void PushValue(lua_State* interpreter, unsigned value)
{
    // Pushed as a floating Lua number, so the value does not pass through lua_Integer's range.
    lua_pushnumber(interpreter, value);
}

void PushValue(lua_State* interpreter, float value)
{
    lua_pushnumber(interpreter, value);
}

void PushValue(lua_State* interpreter, double value)
{
    lua_pushnumber(interpreter, value);
}

void PushValue(lua_State* interpreter, const char* text)
{
    if (text)
        lua_pushstring(interpreter, text);
    else
        lua_pushnil(interpreter);
}

void PushValue(lua_State* interpreter, const std::string& text)
{
    // The text up to its first zero byte.
    lua_pushstring(interpreter, text.c_str());
}

void PushValue(lua_State* interpreter, const LuaVar& value)
{
    value.PushTo(interpreter);
}

void PushObject(lua_State* interpreter, LuaObject* object)
{
    if (object)
        object->GetLuaSelf().PushTo(interpreter);
    else
        lua_pushnil(interpreter);
}

void PushLightUserData(lua_State* interpreter, void* pointer)
{
    if (pointer)
        lua_pushlightuserdata(interpreter, pointer);
    else
        lua_pushnil(interpreter);
}

LuaVar TakeRef(const std::shared_ptr<LuaState>& state, int ref)
{
    return LuaVar(state, ref);
}

LuaVar CallFunction(const LuaVar& function, int argumentCount, void (*pushArguments)(lua_State*, const void*),
                    const void* data)
{
    lua_State* interpreter = function.Interpreter();
    // Without an interpreter the result is an empty value of the same state.
    if (!interpreter)
        return LuaVar(function.GetState());
    // Stays LUA_REFNIL when the call fails or returns nothing, which gives a nil value.
    int ref = LUA_REFNIL;
    ProtectAlways(interpreter, [&](lua_State* L) {
        const int base = lua_gettop(L);
        // Room for the function and all of its arguments.
        luaL_checkstack(L, argumentCount + 1, "too many arguments");
        function.PushTo(L);
        pushArguments(L, data);
        lua_call(L, argumentCount, LUA_MULTRET);
        // Results are counted from the top saved before the push; a function returning 1, 2, 3
        // gives 3, packed into the table {1, 2, 3}.
        const int results = lua_gettop(L) - base;
        if (results == 0)
            return;
        if (results > 1) {
            lua_createtable(L, results, 0);
            for (int i = 1; i <= results; ++i) {
                lua_pushvalue(L, base + i);
                lua_rawseti(L, -2, i);
            }
        }
        // luaL_ref pops the top value, the single result or the packed table, and anchors it in
        // the registry; the rest of the stack goes when the protected call ends.
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    return TakeRef(function.GetState(), ref);
}

} // namespace Ov2::LuaDetail
