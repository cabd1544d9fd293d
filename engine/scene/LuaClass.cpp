/*
 * Builds and registers the Lua metatables of engine classes. setupMetatableForClass assembles a
 * new metatable from the parent's entries, the script's ovx[shortName] table and native functions,
 * and stores it in the registry under the class name only once complete. A failure is remembered
 * under a separate registry key so it is not retried. The __index closure looks keys up in the
 * metatable and caches functions it finds on object self tables, those whose "__cpp" is a light
 * userdata.
 */
#include "engine/scene/LuaClass.h"

#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"

#include <lauxlib.h>
#include <lua.h>

#include <set>
#include <string>

namespace Ov2 {

void CheckArgCount(lua_State* L, int count, const char* message)
{
    // The error names position count + 1, and luaL_argerror raises a Lua error, so it does not
    // return.
    if (lua_gettop(L) != count)
        luaL_argerror(L, count + 1, message);
}

bool RunClassScript(lua_State* L, const char* script, std::string& error)
{
    // Either failure leaves one error value on the stack, popped below.
    if (luaL_loadfile(L, script) == 0 && lua_pcall(L, 0, 0, 0) == 0)
        return true;
    const char* text = lua_tostring(L, -1);
    // lua_tostring gives null for a non-string error value, hence the fallback text.
    error = text ? text : "";
    if (error.empty())
        error = std::string("cannot run ") + script;
    lua_pop(L, 1);
    return false;
}

namespace {

// Pushes ovx[shortName]; nil when either is missing.
void PushScriptClassTable(lua_State* L, const char* shortName)
{
    lua_getglobal(L, "ovx");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, shortName);
        // Drops ovx from beneath the field so the stack grows by exactly one.
        lua_remove(L, -2);
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

// Copies the entries of the table at source into the table at target.
void CopyEntries(lua_State* L, int source, int target)
{
    lua_pushnil(L);
    while (lua_next(L, source) != 0) {
        // Stack key, value becomes key, key, value; rawset consumes the top pair and leaves the
        // key for lua_next. Source and target must be absolute indices because the stack grows
        // inside the loop.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, target);
    }
}

// The "__index" of class metatables, with (table, key) and the metatable as
// its upvalue.
int IndexThroughClass(lua_State* L)
{
    // Fixes the stack at (table, key) so index 3 is the looked-up value.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // Raw lookup in the metatable only; parent entries are found because they were copied in, not
    // chained.
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_isfunction(L, 3) && lua_type(L, 2) == LUA_TSTRING && lua_istable(L, 1)) {
        lua_pushliteral(L, "__cpp");
        lua_rawget(L, 1);
        const bool selfTable = lua_islightuserdata(L, -1);
        lua_pop(L, 1);
        if (selfTable) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 3);
            // Later lookups of that key on this object skip the closure; non-function values and
            // tables without a "__cpp" are not cached.
            lua_rawset(L, 1);
        }
    }
    // Returns index 3, the raw lookup result, which is nil when the key is absent.
    return 1;
}

// Remembers in the registry that a class could not be set up.
std::string FailedKey(const char* className)
{
    // A class named X gets the key "X (failed)".
    return std::string(className) + " (failed)";
}

} // namespace

void SetClassIndex(lua_State* L, int mt)
{
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, IndexThroughClass, 1);
    lua_setfield(L, mt, "__index");
}

bool CopyScriptClassTable(lua_State* L, const char* shortName, int target)
{
    PushScriptClassTable(L, shortName);
    const bool found = lua_istable(L, -1);
    // Passes the absolute index because CopyEntries pushes while it iterates.
    if (found)
        CopyEntries(L, lua_gettop(L), target);
    lua_pop(L, 1);
    return found;
}

int setupMetatableForClass(lua_State* L, const char* className, const char* parentClassName,
                           const char* classScript, const char* shortName, const luaL_Reg* natives)
{
    // Every return path restores the stack to this height.
    const int top = lua_gettop(L);
    luaL_getmetatable(L, className);
    const bool exists = lua_istable(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, FailedKey(className).c_str());
    const bool failedBefore = lua_toboolean(L, -1);
    lua_settop(L, top);
    if (exists)
        return 0;
    // A class script that makes an object of its own class while it runs
    // gets no class for that object.
    static std::set<std::string> settingUp;
    // Returns 1 both after an earlier failure and on re-entry while the same class is still being
    // set up.
    if (failedBefore || !settingUp.insert(className).second)
        return 1;
    struct Done
    {
        const char* name;
        // Erases the name on each return below, so a later call can try again.
        ~Done() { settingUp.erase(name); }
    } done{className};

    // Built apart and entered into the registry only when complete.
    lua_newtable(L);
    const int mt = lua_gettop(L);
    // Parent entries go in first, so script entries and natives overwrite them.
    if (parentClassName) {
        luaL_getmetatable(L, parentClassName);
        if (lua_istable(L, -1))
            CopyEntries(L, lua_gettop(L), mt);
        lua_pop(L, 1);
    }
    std::string error;
    if (classScript && !RunClassScript(L, classScript, error)) {
        LogMessage("setupMetatableForClass", error);
        ShowMessageBox(error, "setupMetatableForClass");
    } else {
        PushScriptClassTable(L, shortName);
        // Only without a class script is a missing ovx[shortName] created empty; if ovx is not a
        // table it stays pushed and the check below logs.
        if (lua_isnil(L, -1) && !classScript) {
            // A class without a script gets an empty class table.
            lua_pop(L, 1);
            lua_getglobal(L, "ovx");
            if (lua_istable(L, -1)) {
                lua_newtable(L);
                lua_pushvalue(L, -1);
                lua_setfield(L, -3, shortName);
                lua_remove(L, -2);
            }
        }
        if (!lua_istable(L, -1)) {
            error = std::string("no class table ovx.") + shortName;
            LogMessage("setupMetatableForClass", error);
        }
    }
    // A script error both logs and shows a message box, a missing class table only logs; both mark
    // the class failed.
    if (!error.empty()) {
        lua_pushboolean(L, 1);
        lua_setfield(L, LUA_REGISTRYINDEX, FailedKey(className).c_str());
        lua_settop(L, top);
        return 1;
    }
    const int script = lua_gettop(L);
    CopyEntries(L, script, mt);
    SetClassIndex(L, mt);
    if (natives) {
        lua_pushvalue(L, mt);
        // With a null name, luaL_register puts the natives into the table at the top, the
        // metatable copy.
        luaL_register(L, nullptr, natives);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, mt);
    // The class table itself gets the metatable, so lookups on it reach parent and native entries
    // through the same __index.
    lua_setmetatable(L, script);
    lua_pushvalue(L, mt);
    // Registered last; from now on the exists check returns 0 early.
    lua_setfield(L, LUA_REGISTRYINDEX, className);
    lua_settop(L, top);
    return 0;
}

} // namespace Ov2
