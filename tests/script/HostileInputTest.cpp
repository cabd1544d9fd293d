// Scripts and property texts that try to break the binding: every one is
// contained, the program goes on and the Lua stack is left as it was.

#include "tests/script/LuaTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include "engine/core/base/Settings.h"
#include "engine/core/base/StringUtils.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/PropertyStore.h"

#include <lua.hpp>

using namespace Ov2;

namespace {

// Joins count copies of text with a single allocation; for example, "<Node>" (6 bytes) times
// 200000 reserves 1,200,000 bytes up front instead of growing the string repeatedly.
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Scripts that fail when run, each with a text its failure report holds.
struct FailingScript
{
    // Lua source run either as a chunk or as the body of a function.
    const char* code;
    // Substring searched for in the log after the failure. Errors whose value is not a plain
    // string are expected only to carry the generic "LuaState error:" prefix.
    const char* reported;
};

// Covers string and non-string error values, a raising __tostring, recursion deep enough to
// overflow the Lua or C stack, removed standard globals and a yield outside any coroutine.
const FailingScript kFailingScripts[] = {
    {"error('plain')", "plain"},
    {"error({})", "LuaState error:"},
    {"error(nil)", "LuaState error:"},
    {"error(setmetatable({}, {__tostring = function() error('in tostring') end}))", "LuaState error:"},
    {"local function f() return 1 + f() end return f()", "stack overflow"},
    {"local function f() coroutine.wrap(f)() end f()", "C stack overflow"},
    {"local t = setmetatable({}, {__index = function(t, k) return t[k] end}) return t.x", "stack overflow"},
    {"return ('x'):rep(-1) .. nil", "concatenate"},
    {"debug = nil error('no debug')", "no debug"},
    {"tostring = nil print(1)", "LuaState error:"},
    {"coroutine.yield(1)", "yield"},
};

// Values that are not what native readers expect, and tables whose
// metamethods raise at every step.
const char* const kHostileValues[] = {
    "return nil",
    "return 5",
    "return 'text'",
    "return true",
    "return print",
    "return null",
    "return newproxy(true)",
    "return coroutine.create(function() end)",
    "return setmetatable({}, {__index = function() error('index') end,"
    " __newindex = function() error('newindex') end, __eq = function() error('eq') end,"
    " __len = function() error('len') end, __call = function() error('call') end})",
    "local p = newproxy(true) getmetatable(p).__index = function() error('ud index') end return p",
    "return setmetatable({}, {__index = function(t, k) return t[k] end})",
    "local t = {} for i = 1, 100000 do t = {t, x = i} end return t",
    "local t = {} t[1] = t t.self = t return t",
};

} // namespace

// Each script runs as a whole chunk; a failure must come back as nil, be logged, leave the stack
// empty and leave the state usable.
TEST_F(LuaTest, ChunksThatFailAreReportedAndYieldNil)
{
    for (const FailingScript& script : kFailingScripts)
    {
        // Cleared for each script so the search below cannot match a report left by an earlier
        // one.
        log.clear();
        EXPECT_TRUE(Run(script.code).IsNil()) << script.code;
        EXPECT_NE(Log().find(script.reported), std::string::npos) << script.code << "\n" << Log();
        // A top of zero shows neither the error value nor any traceback handler was left on the
        // stack.
        EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0) << script.code;
        // The state still works.
        EXPECT_EQ(Run("return 1 + 1").ToInt(), 2) << script.code;
    }
}

// The script is wrapped as a function body so it fails when called, not when the defining chunk
// loads. Every call form must then return nil.
TEST_F(LuaTest, CallbacksThatFailGiveNilInEveryCallPosition)
{
    for (const FailingScript& script : kFailingScripts)
    {
        const std::string body = std::string("function(...) ") + script.code + " end";
        LuaVar object = Run("return { f = " + body + " }");
        LuaVar function = object.Get("f");
        EXPECT_TRUE(function.Call().IsNil()) << script.code;
        // Mixed argument types, including the table itself, check that pushing arguments before a
        // failing call leaves nothing behind.
        EXPECT_TRUE(function.Call(1, 2.5f, "three", object).IsNil()) << script.code;
        EXPECT_TRUE(object.Field("f").CallMethod().IsNil()) << script.code;
        EXPECT_TRUE(object.Field("f").CallMethod(1.0f, 2.0f).IsNil()) << script.code;
        EXPECT_TRUE(object.Field("f").Call(std::string("x"), 3).IsNil()) << script.code;
        EXPECT_TRUE(object.RunAsMethod(script.code).IsNil()) << script.code;
        // RunAsMethod must not leave _this set once the script inside it has failed.
        EXPECT_TRUE(Run("return _this").IsNil()) << script.code;

        // Called back from inside a bound function, the failure stays there.
        state->Global("callBack").SetFunction(std::function<LuaVar(const LuaVar&)>(
            [](const LuaVar& callback) { return callback.Call(); }));
        // The bound lambda calls the Lua function back; the failure is turned into nil inside that
        // inner call. The outer chunk therefore runs to the end and returns true.
        EXPECT_EQ(Run("local f = " + body + " local r = callBack(f) return r == nil").ToBool(), true)
            << script.code;
        EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0) << script.code;
    }
}

