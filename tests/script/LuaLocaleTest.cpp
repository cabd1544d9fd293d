// Numbers cross between scripts and native code in the C form whatever
// locale the process has set.
#include "support/CommaLocale.h"

#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaVar.h"

using namespace Ov2;

// Runs under the fixture's comma-decimal locale, yet every number must convert with a dot in both
// directions.
TEST_F(CommaLocale, ScriptNumbersIgnoreTheProcessLocale)
{
    auto state = std::make_shared<LuaState>();
    EXPECT_EQ(state->DoString("return tostring(1.5)").ToString(), "1.5");
    EXPECT_DOUBLE_EQ(state->DoString("return tonumber('2.25')").ToNumber(), 2.25);
    EXPECT_EQ(state->DoString("return 0.5").ToString(), "0.5");
    // The length of a number is the length of its text "0.5", which is three characters.
    EXPECT_EQ(state->DoString("return 0.5").Length(), 3);
    EXPECT_DOUBLE_EQ(state->DoString("return '3.75'").ToNumber(), 3.75);
    EXPECT_DOUBLE_EQ(state->DoString("return '3.75'").ToNumberLenient(), 3.75);
    LuaVar t = state->NewTable();
    // A float written from native code reads back as "4.5".
    t["x"].SetFloat(4.5);
    EXPECT_EQ(t.Field("x").ToString(), "4.5");
    EXPECT_TRUE(state->DoString("return ('%.1f'):format(6.5) == '6.5'").ToBool());
}
