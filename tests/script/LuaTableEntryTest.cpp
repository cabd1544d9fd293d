/*
 * Tests table entries, the handles that name one key of a table: writing through them, chained
 * indexing, metamethods, calls with the table as self and iteration. It also shows that reads on
 * non-tables, or on a closed interpreter, end in nil and a log entry rather than ending the
 * program. Most tests finish with an empty Lua stack.
 */
#include "tests/script/LuaTestSupport.h"

#include "engine/script/LuaWrapper.h"

#include <lua.hpp>

#include <map>

using namespace Ov2;

namespace {

// A native object whose Lua side is a table holding a pointer to it under "__cpp", plus the name
// "node", so it can be passed as a call argument.
class Node : public LuaObject {
public:
    explicit Node(const std::shared_ptr<LuaState>& state)
    {
        self = state->NewTable();
        self["__cpp"].SetCppObject(this);
        self["name"].SetCString("node");
    }
    LuaVar& GetLuaSelf() override { return self; }
    LuaVar self;
};

} // namespace

TEST_F(LuaTest, IndexingANilHandle)
{
    // Writing through an entry of a nil handle that has a state turns that handle into a table.
    LuaVar made(state);
    made["a"].SetFloat(1);
    EXPECT_TRUE(made.IsTable());
    EXPECT_EQ(made.Get("a").ToInt(), 1);

    LuaVar kept(state);
    // Reading a field does not do this, so the handle stays nil.
    EXPECT_TRUE(kept.Field("a").IsNil());
    EXPECT_TRUE(kept.IsNil());
}

TEST_F(LuaTest, WritingThroughEntries)
{
    LuaVar t = state->NewTable();
    t["b"].SetBool(true);
    t["f"].SetFloat(1.5);
    t["s"].SetCString("text");
    t.AtKey("u").SetUTF8String(UTF8String("\xC3\xA9"));
    t.AtIndex(1).SetString("first");
    t["copy"].SetFromEntry(t["s"]);
    t["gone"].SetCString("x");
    // Setting nil removes the key, so it reads back as nil.
    t["gone"].SetNil();
    EXPECT_TRUE(t.Field("b").ToBool());
    EXPECT_FLOAT_EQ(t.Field("f").ToFloat(), 1.5f);
    EXPECT_EQ(t.FieldKey("s").ToString(), "text");
    EXPECT_EQ(t.Field("u").ToString(), "\xC3\xA9");
    EXPECT_EQ(t.FieldAt(1).ToString(), "first");
    EXPECT_EQ(t.Field("copy").ToString(), "text");
    EXPECT_TRUE(t.Field("gone").IsNil());
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, NestedEntriesAndSubEntries)
{
    LuaVar t = state->NewTable();
    t["a"]["b"].SetFloat(2);  // operator[] stores the new table
    EXPECT_EQ(t.Get("a").Get("b").ToInt(), 2);
    // The table that SubEntry makes on a nil entry is never stored, so this write is lost.
    t["lost"].SubEntry("x").SetFloat(3);  // SubEntry does not
    EXPECT_TRUE(t.Field("lost").IsNil());
    t["a"].SubEntry("c").SetFloat(4);
    EXPECT_EQ(t.Get("a").Get("c").ToInt(), 4);
    // Tables as keys.
    LuaVar key = state->NewTable();
    // A table can serve as a key; the same table object finds the value again.
    t["a"].SubEntry(key).SetCString("by table");
    EXPECT_EQ(t["a"][key].ToString(), "by table");
    t["a"].SetNewTable();
    EXPECT_TRUE(t["a"].IsTable());
    EXPECT_EQ(t["a"].Length(), 0);
}

TEST_F(LuaTest, SetFromStackConsumesTheTop)
{
    lua_State* L = state->GetInterpreter();
    LuaVar t = state->NewTable();
    lua_pushinteger(L, 1);
    lua_pushstring(L, "top");
    // Moves the top value "top" into the entry and pops it, leaving the 1 below.
    t["k"].SetFromStack();
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(t.Field("k").ToString(), "top");
    lua_settop(L, 0);
}

TEST_F(LuaTest, MetamethodsTakePart)
{
    Run("log = {} proxy = setmetatable({}, {__index = function(_, k) return k .. '!' end,"
        " __newindex = function(_, k, v) log[k] = v end})");
    LuaTableEntry proxy = state->Global("proxy");
    // The read goes through "__index" and the write through "__newindex", so the proxy itself
    // stays empty.
    EXPECT_EQ(proxy["hi"].ToString(), "hi!");
    proxy["x"].SetFloat(5);
    EXPECT_EQ(Run("return log.x").ToInt(), 5);
    EXPECT_EQ(Run("return rawget(proxy, 'x')").IsNil(), true);
}