// Each hostile value goes through every reader and writer. Results are ignored; only the balanced
// stack and a working state afterwards are checked.
TEST_F(LuaTest, NativeReadersTakeAnyValue)
{
    // Null-terminated list of names, as GetEnumField takes it.
    const char* const names[] = {"a", "b", nullptr};
    for (const char* code : kHostileValues)
    {
        LuaVar value = Run(code);
        LuaVar table = state->NewTable();
        // Given values before the call, so a reader that gives up leaves defined contents.
        Rectangle_t<float> rect(1, 2, 3, 4);
        Color color;
        std::string text;
        int number = 0;
        float real = 0;
        bool flag = false;

        value.Get("x|y");
        value.GetAt(1);
        value.GetString("x", text);
        value.GetInt("x", number);
        value.GetFloat("w|width", real);
        value.TryGetBoolField("x", flag);
        value.GetEnumField("x", names);
        value.ToRectangle(rect);
        value.ToColor(color);
        value.ToCppObject();
        value.ToString();
        value.ToNumberLenient();
        value.ToUTF8StringLenient();
        value.Length();
        value.Dump("");
        value.Traceback();
        value.Call();
        value.Field("f").CallMethod(1);
        value.Field("x").Set(table);
        value.Field("x")["y"].SetBool(true);
        value.Field("x").SubEntry("y").IsNil();
        // Iterating a value that is not a table, or one whose lookups raise, must end without
        // running past End.
        for (LuaTableIterator it = value.Begin(); it != value.End(); ++it)
            it.value.Dump("\t");
        // Merges in both directions with different flag combinations, so both the source and the
        // target are sometimes hostile.
        table.Merge(value, true, true);
        value.Merge(table, false, true);
        table.Merge(value, false, false);
        (void)(value == table);
        EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0) << code;
        EXPECT_EQ(Run("return 1 + 1").ToInt(), 2) << code;
    }
}

// takeAll declares int, float, string and LuaVar parameters. Hostile values put where a number or
// string is expected must fail only that one call.
TEST_F(LuaTest, BoundFunctionsTakeAnyArguments)
{
    state->Global("takeAll").SetFunction(std::function<int(int, float, const std::string&, const LuaVar&)>(
        [](int i, float f, const std::string& s, const LuaVar& v) {
            if (v.IsTable())
                v.Get("x"); // may raise through "__index": that call fails
            return i + static_cast<int>(f) + static_cast<int>(s.size());
        }));
    for (const char* code : kHostileValues)
    {
        const std::string value = std::string("(function() ") + code + " end)()";
        // Three calls: one argument, four arguments, and one table holding the value.
        Run("local v = " + value + " takeAll(v) takeAll(v, v, v, v) takeAll({v, v, v, v})");
        EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0) << code;
        // 1 + static_cast<int>(2.0f) + size of "abc" (3) gives 6, so argument conversion still
        // works after the hostile calls.
        EXPECT_EQ(Run("return takeAll(1, 2, 'abc', nil)").ToInt(), 6) << code;
    }
}

