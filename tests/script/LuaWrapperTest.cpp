/*
 * Tests how C++ callables are bound into a Lua state through SetFunction and the LuaWrapper
 * templates, using the state, Run, log and Log() of the LuaTest fixture. The tests cover how Lua
 * arguments become C++ parameters, how results return to Lua, and how a Thing* parameter is found
 * through a table's "__cpp" entry. They also check that functions tied to a service or owner go
 * quiet once it is gone, and that failures become Lua errors without leaving values on the stack.
 * Each wrapper Create is followed by SetFromStack on the same entry, after which Lua can call the
 * function there.
 */
#include "tests/script/LuaTestSupport.h"

#include "engine/core/base/UserData.h"
#include "engine/script/LuaWrapper.h"

#include <lua.hpp>

using namespace Ov2;

namespace {

// A scripted object with its self table.
class Thing : public LuaObject {
public:
    // Stores this object's address under "__cpp" in its self table, which is how wrappers taking a
    // Thing* find the object behind a table argument.
    explicit Thing(const std::shared_ptr<LuaState>& state, int value = 0) : value(value)
    {
        self = state->NewTable();
        self["__cpp"].SetCppObject(this);
    }
    // Clears the link so Lua code still holding the self table no longer reaches this object
    // through it after destruction.
    ~Thing() override { self["__cpp"].SetNil(); }
    // A Thing* result reaches Lua as this table, which is why find() == thing holds in
    // ObjectResults.
    LuaVar& GetLuaSelf() override { return self; }

    int Get() const { return value; }
    void Add(int amount) { value += amount; }
    Thing* Self() { return this; }

    LuaVar self;
    int value;
};

// A LuaObject of a second class, so a table that does hold a C++ object can still be the wrong
// kind for a Thing* parameter.
class Other : public LuaObject {
public:
    explicit Other(const std::shared_ptr<LuaState>& state)
    {
        self = state->NewTable();
        self["__cpp"].SetCppObject(this);
    }
    LuaVar& GetLuaSelf() override { return self; }
    LuaVar self;
};

// Binds a method table "thing" whose methods find their object through "__cpp".
void BindThingMethods(const std::shared_ptr<LuaState>& state)
{
    LuaTableEntry methods = state->Global("Methods");
    methods.SetNewTable();
    // The Thing* comes from the first argument, so thing:get() in Lua passes thing's table as that
    // argument.
    LuaWrapperRet1<int, Thing*>::Create(methods["get"], [](Thing* t) { return t->Get(); });
    methods["get"].SetFromStack();
    LuaWrapper2<Thing*, int>::Create(methods["add"], [](Thing* t, int n) { t->Add(n); });
    methods["add"].SetFromStack();
    LuaWrapperRet1<Thing*, Thing*>::Create(methods["self"], [](Thing* t) { return t->Self(); });
    methods["self"].SetFromStack();
}

} // namespace

