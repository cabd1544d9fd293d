/*
 * Tests the value handle itself: strict and lenient conversions, type tests, copying and stack
 * transfer, and lookups with alternative keys. It also covers the readers for rectangles, colors,
 * quads and vertices, calls and their folded results, native object pointers, table merging,
 * dumping, and running code with a table as self. Conversions are checked against tables of cases,
 * so the rules for nil, non-numeric and out-of-range values can be seen side by side.
 */
#include "tests/script/LuaTestSupport.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"

#include <lua.hpp>

using namespace Ov2;

TEST_F(LuaTest, StrictConversions)
{
    struct Case {
        const char* code;
        bool toBool;
        double number;
        int integer;
        const char* text;
    };
    // Only nil and false are false. Numbers truncate toward zero, so -2.7 gives -2, and 1e300
    // saturates at 2147483647. Non-numeric strings and tables give 0, and tables give empty text.
    const Case cases[] = {
        {"return nil", false, 0, 0, ""},
        {"return false", false, 0, 0, ""},
        {"return 0", true, 0, 0, "0"},
        {"return -2.7", true, -2.7, -2, "-2.7"},
        {"return 2.9", true, 2.9, 2, "2.9"},
        {"return '7'", true, 7, 7, "7"},
        {"return 'abc'", true, 0, 0, "abc"},
        {"return {}", true, 0, 0, ""},
        {"return 1e300", true, 1e300, 2147483647, "1e+300"},
    };
    for (const Case& c : cases) {
        LuaVar v = Run(c.code);
        EXPECT_EQ(v.ToBool(), c.toBool) << c.code;
        EXPECT_DOUBLE_EQ(v.ToNumber(), c.number) << c.code;
        EXPECT_EQ(v.ToInt(), c.integer) << c.code;
        EXPECT_EQ(v.ToString(), c.text) << c.code;
    }
}

TEST_F(LuaTest, LenientConversions)
{
    struct Case {
        const char* code;
        bool flag;
        double number;
        const char* text;
    };
    // A number is true when non-zero, and its text has six decimals. A string is true only when it
    // is exactly "true", though a numeric string still yields its number. nil and tables give
    // false, 0 and empty text.
    const Case cases[] = {
        {"return 0", false, 0, "0.000000"},
        {"return 2", true, 2, "2.000000"},
        {"return 'true'", true, 0, "true"},
        {"return 'True'", false, 0, "True"},
        {"return '1'", false, 1, "1"},
        {"return '3.5'", false, 3.5, "3.5"},
        {"return true", true, 1, "true"},
        {"return false", false, 0, "false"},
        {"return nil", false, 0, ""},
        {"return {}", false, 0, ""},
    };
    for (const Case& c : cases) {
        LuaVar v = Run(c.code);
        EXPECT_EQ(v.ToBoolLenient(), c.flag) << c.code;
        EXPECT_DOUBLE_EQ(v.ToNumberLenient(), c.number) << c.code;
        EXPECT_EQ(std::string(v.ToUTF8StringLenient()), c.text) << c.code;
    }
}

TEST_F(LuaTest, TypeTests)
{
    LuaVar number = Run("return 1");
    LuaVar text = Run("return '1'");
    EXPECT_TRUE(number.IsNumber());
    EXPECT_FALSE(number.IsString());
    EXPECT_TRUE(text.IsString());
    EXPECT_FALSE(text.IsNumber());
    EXPECT_TRUE(Run("return print").IsCFunction());
    EXPECT_TRUE(Run("return function() end").IsFunction());
    EXPECT_FALSE(Run("return function() end").IsCFunction());
    // Length is the element count of a table and the byte count of a string.
    EXPECT_EQ(Run("return {1, 2, 3}").Length(), 3);
    EXPECT_EQ(Run("return 'abcd'").Length(), 4);
    EXPECT_EQ(Run("return {}").GetTypeName(), "table");
    // A default handle has no state, reports type -1, and still counts as nil.
    EXPECT_EQ(LuaVar().GetType(), -1);
    EXPECT_TRUE(LuaVar().IsNil());
    EXPECT_EQ(state->Global("null").Value().GetTypeName(), "light user data");
}

