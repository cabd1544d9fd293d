#pragma once

#include <memory>

struct lua_State;

namespace Ov2 {

class LuaState;

// Saves the Lua stack top and sets it back when it goes, so native code never
// leaves values on the stack. While a Lua error unwinds through it the stack
// is left alone: the protected call that catches the error resets it.
class LuaStackGuard {
public:
    explicit LuaStackGuard(std::shared_ptr<LuaState> state);
    ~LuaStackGuard();

    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

    // The guarded interpreter; null when the state has none.
    lua_State* Interpreter() const { return m_Interpreter; }
    int Top() const { return m_Top; }

private:
    std::shared_ptr<LuaState> m_State;
    lua_State* m_Interpreter = nullptr;
    int m_Top = 0;
    int m_Unwinding = 0;
};

} // namespace Ov2
