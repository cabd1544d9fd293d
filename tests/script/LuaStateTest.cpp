/*
 * Tests the interpreter wrapper: running chunks and what they return, how errors reach the log and
 * standard output, file loading with its precompiled fallback, and the registry of loaded chunks.
 * It also covers how value handles behave when the interpreter closes, lives on a coroutine, or is
 * wrapped from a raw state. Each test starts from a fresh state made by the shared fixture, and
 * many tests end by checking that the Lua stack is empty again.
 */
#include "tests/script/LuaTestSupport.h"
#include "tests/support/TestFiles.h"

#include "engine/core/base/Storage.h"

#include <lua.hpp>

#include <cstdio>

using namespace Ov2;

namespace {

using test::TempPath;
using test::WriteText;

} // namespace

TEST_F(LuaTest, ChunkYieldsItsFirstResult)
{
    EXPECT_EQ(Run("return 7").ToInt(), 7);
    // Only the first of several results is kept; a chunk with no return, or with nil as its first
    // result, gives nil.
    EXPECT_EQ(Run("return 1, 2, 3").ToInt(), 1);
    EXPECT_TRUE(Run("local a = 1").IsNil());
    EXPECT_TRUE(Run("return nil, 5").IsNil());
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, RunTimeErrorWritesTracebackAndLogsReport)
{
    testing::internal::CaptureStdout();
    LuaVar result = Run("local t = nil\nreturn t.x");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.IsNil());
    EXPECT_EQ(out.rfind("\r\n", 0), 0u) << out;
    EXPECT_NE(out.find("stack traceback:"), std::string::npos);
    // The chunk name of code run as text is the code itself; file and line
    // are rewritten as name(line) : message.
    EXPECT_NE(Log().find("LuaState error:\r\n"), std::string::npos);
    EXPECT_NE(Log().find("(2) : attempt to index local 't'"), std::string::npos) << Log();
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

TEST_F(LuaTest, SyntaxErrorIsNilAndSilent)
{
    testing::internal::CaptureStdout();
    // Compilation fails: the result is nil and, unlike a run-time error, nothing is printed or
    // logged.
    EXPECT_TRUE(Run("return +").IsNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.empty());
}

TEST_F(LuaTest, TracebackWithoutDebugLibrary)
{
    // With the debug table removed, an error prints nothing and the traceback falls back to a
    // fixed text.
    Run("debug = nil");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Run("error('x')").IsNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(state->Traceback(), "<no traceback available>\n");
}

TEST_F(LuaTest, FailingReplacementTracebackDoesNotEndTheProgram)
{
    // A replacement traceback that raises is caught: the fixed text comes back instead, and later
    // errors still give nil.
    Run("debug.traceback = function() error('no') end");
    EXPECT_EQ(state->Traceback(), "<no traceback available>\n");
    EXPECT_TRUE(Run("error('x')").IsNil());
}

TEST_F(LuaTest, PrintIsSilentButChecksTostring)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("print('hello', 1, nil, {}) return 1").ToInt(), 1);
    // A "__tostring" that returns a table makes print raise, so this chunk gives nil and the
    // reason is logged.
    EXPECT_TRUE(Run("print(setmetatable({}, {__tostring = function() return {} end})) return 1").IsNil());
    testing::internal::GetCapturedStdout();
    EXPECT_NE(Log().find("'tostring' must return a string to 'print'"), std::string::npos);
}

TEST_F(LuaTest, NullIsALightUserdataHoldingNull)
{
    EXPECT_TRUE(Run("return null ~= nil").ToBool());
    LuaVar null = state->Global("null").Value();
    EXPECT_TRUE(null.IsLightUserData());
    // Starts non-null so the test can see that GetCppObject wrote null into it.
    void* pointer = reinterpret_cast<void*>(1);
    EXPECT_TRUE(null.GetCppObject(pointer));
    EXPECT_EQ(pointer, nullptr);
}

TEST_F(LuaTest, StandardLibrariesAreOpen)
{
    EXPECT_EQ(Run("return type(io) .. type(os) .. type(string) .. type(math) .. type(table) .. type(package) .. "
                  "type(debug)")
                  .ToString(),
              "tabletabletabletabletabletabletable");
}