// Every text must be rejected by both LoadText and CanParseText. A store that already holds "kept"
// must come out with exactly that one child.
TEST(PropertyStore, MalformedTextsDoNotParseAndLeaveTheStoreAlone)
{
    // 200000 open tags, about 1.2 MB, so a parser that recursed once per element would need that
    // depth.
    const std::string deep = Repeat("<Node>", 200000);
    const std::string texts[] = {
        "",
        "   ",
        "<!-- only a comment -->",
        "<?xml version=\"1.0\"?>",
        "<?xml ",
        "<root><?xml ",
        "<root>&#x",
        "<!DOCTYPE ",
        "<root><![CDATA[",
        "<root>",
        "<root><a></b></root>",
        "<root><a b=\"1></root>",
        "<root><a b=1\"></a></root>",
        "<root><a b c/></root>",
        std::string("<root>\0<a/></root>", 18),
        "\xff\xfe<\x00r\x00",
        "<root>" + deep,
        Repeat("</Node>", 200000) + "<root>" + deep + Repeat("</Node>", 200000) + "</root>",
        // Cut inside a multi-byte character or an entity: the parser must
        // stay inside the text.
        "<root>\xc2",
        "<root>\xe0",
        "<root>\xf0",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>\xf0",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root a=\"\xe0",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><String id=\"s\">\xc2",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>&am",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>&#x4",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><\xf0",
        "\xef\xbb\xbf<root>\xf0",
    };
    // substr(0, 80) keeps failure messages short, since the deep texts are over a megabyte.
    for (const std::string& text : texts)
    {
        PropertyStore store;
        store.AddValue(PropertyValue::FromInt("kept", 1, false));
        EXPECT_FALSE(PropertyStore::LoadText(store, text)) << text.substr(0, 80);
        EXPECT_FALSE(PropertyStore::CanParseText(text)) << text.substr(0, 80);
        ASSERT_EQ(store.GetChildren().Size(), 1) << text.substr(0, 80);
        EXPECT_EQ(store.GetValue("kept")->GetInt(), 1);
    }
}

// Text that parses but holds contents of the wrong type for its element: readers must fall back to
// 0, empty or null.
TEST(PropertyStore, WellFormedTextsOfTheWrongShapeReadAsEmptyOrZero)
{
    PropertyStore store;
    ASSERT_TRUE(PropertyStore::LoadText(store, "<root>"
                                               "<Integer id='i'>twelve</Integer>"
                                               "<Float id='f'>1e999999</Float>"
                                               "<Integer id='big'>99999999999999999999</Integer>"
                                               "<Boolean id='b'><Node/></Boolean>"
                                               "<Vector id='v' value='x'>text<Integer/><!-- c --></Vector>"
                                               "<Node id='n'><Vector/><Vector/><String/></Node>"
                                               "<String id='s' value='attr'/>"
                                               "</root>"));
    // "twelve" is not a number, so the value reads as 0.
    EXPECT_EQ(store.GetValue("i")->GetInt(), 0);
    // Out-of-range float and integer texts: only that reading returns is checked, not the value it
    // gives.
    store.GetValue("f")->GetFloat();
    store.GetValue("big")->GetInt();
    EXPECT_EQ(store.GetValue("b")->GetString(), "");
    // The text and the comment inside the Vector are not counted; only the Integer element is.
    EXPECT_EQ(store.GetVector("v")->GetCount(), 1);
    EXPECT_EQ(store.GetNode("n")->GetChildren().Size(), 1); // three children without an id
    // With no element text, the value attribute supplies the string.
    EXPECT_EQ(store.GetString("s"), "attr");
    // Lookups of what is absent or of another kind.
    EXPECT_EQ(store.GetString("n"), "");
    EXPECT_EQ(store.GetString("missing"), "");
    // Asking for a bool from a Vector gives false, not its contents.
    EXPECT_FALSE(store.GetBool("v"));
    EXPECT_EQ(store.GetNode("i"), nullptr);
    // Entry 0 of the Vector is an Integer, so asking for it as a node yields null.
    EXPECT_EQ(store.GetVector("v")->GetNode(0), nullptr);
}

// Texts of any bytes saved as setting names and values and as property
// values: the settings read back exactly, the property files (which declare
// UTF-8) with each stray byte replaced.
TEST(SavedTexts, AnyBytesReadBack)
{
    // Texts of bytes that are not valid UTF-8, plus texts with characters special to settings
    // files or XML.
    const std::string texts[] = {
        "Jos\xe9",
        "#not a comment",
        "#",
        "=\\=\\",
        "two\nlines\r\n",
        std::string("nul\0byte", 8),
        "\x80\xbf lone continuations",
        "\xc0\xaf overlong",
        "\xed\xa0\x80 surrogate",
        "\xf4\x90\x80\x80 beyond",
        "cut \xf0\x9f\x8e",
        "<root>&amp;</root>",
    };
    const std::string key = "Vellumark/Games/HostileTexts";
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(testing::PrintToString(text));
        // The text is used as both the setting name and, with a "string:" prefix, its value.
        ASSERT_TRUE(WriteSettingsValues(key, {{text, "string:" + text}}));
        bool found = false;
        // Scans every entry under the key, because earlier iterations leave their own entries
        // there.
        for (const auto& entry : ReadSettingsValues(kSettingsUser, key))
            found = found || (entry.first == text && entry.second == "string:" + text);
        EXPECT_TRUE(found);

        PropertyStore store;
        store.AddNode("n", "Node")->AddValue(PropertyValue::FromString("attribute", text, true));
        store.AddValue(PropertyValue::FromString("element", text, false));
        PropertyStore reread;
        // Round trip through ToXml and LoadText, once under the name "attribute" and once under
        // "element".
        ASSERT_TRUE(PropertyStore::LoadText(reread, store.ToXml()));
        // Expected back as ToValidUTF8 of the text rather than the text itself, since the saved
        // file declares UTF-8.
        EXPECT_EQ(reread.GetNode("n")->GetString("attribute"), ToValidUTF8(text));
        EXPECT_EQ(reread.GetString("element"), ToValidUTF8(text));
    }
}