TEST_F(LuaTest, ParameterConversions)
{
    struct Seen {
        int i = -99;
        float f = -99;
        bool b = false;
        std::string s = "unset";
    } seen;
    state->Global("take").SetFunction(std::function<void(int, float, bool, const std::string&)>(
        [&](int i, float f, bool b, const std::string& s) { seen = {i, f, b, s}; }));

    struct Case {
        const char* call;
        int i;
        float f;
        bool b;
        const char* s;
    };
    // Integers are cut toward zero, so 2.9 gives 2 and -2.9 gives -2; in the fifth case the table
    // fills the int, which reads 0, and 5 goes to the float.
    const Case cases[] = {
        {"take(2.9, 1.5, 0, 'x')", 2, 1.5f, true, "x"},        // 0 is true in Lua
        {"take(-2.9, '2', false, 12)", -2, 2.0f, false, "12"}, // numbers become texts and back
        {"take('7')", 7, 0.0f, false, ""},                     // missing arguments are nil
        {"take({3, 4.5, true, 'y'})", 3, 4.5f, true, "y"},     // one table spreads
        {"take({3, 4}, 5)", 0, 5.0f, false, ""},               // not alone: the table itself
        {"take(nil)", 0, 0.0f, false, ""},
    };
    for (const Case& c : cases) {
        Run(c.call);
        EXPECT_EQ(seen.i, c.i) << c.call;
        EXPECT_EQ(seen.f, c.f) << c.call;
        EXPECT_EQ(seen.b, c.b) << c.call;
        EXPECT_EQ(seen.s, c.s) << c.call;
    }
    // None of the conversions above may log an error.
    EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(LuaTest, LuaVarParameterAndResults)
{
    state->Global("echo").SetFunction(std::function<const LuaVar&(const LuaVar&)>(
        [](const LuaVar& v) -> const LuaVar& { return v; }));
    // The LuaVar parameter refers to the Lua value itself, so the returned value compares equal to
    // the same table t.
    EXPECT_TRUE(Run("local t = {} return echo(t) == t").ToBool());
    state->Global("flag").SetFunction(std::function<bool()>([] { return true; }));
    // Builds a five-byte string with a zero byte in the middle; Lua is expected to see only "ab".
    state->Global("text").SetFunction(std::function<std::string()>([] { return std::string("ab\0cd", 5); }));
    // Extra arguments to a function without parameters are dropped, and a bool result reaches Lua
    // as a boolean, not a number.
    EXPECT_EQ(Run("return type(flag(1, 2))").ToString(), "boolean");
    EXPECT_EQ(Run("return text()").ToString(), "ab");
    state->Global("nothing").SetFunction(std::function<void()>([] {}));
    // A void function returns no value at all, not a nil, so select('#') counts 0.
    EXPECT_EQ(Run("return select('#', nothing())").ToInt(), 0);
    EXPECT_EQ(Run("return select('#', flag())").ToInt(), 1);
}

TEST_F(LuaTest, FunctionWithoutParametersIgnoresArguments)
{
    LuaVar ovx = state->NewTable();
    state->Global("ovx").Set(ovx);
    LuaWrapperRet<std::string>::Create(ovx["getSavedDataDir"], &GetUserDataFolder);
    ovx["getSavedDataDir"].SetFromStack();
    LuaWrapperRet<std::string>::Create(ovx["getTempDir"], &GetTempFolder);
    ovx["getTempDir"].SetFromStack();
    // Free functions bound with LuaWrapperRet ignore extra arguments, so both calls return the
    // same folder.
    EXPECT_TRUE(Run("return ovx.getTempDir() == ovx.getTempDir(1, 2)").ToBool());
    EXPECT_EQ(Run("return ovx.getTempDir()").ToString(), GetTempFolder());
    EXPECT_EQ(Run("return ovx.getSavedDataDir()").ToString(), GetUserDataFolder());
}

TEST_F(LuaTest, MethodsFindTheirObject)
{
    BindThingMethods(state);
    Thing thing(state, 3);
    state->Global("thing").Set(thing.self);
    // With __index pointing at Methods, thing:add(4) finds add there and passes thing as its first
    // argument, so 3 + 4 gives 7.
    thing.self.SetMetatable(Run("return {__index = Methods}"));
    EXPECT_EQ(Run("thing:add(4) return thing:get()").ToInt(), 7);
    EXPECT_TRUE(Run("return thing:self() == thing").ToBool());
    EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(LuaTest, MethodWithoutOrWithWrongObjectRaises)
{
    BindThingMethods(state);
    Thing thing(state, 3);
    Other other(state);
    state->Global("thing").Set(thing.self);
    state->Global("other").Set(other.self);

    struct Case {
        const char* code;
        const char* error;
    };
    // The cases are a missing first argument, a number where a table is needed, a table without
    // "__cpp", a "__cpp" set from a global that is not defined (nil), and a table whose object is
    // an Other.
    const Case cases[] = {
        {"return Methods.get()", "table expected, got no value"},
        {"return Methods.add(5)", "table expected, got number"},
        {"return Methods.get({})", "not a C++ object"},
        {"return Methods.get({__cpp = null})", "not a C++ object"},
        {"return Methods.get(other)", "Thing expected, got"},
    };
    for (const Case& c : cases) {
        log.clear();
        // The pcall wrapper makes Run return the error text as e, without the raised error ending
        // the chunk.
        const std::string code = std::string("local ok, e = pcall(function() ") + c.code + " end) return e";
        const std::string error = Run(code).ToString();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " gave " << error;
    }
    // None of the failed calls reached the object, so its value is unchanged.
    EXPECT_EQ(thing.value, 3);

    // A dead object's address is no object any more.
    LuaVar kept;
    {
        Thing gone(state, 1);
        kept = Run("return {}");
        // The destructor of gone clears only its own self table, so kept still holds the old
        // address after the block.
        kept["__cpp"].SetCppObject(&gone);
    }
    state->Global("kept").Set(kept);
    EXPECT_NE(Run("local ok, e = pcall(Methods.get, kept) return e").ToString().find("not a C++ object"),
              std::string::npos);
}

TEST_F(LuaTest, LaterObjectParametersAreNullWhenAbsent)
{
    Thing thing(state, 1);
    Other other(state);
    state->Global("thing").Set(thing.self);
    state->Global("other").Set(other.self);
    // Starting from a non-null value makes it visible when the call writes nullptr.
    Thing* seen = &thing;
    state->Global("pair").SetFunction(
        std::function<void(Thing*, Thing*)>([&](Thing*, Thing* second) { seen = second; }));
    Run("pair(thing, nil)");
    EXPECT_EQ(seen, nullptr);
    seen = &thing;
    // Unlike a first object parameter, which raises on a wrong object, a later one of the wrong
    // class becomes nullptr.
    Run("pair(thing, other)");
    EXPECT_EQ(seen, nullptr);
    Run("pair(thing, thing)");
    EXPECT_EQ(seen, &thing);
}

TEST_F(LuaTest, ObjectResults)
{
    Thing thing(state, 1);
    Thing* result = nullptr;
    state->Global("find").SetFunction(std::function<Thing*()>([&] { return result; }));
    // A null object result reaches Lua as nil.
    EXPECT_TRUE(Run("return find() == nil").ToBool());
    result = &thing;
    state->Global("thing").Set(thing.self);
    // Each call returns the same self table, so the results compare equal to each other and to
    // thing.
    EXPECT_TRUE(Run("return find() == thing and find() == find()").ToBool());
}

namespace {

class Service {
public:
    bool Has(const std::string& key) const { return key == "yes"; }
    std::string Text(const std::string& key) { return "text of " + key; }
};

} // namespace

TEST_F(LuaTest, ServiceFunctionsHoldTheServiceWeakly)
{
    auto service = std::make_shared<Service>();
    // Both a const and a non-const member function are bound with the service's shared pointer.
    state->Global("has").SetFunction(service, &Service::Has);
    state->Global("text").SetFunction(service, &Service::Text);
    EXPECT_TRUE(Run("return has('yes')").ToBool());
    EXPECT_EQ(Run("return text('a')").ToString(), "text of a");
    service.reset();
    // Once the service is destroyed, the bound functions return nil instead of calling into it.
    EXPECT_TRUE(Run("return has('yes') == nil and text('a') == nil").ToBool());
}

TEST_F(LuaTest, CreateWithOwnerReturnsNilOnceOwnerIsGone)
{
    auto owner = std::make_shared<int>(1);
    LuaWrapperRet1<bool, const std::string&>::Create(
        state->Global("start"), [](const std::string& s) { return !s.empty(); }, owner);
    state->Global("start").SetFromStack();
    // A void wrapper also takes an owner; after the owner is gone, calling tick() must still not
    // raise.
    LuaWrapper::Create(state->Global("tick"), [] {}, owner);
    state->Global("tick").SetFromStack();
    EXPECT_TRUE(Run("return start('x')").ToBool());
    owner.reset();
    EXPECT_TRUE(Run("tick() return start('x') == nil").ToBool());
}

TEST_F(LuaTest, CollectingABoundFunctionDestroysItsWrapperOnce)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    // The lambda copies token, so the bound function keeps the int alive after the local pointer
    // is reset.
    state->Global("f").SetFunction(std::function<void()>([token] {}));
    token.reset();
    EXPECT_FALSE(watch.expired());
    // Only after the global is cleared and a collection runs is the wrapper, and with it the
    // copied token, destroyed.
    Run("f = nil");
    state->CollectGarbage();
    EXPECT_TRUE(watch.expired());
    // A second collection must find nothing more to destroy.
    state->CollectGarbage();
}

TEST_F(LuaTest, NativeExceptionBecomesALuaError)
{
    state->Global("boom").SetFunction(std::function<void()>([] { throw std::runtime_error("native failure"); }));
    // The exception's message becomes the Lua error text that pcall returns.
    EXPECT_NE(Run("local ok, e = pcall(boom) return e").ToString().find("native failure"), std::string::npos);
}

TEST_F(LuaTest, IndexingErrorInsideABoundFunctionFailsThatCall)
{
    bool reached = false;
    state->Global("read").SetFunction(std::function<int(const LuaVar&)>([&](const LuaVar& v) {
        // Indexing the number 5 raises a Lua error out of this call, so reached is never set.
        const int x = v.Get("x").ToInt();
        reached = true;
        return x;
    }));
    EXPECT_EQ(Run("return read({x = 3})").ToInt(), 3);
    reached = false;
    const std::string error = Run("local ok, e = pcall(read, 5) return e").ToString();
    EXPECT_NE(error.find("attempt to index"), std::string::npos) << error;
    EXPECT_FALSE(reached);
    // After the failed call, the interpreter's stack is left empty.
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

namespace {

enum class Shade { Light = 1, Dark = 2 };

} // namespace

TEST_F(LuaTest, EnumResultsAndWideSignatures)
{
    state->Global("shade").SetFunction(std::function<Shade()>([] { return Shade::Dark; }));
    // An enum result reaches Lua as its underlying number, 2 for Dark.
    EXPECT_EQ(Run("return shade()").ToInt(), 2);

    Thing thing(state, 0);
    state->Global("thing").Set(thing.self);
    float sum = 0;
    LuaWrapper5<Thing*, float, float, float, float>::Create(
        state->Global("clip"), [&](Thing*, float a, float b, float c, float d) { sum = a + b + c + d; });
    state->Global("clip").SetFromStack();
    // The four floats are 1, 2, 3 and 4.5, so the sum is 10.5.
    Run("clip(thing, 1, 2, 3, 4.5)");
    EXPECT_FLOAT_EQ(sum, 10.5f);
    LuaWrapperRet4<bool, Thing*, float, float, float>::Create(
        state->Global("inside"), [](Thing* t, float x, float, float) { return t != nullptr && x > 0; });
    state->Global("inside").SetFromStack();
    EXPECT_TRUE(Run("return inside(thing, 1, 0, 0)").ToBool());
}

TEST_F(LuaTest, BoundFunctionsCalledFromACoroutine)
{
    state->Global("read").SetFunction(
        std::function<int(const LuaVar&)>([](const LuaVar& v) { return v.Get("x").ToInt(); }));
    EXPECT_EQ(Run("local co = coroutine.create(function(t) return read(t) end)\n"
                  "local ok, v = coroutine.resume(co, {x = 8}) return v")
                  .ToInt(),
              8);
    // An indexing error of the main thread's handle inside the coroutine's
    // call is contained there: logged, and the read gives nil.
    EXPECT_EQ(Run("local co = coroutine.create(function() return read(5) end)\n"
                  "local ok, v = coroutine.resume(co) return v")
                  .ToInt(),
              0);
    // The contained error is still written to the log.
    EXPECT_NE(Log().find("attempt to index"), std::string::npos);
    // The state stays usable after the coroutine's error, with its stack balanced.
    EXPECT_EQ(Run("return 1").ToInt(), 1);
    EXPECT_EQ(lua_gettop(state->GetInterpreter()), 0);
}

namespace {

// Derives from both BaseObject and LuaObject, so GetCppObject can hand back the shared pointer
// that owns the object behind its self table.
class SharedThing : public BaseObject, public LuaObject {
public:
    explicit SharedThing(const std::shared_ptr<LuaState>& state)
    {
        self = state->NewTable();
        self["__cpp"].SetCppObject(this);
    }
    LuaVar& GetLuaSelf() override { return self; }
    LuaVar self;
};

class OtherShared : public BaseObject {};

} // namespace

TEST_F(LuaTest, SharedObjectsBehindSelfTables)
{
    auto shared = std::make_shared<SharedThing>(state);
    std::shared_ptr<SharedThing> out;
    // The shared pointer found is the one that owns the object, so the two compare equal.
    EXPECT_TRUE(shared->self.GetCppObject(out));
    EXPECT_EQ(out, shared);
    std::shared_ptr<OtherShared> wrong;
    // A BaseObject of another class is not accepted, and the output stays null.
    EXPECT_FALSE(shared->self.GetCppObject(wrong));
    EXPECT_EQ(wrong, nullptr);
    // A table without "__cpp" fails and resets out to null, even though it held shared before.
    EXPECT_FALSE(state->NewTable().GetCppObject(out));
    EXPECT_EQ(out, nullptr);
}
