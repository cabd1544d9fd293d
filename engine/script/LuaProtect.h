#pragma once
// Internal to the Lua binding: running Lua API steps that may raise a Lua
// error without letting the error end the program.

#include <memory>
#include <string>
#include <type_traits>

struct lua_State;

namespace Ov2 {
class LuaState;
class LuaVar;
}

namespace Ov2::LuaDetail {

// Marks a native function called from Lua as running on that thread for as
// long as it lives.
class DispatchScope {
public:
    explicit DispatchScope(lua_State* interpreter);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// The thread of Lua whose native function runs innermost on this thread;
// null outside one.
lua_State* CurrentDispatch();

// Same interpreter (threads of one interpreter share the registry).
bool SameInterpreter(lua_State* a, lua_State* b);

// Runs job on the interpreter. Inside a native function that this thread of
// Lua called, the job runs directly and a Lua error fails that call; else it
// runs in a protected call, and an error is logged as a failed call and
// gives false. Values the job leaves on the stack are dropped. Every step
// that may raise a Lua error (a metamethod, and any allocation, which may run
// a script's "__gc") goes through here when native code runs it.
bool Protect(lua_State* interpreter, void (*job)(lua_State*, void*), void* data);

// The same, always in a protected call of its own: an error never leaves it.
bool ProtectAlways(lua_State* interpreter, void (*job)(lua_State*, void*), void* data);

template <class F>
bool Protect(lua_State* interpreter, F&& job)
{
    using Job = std::remove_reference_t<F>;
    return Protect(
        interpreter, [](lua_State* l, void* data) { (*static_cast<Job*>(data))(l); },
        const_cast<void*>(static_cast<const void*>(&job)));
}

template <class F>
bool ProtectAlways(lua_State* interpreter, F&& job)
{
    using Job = std::remove_reference_t<F>;
    return ProtectAlways(
        interpreter, [](lua_State* l, void* data) { (*static_cast<Job*>(data))(l); },
        const_cast<void*>(static_cast<const void*>(&job)));
}

// A reference in the registry to a value a job made, taken back as a handle.
LuaVar TakeRef(const std::shared_ptr<LuaState>& state, int ref);

// The error value on the stack top as text (string or number, else empty).
std::string ErrorText(lua_State* interpreter);

// Logs "Lua call failed: %s".
void ReportCallError(const std::string& message);

} // namespace Ov2::LuaDetail