TEST_F(LuaTest, EnumsAndTexts)
{
    const char* const names[] = {"left", "center", "right", nullptr};
    EXPECT_EQ(Run("return 'center'").ToEnum(names), 1);
    // Names match case-sensitively, and a number is never taken as an index.
    EXPECT_EQ(Run("return 'Center'").ToEnum(names), -1);
    EXPECT_EQ(Run("return 1").ToEnum(names), -1);
    LuaVar t = Run("return {align = 'right', n = 2}");
    EXPECT_EQ(t.GetEnumField("align", names), 2);
    EXPECT_EQ(t.GetEnumField("n", names), -1);
    std::string out = "keep";
    // A failed read leaves the output string as it was.
    EXPECT_FALSE(Run("return 5").TryGetString(out));
    EXPECT_EQ(out, "keep");
    UTF8String utf;
    EXPECT_TRUE(Run("return 'h\xC3\xA9'").GetUTF8String(utf));
    EXPECT_EQ(std::string(utf), "h\xC3\xA9");
}

TEST_F(LuaTest, CopiesHoldTheirOwnReference)
{
    LuaVar first = Run("return {a = 1}");
    {
        LuaVar copy = first;
        EXPECT_TRUE(copy == first);
        // Clearing the copy releases only its own reference; the original still reads the table.
        copy.SetNil();
    }
    EXPECT_EQ(first.Get("a").ToInt(), 1);
    LuaVar assigned;
    assigned = first;
    EXPECT_EQ(assigned.GetState(), state);
    // Self-assignment keeps the reference intact.
    assigned = assigned;
    EXPECT_EQ(assigned.Get("a").ToInt(), 1);
    // A handle without a live state makes a live handle nil, keeping its state.
    assigned = LuaVar();
    EXPECT_TRUE(assigned.IsNil());
    EXPECT_EQ(assigned.GetState(), state);
}

