#pragma once
// Pushing native values onto a Lua stack and the protected calls of
// LuaVar and LuaTableEntry. Included by LuaVar.h.

#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"

#include <cstddef>
#include <string>
#include <type_traits>

struct lua_State;

namespace Ov2 {

class LuaVar;

namespace LuaDetail {

void PushValue(lua_State* interpreter, std::nullptr_t);
void PushValue(lua_State* interpreter, bool value);
void PushValue(lua_State* interpreter, int value);
void PushValue(lua_State* interpreter, unsigned value);
void PushValue(lua_State* interpreter, float value);
void PushValue(lua_State* interpreter, double value);
void PushValue(lua_State* interpreter, const char* text);
void PushValue(lua_State* interpreter, const std::string& text);
void PushValue(lua_State* interpreter, const LuaVar& value);
// An object's self table, or nil for null or a self table of another interpreter.
void PushObject(lua_State* interpreter, LuaObject* object);
void PushLightUserData(lua_State* interpreter, void* pointer);

// Objects with a self table are pushed as that table; other pointers as a
// light userdata (nil for null).
template <class T>
void PushValue(lua_State* interpreter, T* pointer)
{
    if constexpr (std::is_base_of_v<LuaObject, T>)
        PushObject(interpreter, pointer ? static_cast<LuaObject*>(const_cast<std::remove_cv_t<T>*>(pointer)) : nullptr);
    else
        PushLightUserData(interpreter, const_cast<void*>(static_cast<const void*>(pointer)));
}

template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
void PushValue(lua_State* interpreter, T value)
{
    PushValue(interpreter, static_cast<int>(value));
}

// Calls the function with the arguments that pushArguments pushes, in a
// protected call. An error is logged as "Lua call failed: %s" and gives nil;
// several results are folded into an array table.
LuaVar CallFunction(const LuaVar& function, int argumentCount, void (*pushArguments)(lua_State*, const void*),
                    const void* data);

} // namespace LuaDetail

template <class... Args>
LuaVar LuaVar::Call(const Args&... args) const
{
    auto push = [&](lua_State* interpreter) {
        (void)interpreter;  // unused without arguments
        (LuaDetail::PushValue(interpreter, args), ...);
    };
    using Push = decltype(push);
    return LuaDetail::CallFunction(
        *this, static_cast<int>(sizeof...(Args)),
        [](lua_State* interpreter, const void* data) { (*static_cast<const Push*>(data))(interpreter); }, &push);
}

template <class... Args>
LuaVar LuaTableEntry::Call(const Args&... args) const
{
    LuaVar function = Value();
    if (!function.IsFunction() && function.GetMetatable().IsNil())
        return LuaVar(function.GetState());
    return function.Call(args...);
}

template <class... Args>
LuaVar LuaTableEntry::CallMethod(const Args&... args) const
{
    LuaVar function = Value();
    if (!function.IsFunction() && function.GetMetatable().IsNil())
        return LuaVar(function.GetState());
    return function.Call(m_Table, args...);
}

} // namespace Ov2
