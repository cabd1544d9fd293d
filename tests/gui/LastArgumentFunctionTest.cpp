/*
 * Installs a C++ callback as the Lua global f and checks that it gets only the last argument of
 * each call, in plain and method calls alike, with nil when there are none, and that the call
 * returns nothing to Lua.
 */
#include "engine/gui/LastArgumentFunction.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Ov2;

TEST(LastArgumentFunctionTest, PlainAndMethodCallsHandOverTheLastArgument)
{
    auto state = std::make_shared<LuaState>();
    std::vector<std::string> seen;
    SetLastArgumentFunction(state->Global("f"), [&seen](const LuaVar& last) {
        seen.push_back(last.IsNil() ? "nil" : last.IsTable() ? "table" : last.ToString());
    });
    state->DoString("f('a'); t = {f = f}; t:f('b'); f(); f({class = 'X'}); f(1, 2, 'c')");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "nil", "table", "c"}));
    // Nothing comes back to Lua.
    EXPECT_TRUE(state->DoString("return select('#', f('x'))").ToInt() == 0);
}