TEST_F(LuaTest, FromStackRemovesTheValue)
{
    lua_State* L = state->GetInterpreter();
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    // Taking index -2 removes the 2, and the 3 slides down to the top.
    LuaVar middle = LuaVar::FromStack(state, -2);
    EXPECT_EQ(middle.ToInt(), 2);
    EXPECT_EQ(lua_gettop(L), 2);
    LuaVar top = LuaVar::FromStack(state, -1);
    EXPECT_EQ(top.ToInt(), 3);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

TEST_F(LuaTest, AlternativeKeys)
{
    LuaVar onlyLong = Run("return {height = 5, w = 2.9, s = 4, flag = true, name = 'n'}");
    LuaVar both = Run("return {h = 2, height = 5}");
    // "a|b" tries a first, then b, so the first key present wins; an empty alternative is skipped.
    EXPECT_EQ(onlyLong.Get("h|height").ToInt(), 5);
    EXPECT_EQ(both.Get("h|height").ToInt(), 2);
    EXPECT_EQ(both.Get("|height").ToInt(), 5);
    EXPECT_TRUE(both.Get("x|y").IsNil());

    int i = 0;
    // w = 2.9 read as an int truncates to 2.
    EXPECT_TRUE(onlyLong.GetInt("w|width", i));
    EXPECT_EQ(i, 2);
    float f = 0;
    EXPECT_TRUE(onlyLong.GetFloat("width|w", f));
    EXPECT_FLOAT_EQ(f, 2.9f);
    std::string s = "keep";
    EXPECT_FALSE(onlyLong.GetString("s", s));  // a number is not a string
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(onlyLong.GetString("name", s));
    bool b = false;
    EXPECT_TRUE(onlyLong.TryGetBoolField("flag", b));
    EXPECT_TRUE(b);
    // A number under "s" is not accepted as a boolean.
    EXPECT_FALSE(onlyLong.TryGetBoolField("s", b));
}

namespace {

struct Named {
    std::string name;
    void SetName(const std::string& n) { name = n; }
};

} // namespace

TEST_F(LuaTest, ApplyStringField)
{
    Named named;
    LuaVar t = Run("return {name = 'x', n = 1}");
    EXPECT_TRUE(t.ApplyStringField("name", &named, &Named::SetName));
    EXPECT_EQ(named.name, "x");
    // A non-string field is refused, and the setter is not called.
    EXPECT_FALSE(t.ApplyStringField("n", &named, &Named::SetName));
    EXPECT_EQ(named.name, "x");
}

TEST_F(LuaTest, Rectangles)
{
    struct Case {
        const char* code;
        Rectangle_t<float> expected;
    };
    // In the third and fourth cases a maximum places the far edge: x = maxx - w gives 100 - 10 =
    // 90 and 10 - 4 = 6, and y = maxy - h gives 50 - 10 = 40. Fields not given keep their -1, and
    // a non-numeric x is ignored.
    const Case cases[] = {
        {"return {1, 2, 30, 40}", {1, 2, 30, 40}},
        {"return {w = -10, minx = 5}", {15, -1, -10, -1}},
        {"return {x = 0, y = 0, w = 10, h = 10, maxx = 100, maxy = 50}", {90, 40, 10, 10}},
        {"return {width = 4, height = 6, minx = 1, maxx = 10}", {6, -1, 4, 6}},
        {"return {x = 'no'}", {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        Rectangle_t<float> rect(-1, -1, -1, -1);
        Run(c.code).ToRectangle(rect);
        EXPECT_EQ(rect, c.expected) << c.code;
    }
}

TEST_F(LuaTest, Colors)
{
    Color color(0.5f, 0.5f, 0.5f, 0.5f);
    // Only the named channels change; the others keep 0.5.
    Run("return {r = 1, g = 0}").ToColor(color);
    EXPECT_EQ(color, Color(0.5f, 1.0f, 0.0f, 0.5f));
    Run("return {0.25, 0.5, 0.75, 1}").ToColor(color);
    EXPECT_EQ(color, Color(0.25f, 0.5f, 0.75f, 1.0f));
    // A number is read as a packed ARGB value.
    Run("return 0xFF000000").ToColor(color);
    EXPECT_EQ(color.ToARGB(), 0xFF000000u);
    // A string that is not a color leaves the previous value.
    Run("return 'red'").ToColor(color);
    EXPECT_EQ(color.ToARGB(), 0xFF000000u);

    // A packed number keeps the low 32 bits of its integer part.
    const std::pair<const char*, uint32_t> packed[] = {
        {"return 2^40 + 0x80FF0000", 0x80FF0000u}, {"return -1", 0xFFFFFFFFu},
        {"return 0x80FF0000 + 0.9", 0x80FF0000u},  {"return 1e300", 0u},
        {"return 0/0", 0u},
    };
    // 2^40 + 0x80FF0000 loses the bits above 32, -1 wraps to all ones, the fraction .9 is cut off,
    // and 1e300 or NaN give 0.
    for (const auto& c : packed) {
        Run(c.first).ToColor(color);
        EXPECT_EQ(color.ToARGB(), c.second) << c.first;
    }

    // Written back, only the channels that differ from white appear.
    LuaVar table = Run("return {}");
    // Channels equal to white's are left out, so "a" and "r" are absent; reading the table back
    // gives the same color, with the missing channels coming out as 1.
    Color(1.0f, 1.0f, 0.0f, 0.5f).WriteToLua(table);
    EXPECT_TRUE(table.Get("a").IsNil());
    EXPECT_TRUE(table.Get("r").IsNil());
    Color read;
    table.ToColor(read);
    EXPECT_EQ(read, Color(1.0f, 1.0f, 0.0f, 0.5f));
}

TEST_F(LuaTest, QuadsAndVertices)
{
    // The rectangle first, then corner entries by key or position.
    const Quad quad = Run("return {x = 10, y = 20, w = 30, h = 40, {x = 1}, [3] = {5, 6, 0.5, 0.25, {a = 0}}, 7}")
                          .ToQuad();
    // Corner 0 starts at the rectangle's (10, 20) and takes x 1 from {x = 1}. Corner 1 keeps x 10
    // + 30 = 40, because its entry 7 is not a table. Key 3 fills corner 2 by position as x, y, u,
    // v and color. The bounds then span x 1 to 40 and y 6 to 60.
    EXPECT_FLOAT_EQ(quad[0].x, 1.0f);
    EXPECT_FLOAT_EQ(quad[0].y, 20.0f);
    EXPECT_FLOAT_EQ(quad[1].x, 40.0f);
    EXPECT_FLOAT_EQ(quad[2].x, 5.0f);
    EXPECT_FLOAT_EQ(quad[2].y, 6.0f);
    EXPECT_FLOAT_EQ(quad[2].u, 0.5f);
    EXPECT_FLOAT_EQ(quad[2].v, 0.25f);
    EXPECT_FLOAT_EQ(quad[2].color.GetAlpha(), 0.0f);
    EXPECT_EQ(quad.GetBoundingRect(), RectangleF(1, 6, 39, 54)); // the caches follow the corners

    VertexPoint point(3, 4);
    VertexPoint::ReadPositionFromLua(Run("return {y = 9, 'a', 8}"), point);
    EXPECT_FLOAT_EQ(point.x, 3.0f); // entry 1 is no number
    EXPECT_FLOAT_EQ(point.y, 9.0f); // the key wins over the entry
    // Reads color and u; with no x or y given, the position stays as it was.
    point.SetupFromLua(Run("return {color = 0x80FFFFFF, u = 2}"));
    EXPECT_EQ(point.color.ToARGB(), 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(point.u, 2.0f);
    EXPECT_FLOAT_EQ(point.x, 3.0f);
}

TEST_F(LuaTest, CallFoldsResults)
{
    lua_State* L = state->GetInterpreter();
    lua_pushinteger(L, 42);  // something below the call
    // Three results come back as a table, and the 42 pushed before the call must still be the only
    // stack value.
    LuaVar three = Run("return function(a, b) return a, b, a + b end").Call(1, 2.5);
    ASSERT_TRUE(three.IsTable());
    EXPECT_EQ(three.GetAt(1).ToInt(), 1);
    EXPECT_DOUBLE_EQ(three.GetAt(2).ToNumber(), 2.5);
    EXPECT_DOUBLE_EQ(three.GetAt(3).ToNumber(), 3.5);
    EXPECT_EQ(three.Length(), 3);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    // A function with no results gives nil.
    EXPECT_TRUE(Run("return function() end").Call().IsNil());
    EXPECT_EQ(Run("return function(s, t) return s .. t.k end").Call("a", Run("return {k = 'b'}")).ToString(),
              "ab");
    EXPECT_EQ(Run("return function(x) return x end").Call1(Run("return 9")).ToInt(), 9);
}

TEST_F(LuaTest, FailedCallIsLoggedAndSilent)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Run("return function() error('bad thing') end").Call().IsNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(Log().find("Lua call failed: "), std::string::npos);
    EXPECT_NE(Log().find("bad thing"), std::string::npos);
    // Calling a number fails and gives nil.
    EXPECT_TRUE(Run("return 5").Call().IsNil());
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, CppObjects)
{
    int object = 0;
    LuaVar self = state->NewTable();
    lua_pushlightuserdata(state->GetInterpreter(), &object);
    self["__cpp"].SetFromStack();
    void* out = nullptr;
    // "__cpp" holds a light userdata, which both GetCppObject and ToCppObject return.
    EXPECT_TRUE(self.GetCppObject(out));
    EXPECT_EQ(out, &object);
    EXPECT_EQ(self.ToCppObject(), &object);

    LuaVar full = Run("return newproxy()");
    lua_State* L = state->GetInterpreter();
    full.Push();
    void* block = lua_touserdata(L, -1);
    lua_pop(L, 1);
    out = nullptr;
    // GetCppObject does not accept a full userdata, but ToCppObject gives its memory block.
    EXPECT_FALSE(full.GetCppObject(out));
    EXPECT_EQ(full.ToCppObject(), block);
    EXPECT_EQ(Run("return 1").ToCppObject(), nullptr);
    // "__cpp" may come from the metatable.
    LuaVar viaIndex = state->NewTable();
    viaIndex.SetMetatable(Run("return {}"));
    viaIndex.GetMetatable()["__index"].Set(self);
    // The lookup follows "__index" to self and finds its pointer.
    EXPECT_EQ(viaIndex.ToCppObject(), &object);
    // Not a live LuaObject: the checked cast gives null.
    EXPECT_EQ(self.ToObject<LuaObject>(), nullptr);
}

TEST_F(LuaTest, MergeTables)
{
    LuaVar destination = Run("dst = {a = 1, n = 5, sub = {x = 1}} return dst");
    LuaVar source = Run("return {a = 2, b = 3, n = {y = 2}, sub = {x = 9, z = 3}}");
    // With false then true, the existing "a" is kept, "b" is added, nested tables merge key by
    // key, and a merged table replaces the number under "n".
    destination.Merge(source, false, true);
    EXPECT_EQ(destination.Get("a").ToInt(), 1);
    EXPECT_EQ(destination.Get("b").ToInt(), 3);
    EXPECT_EQ(Run("return dst.n.y").ToInt(), 2);  // a number replaced by a merged table
    EXPECT_EQ(Run("return dst.sub.x").ToInt(), 1);
    EXPECT_EQ(Run("return dst.sub.z").ToInt(), 3);
    // With true then false, source values overwrite, so "a" becomes 2.
    destination.Merge(source, true, false);
    EXPECT_EQ(destination.Get("a").ToInt(), 2);

    // A source that contains itself is merged once, not forever.
    LuaVar cyclic = Run("local t = {v = 1} t.self = t return t");
    LuaVar target = state->NewTable();
    // The self-reference is followed only once, so the merge ends.
    target.Merge(cyclic, true, true);
    EXPECT_EQ(target.Get("v").ToInt(), 1);
    EXPECT_EQ(target.Get("self").Get("v").ToInt(), 1);

    // Nesting beyond what native code walks is copied by reference.
    LuaVar deep = Run("local t = {v = 0} for i = 1, 100000 do t = {inner = t, v = i} end return t");
    LuaVar copy = state->NewTable();
    copy.Merge(deep, true, true);
    EXPECT_EQ(copy.Get("v").ToInt(), 100000);
    state->Global("copy").Set(copy);
    state->Global("deep").Set(deep);
    const char* const sameAfter = "local a, b = copy, deep for i = 1, %d do a, b = a.inner, b.inner end "
                                  "return rawequal(a, b)";
    // The copy is a separate table 50 levels down but the very same table at 100, so the walk
    // stops somewhere between the two.
    EXPECT_FALSE(Run(StringFormat(sameAfter, 50)).ToBool());
    EXPECT_TRUE(Run(StringFormat(sameAfter, 100)).ToBool());
}

TEST_F(LuaTest, DumpValues)
{
    // Keys are quoted, and nested tables are indented by one tab per level.
    EXPECT_EQ(Run("return {a = 1}").Dump(""), "{\n\t\"a\" = 1\n}");
    EXPECT_EQ(Run("return {a = {b = true}}").Dump(""), "{\n\t\"a\" = {\n\t\t\"b\" = true\n\t}\n}");
    EXPECT_EQ(Run("return 2.5").Dump(""), "2.5");
    EXPECT_EQ(Run("return print").Dump(""), "<C function>");
    EXPECT_EQ(Run("return function() end").Dump("").rfind("<Lua function> ", 0), 0u);
    EXPECT_EQ(Run("return coroutine.create(function() end)").Dump(""), "<thread>");
    // A table met again is written as "<table>" instead of being expanded.
    EXPECT_EQ(Run("local t = {} t.t = t return t").Dump(""), "{\n\t\"t\" = <table>\n}");
    // A table shared by several keys is written once, so sharing cannot
    // make the text grow without bound.
    EXPECT_EQ(Run("local s = {} return {s, s}").Dump(""), "{\n\t1 = {\n\t}\n\t2 = <table>\n}");
    // Without this, 64 levels of {t, t} would double the text at each level.
    EXPECT_LT(Run("local t = {} for i = 1, 64 do t = {t, t} end return t").Dump("").size(), 100000u);
}

TEST_F(LuaTest, RunAsMethod)
{
    LuaVar t = Run("return {x = 4}");
    // The code sees the table as self; "_this" is cleared afterwards whether the code succeeds,
    // fails to compile or raises.
    EXPECT_EQ(t.RunAsMethod("return self.x").ToInt(), 4);
    EXPECT_TRUE(state->Global("_this").IsNil());
    // Code that does not compile still leaves "_this" cleared.
    EXPECT_TRUE(t.RunAsMethod("return return").IsNil());
    EXPECT_TRUE(state->Global("_this").IsNil());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t.RunAsMethod("error('x')").IsNil());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(state->Global("_this").IsNil());
}
