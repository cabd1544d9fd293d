#include "engine/script/LuaStackGuard.h"

#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <exception>

namespace Ov2 {

LuaStackGuard::LuaStackGuard(std::shared_ptr<LuaState> state)
    : m_State(std::move(state)), m_Unwinding(std::uncaught_exceptions())
{
    m_Interpreter = m_State ? m_State->GetInterpreter() : nullptr;
    if (m_Interpreter)
        m_Top = lua_gettop(m_Interpreter);
}

LuaStackGuard::~LuaStackGuard()
{
    // A Lua error passing through keeps its message on the stack top until
    // the protected call that catches it has taken it.
    if (std::uncaught_exceptions() > m_Unwinding)
        return;
    if (m_Interpreter && m_State->GetInterpreter() == m_Interpreter)
        lua_settop(m_Interpreter, m_Top);
}

} // namespace Ov2