TEST_F(LuaTest, GlobalsWithRaisingMetamethodsAreContained)
{
    // Defined before _G gets its metatable, so the later lookup finds it directly without calling
    // __index.
    Run("function handler(self) return 'handled' end");
    // Afterwards, reading any absent global, writing any new global or looking up a string method
    // raises.
    Run("setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end,"
        " __newindex = function(t, k) error('read-only ' .. k) end})"
        " getmetatable('').__index = function() error('no string methods') end");
    LuaVar text = Run("return 'abc'");
    // The lookup goes through the string metatable's raising __index and is contained as nil.
    EXPECT_TRUE(text.Get("len").IsNil());
    EXPECT_TRUE(state->Global("missing").Value().IsNil());
    state->Global("added").SetBool(true);
    // The write went through the raising __newindex, so the global never came into being. The
    // failure is logged, as checked below.
    EXPECT_TRUE(state->Global("added").IsNil());
    EXPECT_TRUE(Run("return 1").RunAsMethod("return self").IsNil()); // "_this" cannot be set
    EXPECT_EQ(state->Global("handler").CallMethod().ToString(), "handled");
    EXPECT_NE(Log().find("read-only added"), std::string::npos);
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

namespace {

// A script object whose destructor clears its self table, as nodes do.
class SelfClearing : public LuaObject
{
public:
    // Stores this under "__cpp" in a fresh self table.
    explicit SelfClearing(const std::shared_ptr<LuaState>& state)
    {
        self = state->NewTable();
        self["__cpp"].SetCppObject(this);
    }
    ~SelfClearing() override
    {
        // Keeps a failing write during teardown from leaving the destructor.
        LuaErrorShield shield;
        self["__cpp"].SetNil();
    }
    LuaVar& GetLuaSelf() override { return self; }
    LuaVar self;
};

} // namespace

TEST_F(LuaTest, ObjectsDestroyedInsideABoundCallCannotBeMadeToRaise)
{
    // The destructor's clean-up runs inside the script's call; a failure
    // there must not leave the destructor.
    std::vector<std::unique_ptr<SelfClearing>> objects;
    // Pops the last object, so its destructor runs inside the script's call into native code.
    state->Global("destroyOne").SetFunction(std::function<void()>([&] {
        if (!objects.empty())
            objects.pop_back();
    }));
    objects.push_back(std::make_unique<SelfClearing>(state));
    state->Global("object").Set(objects.back()->self);
    // rawset removes "__cpp" so the destructor's SetNil hits an absent key. That sends the write
    // through the __newindex that raises.
    Run("rawset(object, '__cpp', nil)"
        " setmetatable(object, {__newindex = function() error('no writes') end})"
        " destroyOne()");
    EXPECT_TRUE(objects.empty());
    EXPECT_NE(Log().find("no writes"), std::string::npos);

    // Also while an error of that call unwinds past the object.
    state->Global("failWithObject").SetFunction(std::function<void(const LuaVar&)>([&](const LuaVar& value) {
        // Destroyed while the failure from value.Get below unwinds this call, so its raising
        // clean-up overlaps the call's own error.
        SelfClearing local(state);
        state->Global("victim").Set(local.self);
        Run("rawset(victim, '__cpp', nil) setmetatable(victim, {__newindex = function() error('no writes') end})");
        // pcall passes no argument, so value is nil.
        value.Get("x"); // nil: fails this call
    }));
    log.clear();
    // pcall's first result is false because failWithObject fails.
    EXPECT_FALSE(Run("return pcall(failWithObject)").ToBool());
    EXPECT_NE(Log().find("no writes"), std::string::npos);
    // The state must still run code after both failures.
    EXPECT_EQ(Run("return 1 + 1").ToInt(), 2);
}
