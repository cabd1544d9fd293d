/*
 * Checks how an input listener reads its three flags from a Lua table and writes them back. Setup
 * accepts several key spellings and lenient truth values, and notifies only on a real change to
 * inactive. Saving writes only the flags that differ from the defaults, which the save cases show
 * to be self and children active and not modal.
 */
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

// Counts deactivation notifications, so the tests can tell a real change from a repeated one.
struct Counting : iInputListener {
    void OnInputDeactivated() override { ++deactivated; }
    int deactivated = 0;
};

} // namespace

TEST(InputListenerLua, SetupReadsEitherSpellingAndNotifiesOnce)
{
    auto lua = std::make_shared<LuaState>();
    Counting l;
    l.SetupFromLua(lua->DoString("return { inputActive = false }"));
    // Same value under the lower-case key: the listener is already inactive, so the count stays at
    // 1.
    l.SetupFromLua(lua->DoString("return { inputactive = false }"));
    EXPECT_EQ(l.deactivated, 1);
    EXPECT_FALSE(l.IsSelfInputActive());
    EXPECT_FALSE(l.IsChildrenInputActive());

    // A number 1 for modal counts as true.
    l.SetupFromLua(lua->DoString("return { inputactive = true, childrenInputActive = false, modal = 1 }"));
    EXPECT_TRUE(l.IsSelfInputActive());
    EXPECT_FALSE(l.IsChildrenInputActive());
    EXPECT_TRUE(l.IsModal());

    l.SetupFromLua(lua->DoString("return { selfinputactive = 'false' }")); // lenient: not "true"
    EXPECT_FALSE(l.IsSelfInputActive());
    EXPECT_EQ(l.deactivated, 2);
    // A non-table value changes nothing and sends no notification.
    l.SetupFromLua(lua->DoString("return 5")); // not a table: nothing
    EXPECT_EQ(l.deactivated, 2);
}

TEST(InputListenerLua, SaveWritesOnlyWhatDiffersFromTheDefaults)
{
    auto lua = std::make_shared<LuaState>();
    struct Case {
        bool self, children, modal;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, false, ""},
        {false, false, false, "inputActive=false;"},
        {false, true, false, "selfInputActive=false;"},
        {true, false, true, "childrenInputActive=false;modal=true;"},
    };
    for (const Case& c : cases) {
        iInputListener l;
        l.SetSelfInputActive(c.self);
        l.SetChildrenInputActive(c.children);
        l.SetModal(c.modal);
        LuaVar table = lua->NewTable();
        l.SaveToLua(table);
        lua->Global("saved").Set(table);
        // The keys are sorted so that the expected text does not depend on table traversal order.
        const std::string text = lua->DoString(R"(
            local keys = {}
            for k in pairs(saved) do keys[#keys + 1] = k end
            table.sort(keys)
            local out = ""
            for _, k in ipairs(keys) do out = out .. k .. "=" .. tostring(saved[k]) .. ";" end
            return out)").ToString();
        EXPECT_EQ(text, c.expected);
    }
}