TEST_F(LuaTest, ReadingANonTableOutsideACallIsContained)
{
    // Outside any call from Lua there is no protected call to catch the
    // indexing error: it is logged and the read gives nil.
    LuaVar number = Run("return 5");
    // No protected call surrounds this read, so the index error is caught and logged, and the read
    // gives nil.
    EXPECT_TRUE(number.Get("x").IsNil());
    EXPECT_NE(Log().find("attempt to index"), std::string::npos);
    EXPECT_TRUE(number.Field("x").IsNil());
    number.Field("x").SetFloat(1);
    int i = 9;
    // The failed read leaves the output unchanged, just as converting a boolean leaves the
    // rectangle unchanged.
    EXPECT_FALSE(number.GetInt("x", i));
    EXPECT_EQ(i, 9);
    Rectangle_t<float> rect(1, 2, 3, 4);
    Run("return true").ToRectangle(rect);
    EXPECT_EQ(rect, Rectangle_t<float>(1, 2, 3, 4));
    // An "__index" that raises, and an "__eq" that raises.
    LuaVar raising = Run("return setmetatable({}, {__index = function() error('no field') end,"
                         " __eq = function() error('no eq') end})");
    EXPECT_TRUE(raising.Get("x").IsNil());
    // An "__eq" that raises makes the comparison false.
    EXPECT_FALSE(raising == Run("return setmetatable({}, getmetatable(...) or {})"));
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, EntryCalls)
{
    Node node(state);
    LuaVar t = Run("return {base = 10,"
                   " add = function(self, a, b) return self.base + a + (b or 0) end,"
                   " label = function(self, s, n) return s .. (n or '') end,"
                   " named = function(self, obj, x, y) return obj.name .. x .. y end,"
                   " plain = function(x) return x end,"
                   " many = function(self) return 1, 2 end,"
                   " fails = function(self) error('broken') end,"
                   " text = 'not callable'}");
    // CallMethod passes the table as self; with no other argument, self.base + nil raises, so the
    // call gives nil.
    EXPECT_EQ(t["add"].CallMethod().IsNil(), true);  // self.base + nil fails
    log.clear();
    // 10 + 1 + (nil or 0) gives 11; with 1.5 and 2.5 the sum is 14.
    EXPECT_EQ(t["add"].CallMethod(1).ToInt(), 11);
    EXPECT_DOUBLE_EQ(t["add"].CallMethod(1.5f, 2.5f).ToNumber(), 14.0);
    EXPECT_EQ(t["label"].CallMethod("a").ToString(), "a");
    EXPECT_EQ(t["label"].CallMethod(std::string("a"), 3).ToString(), "a3");
    // A native object arrives as its Lua self table, whose name "node" is joined with 1 and 2.
    EXPECT_EQ(t["named"].CallMethod(&node, 1, 2).ToString(), "node12");
    EXPECT_TRUE(t["plain"].Call(&node) == node.self);
    EXPECT_TRUE(t["plain"].Call(static_cast<Node*>(nullptr)).IsNil());
    // Two results come back folded into a table.
    EXPECT_TRUE(t["many"].CallMethod().IsTable());
    EXPECT_TRUE(log.empty()) << Log();

    // Not a function: nil, and nothing written.
    testing::internal::CaptureStdout();
    // A missing function gives nil without a log entry; a raising one gives nil with a log entry;
    // a string gives nil.
    EXPECT_TRUE(t["missing"].CallMethod().IsNil());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(t["fails"].CallMethod().IsNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(Log().find("Lua call failed: "), std::string::npos);
    EXPECT_TRUE(t["text"].CallMethod().IsNil());
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, Iteration)
{
    LuaVar t = Run("return {a = 1, b = 2, 10}");
    std::map<std::string, int> seen;
    for (LuaTableIterator it = t.Begin(); it != t.End(); ++it)
        seen[it.key.ToString()] = it.Value().ToInt();
    // Integer keys read as text, so key 1 appears as "1".
    EXPECT_EQ(seen, (std::map<std::string, int>{{"1", 10}, {"a", 1}, {"b", 2}}));

    // An empty table, a nil handle and a non-table each begin at the end.
    EXPECT_TRUE(state->NewTable().Begin() == t.End());
    EXPECT_TRUE(LuaVar(state).Begin() == t.End());
    EXPECT_TRUE(Run("return 5").Begin() == t.End());
    LuaTableIterator first = t.Begin();
    LuaTableIterator again = t.Begin();
    EXPECT_TRUE(first == again);
    ++again;
    EXPECT_FALSE(first == again);
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, IterationAfterTheCurrentKeyWasDroppedEndsSafely)
{
    LuaVar t = Run("local t = {} for i = 1, 4 do t['k' .. i] = i end return t");
    LuaTableIterator it = t.Begin();
    // Forbidden by the Lua rules: the current key goes and the table is
    // rebuilt, so the next step cannot find it.
    LuaTableEntry(t, it.key).SetNil();
    for (int i = 0; i < 100; ++i)
        t.AtKey("new" + std::to_string(i)).SetFloat(i);
    // The step fails with a logged error from 'next', and the iterator becomes the end instead of
    // the error escaping.
    ++it;
    EXPECT_TRUE(it == t.End());
    EXPECT_NE(Log().find("invalid key to 'next'"), std::string::npos) << Log();
}

TEST_F(LuaTest, EntriesOfAClosedStateAreNil)
{
    LuaVar t = Run("return {a = 1}");
    LuaTableEntry entry = state->Global("x");
    state->Close();
    // After Close an entry reads nil, writes and calls do nothing, iteration is empty, and a dump
    // reports no variable.
    EXPECT_TRUE(entry.IsNil());
    entry.SetFloat(1);
    EXPECT_TRUE(entry.CallMethod().IsNil());
    EXPECT_TRUE(t.Begin() == t.End());
    EXPECT_EQ(t.Dump(""), "<no variable>");
}
