#pragma once
// Helpers of the native script classes of scene nodes.

#include <string>

struct lua_State;
struct luaL_Reg;

namespace Ov2 {

// Raises the Lua argument error with message at position count + 1 unless
// the call has exactly count arguments.
void CheckArgCount(lua_State* L, int count, const char* message);

// Loads and runs a class script file; false with the error text on failure.
bool RunClassScript(lua_State* L, const char* script, std::string& error);

// Makes the "__index" of the class metatable at index mt: the metatable's
// own entry for the key. A method found for a script object's self table is
// stored there too, so the object's later calls of it look in one table
// only; an entry the object sets itself replaces it and wins as before.
void SetClassIndex(lua_State* L, int mt);

// Copies every entry of the script class table ovx[shortName] into the table
// at index target; false when there is no such table.
bool CopyScriptClassTable(lua_State* L, const char* shortName, int target);

// Makes the class metatable className (registry) from its parent's entries,
// its class script's table ovx[shortName] and its native methods, and makes
// it the metatable of the script class table. 0 when the metatable exists or
// was made; 1 on failure, which leaves no metatable behind and is reported
// once per class.
int setupMetatableForClass(lua_State* L, const char* className, const char* parentClassName,
                           const char* classScript, const char* shortName, const luaL_Reg* natives);

} // namespace Ov2