TEST_F(LuaTest, LoadFilesAndPrecompiledFallback)
{
    const std::string plain = TempPath("plain.lua");
    WriteText(plain, "return 'plain'");
    EXPECT_EQ(state->Load(plain, false).ToString(), "plain");

    // Only the precompiled form exists: name.lua falls back to name.luac.
    const std::string compiledBase = TempPath("compiled.lua");
    WriteText(compiledBase + "c", "return 'compiled'");
    EXPECT_EQ(state->Load(compiledBase, false).ToString(), "compiled");

    // A name without the .lua ending gets no second attempt.
    WriteText(TempPath("other.txtc"), "return 1");
    testing::internal::CaptureStdout();
    // other.txtc exists but is not tried, and neither failed load writes to standard output.
    EXPECT_TRUE(state->Load(TempPath("other.txt"), false).IsNil());
    EXPECT_TRUE(state->Load(TempPath("missing.lua"), false).IsNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LuaTest, LoadRemembersEachChunkOnce)
{
    const std::string path = TempPath("remember.lua");
    WriteText(path, "return 1");
    state->Load(path, true);
    state->Load(path, true);
    state->Load(path, false);
    state->Load(path, LuaState::LoadSourceReader, true);
    // The two remembering file loads count once, the non-remembering load not at all, and the
    // reader load adds a second entry, so there are two entries in load order.
    ASSERT_EQ(state->LoadedChunks().Size(), 2);
    EXPECT_EQ(state->LoadedChunks().begin()[0].first, path);
    EXPECT_EQ(state->LoadedChunks().begin()[0].second, LuaState::LoadSourceFile);
    EXPECT_EQ(state->LoadedChunks().begin()[1].second, LuaState::LoadSourceReader);
}

TEST_F(LuaTest, ReaderSourceReadsThroughTheFileReader)
{
    const std::string path = TempPath("reader.lua");
    WriteText(path, "return 'read'");
    EXPECT_EQ(state->Load(path, LuaState::LoadSourceReader, false).ToString(), "read");
    // Unreadable: an empty chunk.
    EXPECT_TRUE(state->Load(TempPath("absent.lua"), LuaState::LoadSourceReader, false).IsNil());
}

TEST_F(LuaTest, TypeNames)
{
    // The codes are the standard Lua type tags, with -1 for no value and anything above 8 unknown.
    const std::pair<int, const char*> cases[] = {
        {0, "nil"},    {1, "boolean"},  {2, "light user data"}, {3, "number"},      {4, "string"},
        {5, "table"},  {6, "function"}, {7, "user data"},       {8, "thread"},      {-1, "no variable"},
        {9, "unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(LuaState::TypeName(c.first), c.second);
}

TEST_F(LuaTest, GetNumberFieldReadsTheSecondArgument)
{
    lua_State* L = state->GetInterpreter();
    Run("probe = {x = 2.5, s = '4', t = 'no'}");
    // The nil fills index 1, so the table sits at index 2, which is where GetNumberField reads
    // from.
    lua_pushnil(L);
    lua_getglobal(L, "probe");
    double x = -1, s = -1, t = -1;
    LuaState::GetNumberField(L, "x", x);
    LuaState::GetNumberField(L, "s", s);
    LuaState::GetNumberField(L, "t", t);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(s, 4.0);
    // The string '4' converts to 4, while 'no' is not numeric and leaves t at -1; both pushed
    // values remain on the stack.
    EXPECT_EQ(t, -1.0);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
}

TEST_F(LuaTest, CollectGarbageFreesMemory)
{
    Run("junk = {} for i = 1, 20000 do junk[i] = {i} end");
    Run("junk = nil");
    // 20000 small tables have become garbage, so the collection reports a positive amount freed.
    EXPECT_GT(state->CollectGarbage(), 0);
}

TEST_F(LuaTest, HandlesOutliveTheClosedInterpreter)
{
    LuaVar table = Run("return {a = 1}");
    LuaVar copy = table;
    // After Close, both handles read as nil, a field read through the copy gives 0, and running
    // code gives nil.
    state->Close();
    EXPECT_EQ(state->GetInterpreter(), nullptr);
    EXPECT_TRUE(table.IsNil());
    EXPECT_EQ(copy["a"].ToInt(), 0);
    EXPECT_TRUE(state->DoString("return 1").IsNil());
}

TEST_F(LuaTest, WrapFindsTheOwningState)
{
    EXPECT_EQ(LuaState::Wrap(state->GetInterpreter()), state);
    lua_State* other = luaL_newstate();
    // An interpreter this state did not create gets a new, borrowing state object.
    std::shared_ptr<LuaState> borrowed = LuaState::Wrap(other);
    EXPECT_NE(borrowed, state);
    EXPECT_EQ(borrowed->GetInterpreter(), other);
    EXPECT_TRUE(borrowed->Init());
    borrowed.reset();  // a borrowing state never closes its interpreter
    // Needed because the borrowing state leaves its interpreter open.
    lua_close(other);
}

TEST_F(LuaTest, FailingGarbageHandlersDoNotEndTheProgram)
{
    // A script's "__gc" runs whenever native code allocates or collects;
    // the operation it interrupts fails, the program goes on.
    Run("function failing() local p = newproxy(true) getmetatable(p).__gc = function() error('gc failure') end end");
    LuaVar append = Run("return function(s) return s .. '!' end");
    // Each round allocates from native code while many failing finalizers are pending, so their
    // errors hit those native operations.
    for (int round = 0; round < 200; ++round) {
        Run("for i = 1, 50 do failing() end");
        LuaVar t = state->NewTable();
        t["text"].SetString(std::string(64, 'x'));
        t.Field("text").ToString();
        append.Call(std::to_string(round));
    }
    state->CollectGarbage();
    // At least one finalizer error reached the log, and no interrupted operation left values on
    // the stack.
    EXPECT_NE(Log().find("gc failure"), std::string::npos);
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

namespace {

// A plain C function that keeps its argument, as native methods do.
Ov2::LuaVar* g_Kept = nullptr;

// Pushes a copy of argument 1 and moves it into the kept handle; the returned stack top is 1 only
// if FromStack removed that copy.
int KeepArgument(lua_State* L)
{
    std::shared_ptr<LuaState> state = LuaState::Wrap(L);
    lua_pushvalue(L, 1);
    *g_Kept = LuaVar::FromStack(state, -1);
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}

} // namespace

TEST_F(LuaTest, HandlesMadeOnACoroutineOutliveIt)
{
    LuaVar kept;
    g_Kept = &kept;
    lua_State* L = state->GetInterpreter();
    lua_pushcfunction(L, &KeepArgument);
    lua_setglobal(L, "keep");
    // The value comes from the coroutine's stack, which is left as it was.
    EXPECT_EQ(Run("local co = coroutine.create(function() return keep({v = 3}) end)\n"
                  "local ok, top = coroutine.resume(co) co = nil return top")
                  .ToInt(),
              1);
    EXPECT_EQ(lua_gettop(L), 0);
    state->CollectGarbage();  // the coroutine is gone; the handle is not
    // The handle taken from the coroutine's stack belongs to the main state and still reads the
    // table.
    EXPECT_EQ(kept.GetState(), state);
    EXPECT_EQ(kept.Get("v").ToInt(), 3);
    kept.SetNil();
    g_Kept = nullptr;
}

TEST_F(LuaTest, ErrorMessagesNameFileAndLine)
{
    lua_State* L = state->GetInterpreter();
    // "file:line: text" becomes "file(line) : text"; messages with fewer than two colons come back
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"script/story.lua:12: attempt to call a nil value", "script/story.lua(12) : attempt to call a nil value"},
        {"no colon", "no colon"},
        {"one: colon", "one: colon"},
    };
    for (const auto& c : cases) {
        lua_pushstring(L, c.first);
        EXPECT_EQ(LuaState::FormatErrorMessage(L), c.second);
        lua_pop(L, 1);
    }
    // A non-string error value formats as an empty string.
    lua_newtable(L);
    EXPECT_EQ(LuaState::FormatErrorMessage(L), "");
    lua_pop(L, 1);
}
