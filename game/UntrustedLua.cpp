#include "game/UntrustedLua.h"
#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/StringUtils.h"

#include "engine/platform/CLocale.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Ov2;

namespace {

// Instructions between two calls of the budget hook: the most work between
// two looks at the clock is this many of the costliest single steps.
constexpr int kHookStep = 10;
// Milliseconds between two reads of the processor time.
constexpr uint64_t kCpuCheckMilliseconds = 2;
// Values a copy or a measure visits between two looks at the clock.
constexpr unsigned kClockTickStep = 64;
// Bytes of the text the compiler reads between two looks at the clock.
constexpr size_t kTextPiece = 1024;
// What a read of one of the game's globals costs of the budget, besides
// a unit per value and kStringByteCost per byte of its name and of the
// strings copied.
constexpr int kGameReadCost = 400;
// What a byte of a string that a function takes, gives or copies costs:
// some functions spend several instructions' time on each.
constexpr long long kStringByteCost = 4;
// Plain data: tables nest at most this deep; a value read from the game
// holds at most this many values, larger values are left out.
constexpr int kMaxPlainDepth = 32;
constexpr size_t kMaxPlainValues = 100000;
// Stack slots a copy of the deepest plain value takes.
constexpr int kCopyStackRoom = 3 * kMaxPlainDepth + 16;
// A refusal's reason in the log is cut to this many bytes.
constexpr size_t kMaxReasonBytes = 200;

const char* const kOverTime = "processor time limit exceeded";

// Registry fields of the text's own state.
const char* const kEnvironment = "environment";
const char* const kLayouts = "layouts";             // name -> stand-in
const char* const kLayoutObjects = "layoutObjects"; // layout stand-in -> (name -> stand-in)
const char* const kObjects = "objects";             // name -> stand-in
const char* const kLayoutMeta = "layoutMeta";
const char* const kFitSavedName = "fitSavedName"; // FitSavedName
const char* const kTakenValues = "takenValues";   // the values to take back, in order

// What the game's saver writes (script/levels/loadsave.lua), and so all
// that a text may change: the story's state, and the saved table of each
// layout and object.
const char* const kSavedGlobal = "storyState";
const char* const kSavedField = "mSaved";

const char* const kBaseFunctions[] = {"assert", "error",  "ipairs",   "next", "pairs", "rawequal",
                                      "rawget", "rawset", "tonumber", "tostring", "type"};
// Pattern matching can backtrack for ever inside one call; a dump is a
// way to binary chunks. Saved state needs neither.
const char* const kLeftOutStringFunctions[] = {"dump", "find", "gmatch", "gsub", "match"};

// Its address keys, in the game's registry, what a take-back is about to write.
char g_StagingKey = 0;

// The processor time one text may take, from before it is compiled to the
// end of its take-back.
class CpuClock {
public:
    explicit CpuClock(uint64_t limit) : m_Start(Platform::GetThreadCpuNanoseconds()), m_Limit(limit) {}

    // Processor time never runs ahead of the monotonic clock, which is
    // cheaper to read: the processor time is read every few milliseconds.
    bool Spent()
    {
        if (m_Spent)
            return true;
        const uint64_t now = Platform::GetMilliseconds();
        if (now < m_NextCheck)
            return false;
        m_NextCheck = now + kCpuCheckMilliseconds;
        return SpentNow();
    }
    // Spent(), looked at on every kClockTickStep-th call only.
    bool Tick() { return m_Spent || (++m_Ticks % kClockTickStep == 0 && Spent()); }
    bool SpentNow()
    {
        m_Spent = m_Spent || Elapsed() > m_Limit;
        return m_Spent;
    }
    bool IsSpent() const { return m_Spent; }
    uint64_t Elapsed() const { return Platform::GetThreadCpuNanoseconds() - m_Start; }

private:
    uint64_t m_Start;
    uint64_t m_Limit;
    uint64_t m_NextCheck = 0; // on the monotonic clock, in milliseconds
    unsigned m_Ticks = 0;
    bool m_Spent = false;
};

// The tables a copy has met: identity -> number in the copy's memo table.
// It lives outside the Lua calls that may raise, so a raise leaks nothing.
struct CopyMemo {
    std::unordered_map<const void*, int> seen;
    std::vector<const void*> added; // tables first met in the current value
    int lastId = 0;
};

// The text's own state: its memory, its budget, its clock and the game it reads.
struct Sandbox {
    explicit Sandbox(uint64_t cpuLimit) : clock(cpuLimit) {}

    size_t used = 0;
    size_t peak = 0;
    size_t cap = kUntrustedLuaMemoryCap;
    size_t blockCap = kUntrustedLuaBlockCap;
    long long workLeft = kUntrustedLuaInstructionBudget;
    CpuClock clock;
    bool overBudget = false;
    bool overMemory = false;
    lua_State* game = nullptr;
    CopyMemo readMemo; // of the current read of a game's global
};

Sandbox& SandboxOf(lua_State* L)
{
    void* box = nullptr;
    lua_getallocf(L, &box);
    return *static_cast<Sandbox*>(box);
}

void* CountingAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    Sandbox& box = *static_cast<Sandbox*>(ud);
    if (newSize == 0) {
        box.used -= oldSize;
        std::free(block);
        return nullptr;
    }
    if (newSize > oldSize && (newSize > box.blockCap || newSize - oldSize > box.cap - box.used)) {
        box.overMemory = true;
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (!grown)
        return nullptr;
    box.used = box.used - oldSize + newSize;
    if (box.used > box.peak)
        box.peak = box.used;
    return grown;
}

void BudgetHook(lua_State* L, lua_Debug*);

// Once stopped, the hook runs on every instruction and raises again, so
// nothing of the text runs on.
int Stop(lua_State* L, const char* why)
{
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
    return luaL_error(L, "%s", why);
}

void Charge(lua_State* L, long long cost)
{
    Sandbox& box = SandboxOf(L);
    box.workLeft -= cost;
    if (box.workLeft > 0)
        return;
    box.workLeft = 0;
    box.overBudget = true;
    Stop(L, "work budget exceeded");
}

void BudgetHook(lua_State* L, lua_Debug*)
{
    if (SandboxOf(L).clock.Spent())
        Stop(L, kOverTime);
    Charge(L, kHookStep);
}

// What the strings among the values from..to cost.
long long StringCost(lua_State* L, int from, int to)
{
    long long bytes = 0;
    for (int index = from; index <= to; ++index)
        if (lua_type(L, index) == LUA_TSTRING)
            bytes += static_cast<long long>(lua_objlen(L, index));
    return bytes * kStringByteCost;
}

// An offered function (upvalue 1) whose call costs a unit, and the strings
// it takes and gives.
int Metered(lua_State* L)
{
    const int args = lua_gettop(L);
    Charge(L, 1 + StringCost(L, 1, args));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    const int results = lua_gettop(L);
    Charge(L, StringCost(L, 1, results));
    return results;
}

// Every C function of the table at the top of the stack, metered in place.
void MeterFunctions(lua_State* L)
{
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (!lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_pushcclosure(L, &Metered, 1);
        lua_rawset(L, table);
    }
}

int Absolute(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

bool IsPrintableAscii(unsigned char byte)
{
    return byte >= 32 && byte < 127;
}

// Keys plain data may have: what the game's saver writes as keys.
bool IsPlainKey(int type)
{
    return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TBOOLEAN;
}

// Copies plain data (nil, booleans, numbers, strings and tables of these
// without metatables, keyed by strings, numbers and booleans) from one
// state to another, shared tables and cycles as they are: a table met
// again, in the same value or in a later one of the same memo, is the same
// copy. Without a target state it only checks. Reading the source never
// raises; errors of the target state (memory) propagate. It stops when the
// clock is spent.
class PlainCopy {
public:
    // memoTable: a table on the target's stack that keeps the copies made.
    PlainCopy(lua_State* from, lua_State* to, int memoTable, size_t maxValues, CopyMemo& memo, CpuClock& clock)
        : m_From(from), m_To(to), m_MemoTable(to ? Absolute(to, memoTable) : 0), m_MaxValues(maxValues), m_Memo(memo),
          m_Clock(clock)
    {
    }

    // Pushes the copy of the value at index onto the target; false (nothing
    // pushed) when the value is not plain data, holds more than the copy's
    // most values or the clock is spent.
    bool Push(int index)
    {
        index = Absolute(m_From, index);
        m_Values = 0;
        m_Memo.added.clear();
        if (!lua_checkstack(m_From, kCopyStackRoom))
            return false;
        const int top = m_To ? lua_gettop(m_To) : 0;
        if (m_To)
            luaL_checkstack(m_To, kCopyStackRoom, "copy of saved data");
        if (Value(index, 0))
            return true;
        for (const void* identity : m_Memo.added)
            m_Memo.seen.erase(identity);
        if (m_To)
            lua_settop(m_To, top);
        return false;
    }

    // Values and string bytes of all the values pushed.
    size_t Values() const { return m_TotalValues; }
    size_t Bytes() const { return m_TotalBytes; }

private:
    bool Value(int index, int depth)
    {
        if (++m_Values > m_MaxValues || m_Clock.Tick())
            return false;
        ++m_TotalValues;
        switch (lua_type(m_From, index)) {
        case LUA_TNIL:
            if (m_To)
                lua_pushnil(m_To);
            return true;
        case LUA_TBOOLEAN:
            if (m_To)
                lua_pushboolean(m_To, lua_toboolean(m_From, index));
            return true;
        case LUA_TNUMBER:
            if (m_To)
                lua_pushnumber(m_To, lua_tonumber(m_From, index));
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(m_From, index, &length);
            m_TotalBytes += length;
            if (m_To)
                lua_pushlstring(m_To, text, length);
            return true;
        }
        case LUA_TTABLE:
            return Table(index, depth);
        default:
            return false;
        }
    }

    bool Table(int index, int depth)
    {
        if (lua_getmetatable(m_From, index)) {
            lua_pop(m_From, 1);
            return false;
        }
        const void* identity = lua_topointer(m_From, index);
        const auto seen = m_Memo.seen.find(identity);
        if (seen != m_Memo.seen.end()) {
            if (m_To)
                lua_rawgeti(m_To, m_MemoTable, seen->second);
            return true;
        }
        if (depth >= kMaxPlainDepth)
            return false;
        const int id = ++m_Memo.lastId;
        m_Memo.seen.emplace(identity, id);
        m_Memo.added.push_back(identity);
        int table = 0;
        if (m_To) {
            lua_newtable(m_To);
            table = lua_gettop(m_To);
            lua_pushvalue(m_To, table);
            lua_rawseti(m_To, m_MemoTable, id);
        }
        lua_pushnil(m_From);
        while (lua_next(m_From, index)) {
            const int value = lua_gettop(m_From);
            if (!IsPlainKey(lua_type(m_From, value - 1)) || !Value(value - 1, depth + 1) ||
                !Value(value, depth + 1)) {
                lua_pop(m_From, 2);
                return false;
            }
            if (m_To)
                lua_rawset(m_To, table);
            lua_pop(m_From, 1);
        }
        return true;
    }

    lua_State* m_From;
    lua_State* m_To;
    int m_MemoTable;
    size_t m_MaxValues;
    CopyMemo& m_Memo;
    CpuClock& m_Clock;
    size_t m_Values = 0;
    size_t m_TotalValues = 0;
    size_t m_TotalBytes = 0;
};

bool IsPlain(lua_State* L, int index, CpuClock& clock)
{
    CopyMemo memo;
    return PlainCopy(L, nullptr, 0, kMaxPlainValues, memo, clock).Push(index);
}

// A plain value as the game's saver writes it out (string.lua): every table
// in full at each place it is named, every byte that is not printable ASCII
// (and the quote and backslash) as a three-digit escape. Measures an upper
// bound of that text, and what compiling it needs: the fields and distinct
// constants, the keys of the largest table.
class SavedForm {
public:
    enum Result { kFits, kNotPlain, kOverBound };

    SavedForm(lua_State* L, CpuClock& clock) : m_L(L), m_Clock(clock) {}

    // Measures the value at index, written under the name; the text may
    // take at most maxBytes. A value of another kind, a table that
    // contains itself or tables nested deeper than kMaxPlainDepth are not
    // plain. On kOverBound, Why() says which bound.
    Result Measure(int index, const char* name, size_t nameLength, uint64_t maxBytes)
    {
        m_Bytes = nameLength;
        m_Fields = 0;
        m_NumberValues = 0;
        m_MaxBytes = maxBytes;
        m_Strings.clear();
        m_Numbers.clear();
        m_Open.clear();
        m_Why = nullptr;
        m_Strings.emplace(name, nameLength);
        if (!lua_checkstack(m_L, kCopyStackRoom))
            return kNotPlain;
        return Value(Absolute(m_L, index), 0);
    }

    uint64_t Bytes() const { return m_Bytes; }
    // Distinct strings, the name's too.
    size_t Strings() const { return m_Strings.size(); }
    const char* Why() const { return m_Why; }

private:
    // The longest a number is written: "%.17g" of a negative denormal.
    static constexpr uint64_t kNumberBytes = 24;

    Result Over(const char* why)
    {
        m_Why = why;
        return kOverBound;
    }

    Result Add(uint64_t bytes)
    {
        m_Bytes += bytes;
        return m_Bytes > m_MaxBytes ? Over("more text than its allowance") : kFits;
    }

    Result ConstantsFit()
    {
        return m_Strings.size() + m_Numbers.size() + m_NumberValues > kUntrustedLuaSavedConstants
                   ? Over("too many constants")
                   : kFits;
    }

    Result Constant(double number)
    {
        m_Numbers.insert(number);
        return ConstantsFit();
    }

    // A number value counts as the longest a number is written and as a
    // constant of its own, besides the 0, 1 and -1 that non-finite ones are
    // written with: so its measure stays the same whatever number the story
    // later puts in its place.
    Result NumberValue()
    {
        ++m_NumberValues;
        for (const double constant : {0.0, 1.0, -1.0})
            m_Numbers.insert(constant);
        return Add(kNumberBytes) == kFits ? ConstantsFit() : kOverBound;
    }

    // A number key, as it is written.
    Result NumberKey(double number)
    {
        // Non-finite numbers are written 0/0, 1/0 and -1/0.
        if (number != number)
            return Add(3) == kFits ? Constant(0) : kOverBound;
        if (number == HUGE_VAL || number == -HUGE_VAL) {
            if (Add(number > 0 ? 3 : 4) != kFits || Constant(0) != kFits)
                return kOverBound;
            return Constant(number > 0 ? 1 : -1);
        }
        uint64_t bytes = kNumberBytes;
        if (number == std::floor(number) && std::fabs(number) < 1e15) {
            bytes = number < 0 ? 2 : 1;
            for (double rest = std::fabs(number); rest >= 10; rest /= 10)
                ++bytes;
        }
        return Add(bytes) == kFits ? Constant(number) : kOverBound;
    }

    Result String(int index)
    {
        size_t length = 0;
        const char* text = lua_tolstring(m_L, index, &length);
        uint64_t bytes = 2;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            bytes += IsPrintableAscii(byte) && byte != '"' && byte != '\\' ? 1 : 4;
        }
        if (Add(bytes) != kFits)
            return kOverBound;
        m_Strings.emplace(text, length);
        return ConstantsFit();
    }

    Result Value(int index, int depth, bool key = false)
    {
        if (m_Clock.Tick())
            return Over(kOverTime);
        switch (lua_type(m_L, index)) {
        case LUA_TBOOLEAN:
            return Add(5);
        case LUA_TNUMBER:
            return key ? NumberKey(lua_tonumber(m_L, index)) : NumberValue();
        case LUA_TSTRING:
            return String(index);
        case LUA_TTABLE:
            return Table(index, depth);
        default:
            return kNotPlain;
        }
    }

    Result Table(int index, int depth)
    {
        const void* identity = lua_topointer(m_L, index);
        if (depth >= kMaxPlainDepth || m_Open.count(identity))
            return kNotPlain;
        if (lua_getmetatable(m_L, index)) {
            lua_pop(m_L, 1);
            return kNotPlain;
        }
        if (Add(2) != kFits)
            return kOverBound;
        m_Open.insert(identity);
        Result result = kFits;
        size_t keys = 0;
        lua_pushnil(m_L);
        while (result == kFits && lua_next(m_L, index)) {
            const int value = lua_gettop(m_L);
            if (!IsPlainKey(lua_type(m_L, value - 1)))
                result = kNotPlain;
            else if (++keys > kUntrustedLuaSavedTableKeys)
                result = Over("a table of too many keys");
            else if (++m_Fields > kUntrustedLuaSavedFields)
                result = Over("too many fields");
            else if ((result = Add(7)) == kFits && (result = Value(value - 1, depth + 1, true)) == kFits)
                result = Value(value, depth + 1);
            lua_pop(m_L, result == kFits ? 1 : 2);
        }
        m_Open.erase(identity);
        return result;
    }

    lua_State* m_L;
    CpuClock& m_Clock;
    uint64_t m_Bytes = 0;
    uint64_t m_MaxBytes = 0;
    size_t m_Fields = 0;
    size_t m_NumberValues = 0;
    std::unordered_set<std::string, KeyedHash> m_Strings;
    std::unordered_set<double, KeyedHash> m_Numbers;
    std::unordered_set<const void*> m_Open; // tables being measured
    const char* m_Why = nullptr;
};

// __index of the text's environment: the offered functions (upvalue 1),
// then a copy of the game's global of that name when it holds plain data.
// The copy stays in the environment, so what the text changes in it is
// taken back like any other assignment.
int EnvironmentIndex(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1) || lua_type(L, 2) != LUA_TSTRING)
        return 1;
    lua_pop(L, 1);
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    Charge(L, kGameReadCost + static_cast<long long>(length) * kStringByteCost);
    Sandbox& box = SandboxOf(L);
    lua_State* game = box.game;
    const int gameTop = lua_gettop(game);
    lua_pushlstring(game, name, length);
    lua_rawget(game, LUA_GLOBALSINDEX);
    if (lua_isnil(game, -1)) {
        lua_settop(game, gameTop);
        lua_pushnil(L);
        return 1;
    }
    box.readMemo = CopyMemo();
    lua_newtable(L);
    PlainCopy copy(game, L, -1, kMaxPlainValues, box.readMemo, box.clock);
    const bool copied = copy.Push(-1);
    lua_settop(game, gameTop);
    if (box.clock.IsSpent())
        Stop(L, kOverTime);
    Charge(L, static_cast<long long>(copy.Values()) + static_cast<long long>(copy.Bytes()) * kStringByteCost);
    if (!copied) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}

// Pushes the stand-in of the given name from the registry table, made on
// first use with the metatable of the registry field meta (when given).
int PushStandIn(lua_State* L, const char* registry, int name, const char* meta)
{
    lua_getfield(L, LUA_REGISTRYINDEX, registry);
    const int table = lua_gettop(L);
    lua_pushvalue(L, name);
    lua_rawget(L, table);
    if (lua_istable(L, -1))
        return 0;
    lua_pop(L, 1);
    lua_newtable(L);
    if (meta) {
        lua_getfield(L, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, table);
    return 1;
}

int StandInGetLayout(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_settop(L, 1);
    if (PushStandIn(L, kLayouts, 1, kLayoutMeta)) {
        lua_getfield(L, LUA_REGISTRYINDEX, kLayoutObjects);
        lua_pushvalue(L, -2);
        lua_newtable(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    return 1;
}

int StandInGetObject(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    lua_settop(L, 1);
    PushStandIn(L, kObjects, 1, nullptr);
    return 1;
}

// layout:getObjectByName(name)
int StandInGetObjectByName(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TSTRING);
    lua_settop(L, 2);
    lua_getfield(L, LUA_REGISTRYINDEX, kLayoutObjects);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
        return luaL_argerror(L, 1, "not a layout");
    const int objects = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, objects);
    if (lua_istable(L, -1))
        return 1;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    return 1;
}

// string.rep whose result fits the block cap; refused before any work.
int BoundedRep(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Number count = luaL_checknumber(L, 2);
    if (length == 0 || !(count >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (count > static_cast<lua_Number>(kUntrustedLuaBlockCap / length))
        return luaL_error(L, "string.rep result too large");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (size_t left = static_cast<size_t>(count); left > 0; --left)
        luaL_addlstring(&buffer, text, length);
    luaL_pushresult(&buffer);
    return 1;
}

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void NewRegistryTable(lua_State* L, const char* name)
{
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

int FitSavedName(lua_State* text);

// Builds the text's environment in its own state (run protected).
int SetUp(lua_State* L)
{
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);

    lua_newtable(L); // offered
    const int offered = lua_gettop(L);
    for (const char* name : kBaseFunctions) {
        lua_getglobal(L, name);
        lua_setfield(L, offered, name);
    }
    // The string table is the strings' metatable's too: trim it in place.
    lua_getglobal(L, LUA_STRLIBNAME);
    for (const char* name : kLeftOutStringFunctions) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pushcfunction(L, &BoundedRep);
    lua_setfield(L, -2, "rep");
    MeterFunctions(L);
    lua_setfield(L, offered, LUA_STRLIBNAME);
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "random");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    MeterFunctions(L);
    lua_setfield(L, offered, LUA_MATHLIBNAME);
    lua_pushcfunction(L, &StandInGetLayout);
    lua_setfield(L, offered, "getLayout");
    lua_pushcfunction(L, &StandInGetObject);
    lua_setfield(L, offered, "getObject");
    MeterFunctions(L);

    NewRegistryTable(L, kLayouts);
    NewRegistryTable(L, kLayoutObjects);
    NewRegistryTable(L, kObjects);
    NewRegistryTable(L, kTakenValues);
    // Made now, so that the take-back calls it without allocating.
    lua_pushcfunction(L, &FitSavedName);
    lua_setfield(L, LUA_REGISTRYINDEX, kFitSavedName);
    lua_newtable(L); // layout stand-ins' metatable
    lua_newtable(L);
    lua_pushcfunction(L, &StandInGetObjectByName);
    lua_setfield(L, -2, "getObjectByName");
    MeterFunctions(L);
    lua_setfield(L, -2, "__index");
    lua_setfield(L, LUA_REGISTRYINDEX, kLayoutMeta);

    lua_newtable(L); // environment
    lua_pushvalue(L, -1);
    lua_setfield(L, offered, "_G");
    lua_newtable(L);
    lua_pushvalue(L, offered);
    lua_pushcclosure(L, &EnvironmentIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kEnvironment);
    return 0;
}

// Calls the function below its nargs arguments on the game's stack; leaves
// its result when that is the table of a live script object (the lookups
// give a shared empty table for unknown names), else nothing.
bool CallForNode(lua_State* game, int nargs)
{
    if (lua_pcall(game, nargs, 1, 0) == 0 && lua_istable(game, -1)) {
        lua_getfield(game, -1, "__cpp");
        const bool node = lua_islightuserdata(game, -1);
        lua_pop(game, 1);
        if (node)
            return true;
    }
    lua_pop(game, 1);
    return false;
}

// Pushes the game's node for the name at the top of the text's stack: the
// game's global lookup function, or with a layout at that index of the
// game's stack, its "getObjectByName".
bool PushGameNode(lua_State* text, lua_State* game, const char* lookup, int layout)
{
    size_t length = 0;
    const char* name = lua_tolstring(text, -1, &length);
    if (layout) {
        lua_getfield(game, layout, lookup);
        lua_pushvalue(game, layout);
    } else {
        lua_getglobal(game, lookup);
    }
    lua_pushlstring(game, name, length);
    return CallForNode(game, layout ? 2 : 1);
}

// Takes the saved data a text assigned back into the game in three steps,
// so that a refusal changes nothing: every saved name it assigned is made
// to fit the game's value of that name, checked and measured (the whole
// against the text's allowance), then the values are copied into a staging
// table of the game, then written. The staging is run protected in the
// game's state; this record lives outside it, so a raise leaks nothing.
struct TakeBack {
    TakeBack(lua_State* textState, CpuClock& textClock) : text(textState), clock(textClock), form(textState, textClock) {}

    // A value taken back: the game's table it goes to (its number in
    // targets) and the name. The value itself is at the same place in the
    // text's table kTakenValues.
    struct Taken {
        int target;
        const char* name;
    };

    lua_State* text;
    CpuClock& clock;
    lua_State* game = nullptr;
    SavedForm form;
    CopyMemo memo;
    // Of the fitting of one value to the game's: the pairs of tables (the
    // text's, the game's) fitted, by their number in the fitting's results,
    // and the copies of the game's values.
    std::map<std::pair<const void*, const void*>, int> fitted;
    CopyMemo gameCopies;
    uint64_t maxBytes = kUntrustedLuaTakeBackBytes + kUntrustedLuaFreeTakeBackBytes;
    uint64_t maxStrings = kUntrustedLuaTakeBackStrings + kUntrustedLuaFreeTakeBackStrings;
    uint64_t bytes = 0;          // of all the values as the saver writes them
    uint64_t strings = 0;        // distinct strings of each value, summed
    std::vector<Taken> taken;
    int targets = 0;             // game stack: the tables written to (1: the globals)
    int targetCount = 0;
    int staging = 0;             // game stack: {target, key, value, placeholder set} per write
    int memoTable = 0;           // game stack: the copies of the text's tables
    int staged = 0;
};

void RaiseIfSpent(lua_State* L, const CpuClock& clock)
{
    if (clock.IsSpent())
        luaL_error(L, "%s", kOverTime);
}

// The text's table of a saved name made to fit the game's plain table of
// that name: each field the game's table holds keeps the game's kind (the
// game's value where the text's is missing or of another kind), nested
// tables alike; fields the game's table lacks stay as they are. A table
// that needs no change stays the text's own, so that tables shared between
// names stay shared where they can. Works on the text's stack, run
// protected there; only reads the game's, which has room for it.
class GameKinds {
public:
    explicit GameKinds(TakeBack& back) : m_Back(back), m_Text(back.text), m_Game(back.game)
    {
        back.fitted.clear();
        back.gameCopies = CopyMemo();
        lua_newtable(m_Text);
        m_Results = lua_gettop(m_Text);
        lua_newtable(m_Text);
        m_Copies = lua_gettop(m_Text);
    }

    // Pushes onto the text's stack the fitted table of the text's table at
    // textIndex and the game's at gameIndex.
    void Push(int textIndex, int gameIndex, int depth = 0)
    {
        lua_State* text = m_Text;
        lua_State* game = m_Game;
        textIndex = Absolute(text, textIndex);
        gameIndex = Absolute(game, gameIndex);
        const auto pair = std::make_pair(lua_topointer(text, textIndex), lua_topointer(game, gameIndex));
        if (const auto done = m_Back.fitted.find(pair); done != m_Back.fitted.end()) {
            lua_rawgeti(text, m_Results, done->second);
            return;
        }
        const int id = static_cast<int>(m_Back.fitted.size()) + 1;
        m_Back.fitted.emplace(pair, id);
        // Met again inside itself before it is done: the text's own table.
        lua_pushvalue(text, textIndex);
        lua_rawseti(text, m_Results, id);
        luaL_checkstack(text, kCopyStackRoom, "saved data");
        lua_pushnil(text); // the copy, once a field changes
        const int fitted = lua_gettop(text);
        lua_pushnil(game);
        while (lua_next(game, gameIndex)) {
            if (m_Back.clock.Tick())
                luaL_error(text, "%s", kOverTime);
            CopyFromGame(-2);
            lua_pushvalue(text, -1);
            lua_rawget(text, textIndex);
            const int kind = lua_type(game, -1);
            bool changed = lua_type(text, -1) != kind;
            if (changed) {
                lua_pop(text, 1);
                CopyFromGame(-1);
            } else if (kind == LUA_TTABLE && depth + 1 < kMaxPlainDepth) {
                const void* before = lua_topointer(text, -1);
                Push(-1, -1, depth + 1);
                lua_remove(text, -2);
                changed = lua_topointer(text, -1) != before;
            }
            if (!changed) {
                lua_pop(text, 2);
            } else {
                if (lua_isnil(text, fitted)) {
                    PushCopy(textIndex);
                    lua_replace(text, fitted);
                }
                lua_rawset(text, fitted);
            }
            lua_pop(game, 1);
        }
        if (lua_isnil(text, fitted)) {
            lua_pushvalue(text, textIndex);
            lua_replace(text, fitted);
        } else {
            lua_pushvalue(text, fitted);
            lua_rawseti(text, m_Results, id);
        }
    }

private:
    // Pushes a copy of the game's plain value at index.
    void CopyFromGame(int index)
    {
        PlainCopy copy(m_Game, m_Text, m_Copies, kMaxPlainValues, m_Back.gameCopies, m_Back.clock);
        if (!copy.Push(index))
            luaL_error(m_Text, "%s", m_Back.clock.IsSpent() ? kOverTime : "the game's saved data is too large");
    }

    // Pushes a table of the same fields as the text's table at index.
    void PushCopy(int index)
    {
        lua_newtable(m_Text);
        lua_pushnil(m_Text);
        while (lua_next(m_Text, index)) {
            if (m_Back.clock.Tick())
                luaL_error(m_Text, "%s", kOverTime);
            lua_pushvalue(m_Text, -2);
            lua_insert(m_Text, -2);
            lua_rawset(m_Text, -4);
        }
    }

    TakeBack& m_Back;
    lua_State* m_Text;
    lua_State* m_Game;
    int m_Results = 0; // text stack: the fitted tables by their number
    int m_Copies = 0;  // text stack: the copies of the game's tables
};

// One saved name of a container (the environment or a stand-in) and the
// game's value of it at an index of the game's stack.
struct SavedName {
    TakeBack* back;
    const char* name;
    int game;
};

// Run protected in the text's state with (container, SavedName): leaves
// the value to take back for the name, nil when it is left out: only a
// table is, made to fit the game's table where the game has one. The value
// goes to the next place of kTakenValues too, for the copy.
int FitSavedName(lua_State* text)
{
    const SavedName& saved = *static_cast<const SavedName*>(lua_touserdata(text, 2));
    TakeBack& back = *saved.back;
    lua_settop(text, 1);
    lua_pushstring(text, saved.name);
    lua_rawget(text, 1);
    if (!lua_istable(text, -1)) {
        lua_pushnil(text);
        return 1;
    }
    if (lua_istable(back.game, saved.game))
        GameKinds(back).Push(2, saved.game);
    lua_getfield(text, LUA_REGISTRYINDEX, kTakenValues);
    lua_pushvalue(text, -2);
    lua_rawseti(text, -2, static_cast<int>(back.taken.size()) + 1);
    lua_pop(text, 1);
    return 1;
}

// Whether the saved name of the container at the top of the text's stack
// is taken back into the game's table of that number in targets: when the
// game's value of it is nil or a plain table, and the text's value, fitted
// to it, is plain. Adds its measure to the whole, which must stay within
// the text's allowance.
bool Measure(TakeBack& back, int target, const char* name)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    const int container = lua_gettop(text);
    const int gameTop = lua_gettop(game);
    luaL_checkstack(game, 2 * kMaxPlainDepth + kCopyStackRoom + 8, "saved data");
    lua_rawgeti(game, back.targets, target);
    lua_pushstring(game, name);
    lua_rawget(game, -2);
    const bool fits = lua_isnil(game, -1) || (lua_istable(game, -1) && IsPlain(game, -1, back.clock));
    RaiseIfSpent(game, back.clock);
    if (!fits) {
        lua_settop(game, gameTop);
        return false;
    }
    SavedName saved{&back, name, lua_gettop(game)};
    lua_getfield(text, LUA_REGISTRYINDEX, kFitSavedName);
    lua_pushvalue(text, container);
    lua_pushlightuserdata(text, &saved);
    const int status = lua_pcall(text, 2, 1, 0);
    lua_settop(game, gameTop);
    RaiseIfSpent(game, back.clock);
    if (status != 0) {
        const char* message = lua_tostring(text, -1);
        luaL_error(game, "%s", message ? message : "(no message)");
    }
    SavedForm::Result result = SavedForm::kNotPlain;
    if (!lua_isnil(text, -1))
        result = back.form.Measure(-1, name, std::strlen(name), back.maxBytes - back.bytes);
    lua_settop(text, container);
    RaiseIfSpent(game, back.clock);
    if (result == SavedForm::kNotPlain)
        return false;
    if (result == SavedForm::kOverBound)
        luaL_error(game, "the data taken back is over its bound (%s)", back.form.Why());
    back.bytes += back.form.Bytes();
    back.strings += back.form.Strings();
    if (back.strings > back.maxStrings)
        luaL_error(game, "the data taken back is over its bound (too many strings)");
    return true;
}

// Measures the saved name of the container at the top of the text's
// stack, for the game's table of that number in targets.
void VisitSavedName(TakeBack& back, int target, const char* name)
{
    if (Measure(back, target, name))
        back.taken.push_back({target, name});
}

// Appends {target, name, copy of the value, false} to the staging table.
void Stage(TakeBack& back, size_t index)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    const TakeBack::Taken& taken = back.taken[index];
    lua_createtable(game, 4, 0);
    lua_rawgeti(game, back.targets, taken.target);
    lua_rawseti(game, -2, 1);
    lua_pushstring(game, taken.name);
    lua_rawseti(game, -2, 2);
    lua_getfield(text, LUA_REGISTRYINDEX, kTakenValues);
    lua_rawgeti(text, -1, static_cast<int>(index) + 1);
    PlainCopy copy(text, game, back.memoTable, SIZE_MAX, back.memo, back.clock);
    const bool copied = copy.Push(-1);
    lua_pop(text, 2);
    if (!copied) {
        RaiseIfSpent(game, back.clock);
        luaL_error(game, "saved data changed while copied");
    }
    lua_rawseti(game, -2, 3);
    lua_pushboolean(game, 0);
    lua_rawseti(game, -2, 4);
    lua_rawseti(game, back.staging, ++back.staged);
}

// For each (name, stand-in) of the table at the top of the text's stack
// whose node the lookup finds: the stand-in's saved table for the node's
// table; for a layout, then its objects' stand-ins.
void VisitStandIns(TakeBack& back, const char* lookup, int layout = 0)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    const int table = lua_gettop(text);
    lua_pushnil(text);
    while (lua_next(text, table)) {
        lua_pushvalue(text, -2);
        const bool found = lua_type(text, -1) == LUA_TSTRING && PushGameNode(text, game, lookup, layout);
        lua_pop(text, 1);
        if (found) {
            const int target = ++back.targetCount;
            lua_rawseti(game, back.targets, target);
            VisitSavedName(back, target, kSavedField);
            if (!layout && std::strcmp(lookup, "getLayout") == 0) {
                lua_getfield(text, LUA_REGISTRYINDEX, kLayoutObjects);
                lua_pushvalue(text, -2);
                lua_rawget(text, -2);
                if (lua_istable(text, -1)) {
                    lua_rawgeti(game, back.targets, target);
                    VisitStandIns(back, "getObjectByName", lua_gettop(game));
                    lua_pop(game, 1);
                }
                lua_pop(text, 2);
            }
        }
        lua_pop(text, 1);
    }
}

// The story's state, then each layout's saved table and its objects', then
// the objects'.
void VisitAll(TakeBack& back)
{
    lua_State* text = back.text;
    lua_getfield(text, LUA_REGISTRYINDEX, kEnvironment);
    VisitSavedName(back, 1, kSavedGlobal);
    lua_pop(text, 1);
    lua_getfield(text, LUA_REGISTRYINDEX, kLayouts);
    VisitStandIns(back, "getLayout");
    lua_pop(text, 1);
    lua_getfield(text, LUA_REGISTRYINDEX, kObjects);
    VisitStandIns(back, "getObject");
    lua_pop(text, 1);
}

void PushStaging(lua_State* game)
{
    lua_pushlightuserdata(game, &g_StagingKey);
    lua_rawget(game, LUA_REGISTRYINDEX);
}

// Run protected in the game's state with the take-back as argument: fits,
// checks and measures, stages the copies, and makes sure every name to
// write is already a key of its table (false where it was nil), so that the
// writes need no memory.
int StageAll(lua_State* game)
{
    TakeBack& back = *static_cast<TakeBack*>(lua_touserdata(game, 1));
    lua_settop(game, 0);
    back.game = game;
    lua_newtable(game);
    back.targets = lua_gettop(game);
    lua_pushvalue(game, LUA_GLOBALSINDEX);
    lua_rawseti(game, back.targets, ++back.targetCount);
    VisitAll(back);

    lua_newtable(game);
    back.staging = lua_gettop(game);
    lua_pushlightuserdata(game, &g_StagingKey);
    lua_pushvalue(game, back.staging);
    lua_rawset(game, LUA_REGISTRYINDEX);
    lua_newtable(game);
    back.memoTable = lua_gettop(game);
    for (size_t i = 0; i < back.taken.size(); ++i)
        Stage(back, i);

    for (int i = 1; i <= back.staged; ++i) {
        lua_rawgeti(game, back.staging, i);
        lua_rawgeti(game, -1, 1);
        lua_rawgeti(game, -2, 2);
        lua_rawget(game, -2);
        const bool absent = lua_isnil(game, -1);
        lua_pop(game, 1);
        if (absent) {
            lua_rawgeti(game, -2, 2);
            lua_pushboolean(game, 0);
            lua_rawset(game, -3);
            lua_pushboolean(game, 1);
            lua_rawseti(game, -3, 4);
        }
        lua_pop(game, 2);
    }
    return 0;
}

// After StageAll: writes every staged value, or with discard takes the
// placeholders out again. Only keys that exist are set, so nothing here
// allocates or raises.
void FinishStaging(lua_State* game, bool discard)
{
    PushStaging(game);
    if (lua_istable(game, -1)) {
        const int staging = lua_gettop(game);
        for (int i = 1;; ++i) {
            lua_rawgeti(game, staging, i);
            if (!lua_istable(game, -1)) {
                lua_pop(game, 1);
                break;
            }
            lua_rawgeti(game, -1, 4);
            const bool placeholder = lua_toboolean(game, -1);
            lua_pop(game, 1);
            if (!discard || placeholder) {
                lua_rawgeti(game, -1, 1);
                lua_rawgeti(game, -2, 2);
                if (discard)
                    lua_pushnil(game);
                else
                    lua_rawgeti(game, -3, 3);
                lua_rawset(game, -3);
                lua_pop(game, 1);
            }
            lua_pop(game, 1);
        }
        lua_pushlightuserdata(game, &g_StagingKey);
        lua_pushnil(game);
        lua_rawset(game, LUA_REGISTRYINDEX);
    }
    lua_pop(game, 1);
}

std::string ErrorText(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    return message ? message : "(no message)";
}

// Text for one log line.
std::string LogLineText(const std::string& text)
{
    return EscapeForLogLine(text, kMaxReasonBytes);
}

void Refuse(const char* chunkName, const std::string& reason)
{
    const char* name = chunkName && (*chunkName == '=' || *chunkName == '@') ? chunkName + 1 : chunkName;
    const UntrustedLuaSource* source = UntrustedLuaSource::Current();
    const std::string file = source && !source->GetFile().empty() ? source->GetFile() : "(unnamed)";
    LogPrintf("Refused the Lua text %s of the saved game %s: %s\n", LogLineText(name ? name : "").c_str(),
              LogLineText(file).c_str(), LogLineText(reason).c_str());
}

// The text, handed to the compiler a piece at a time so that the clock is
// looked at while it compiles.
struct TextPieces {
    const std::string& text;
    size_t offset = 0;
};

const char* ReadTextPiece(lua_State* L, void* data, size_t* size)
{
    if (SandboxOf(L).clock.Spent())
        luaL_error(L, "%s", kOverTime);
    TextPieces& pieces = *static_cast<TextPieces*>(data);
    *size = std::min(kTextPiece, pieces.text.size() - pieces.offset);
    const char* piece = pieces.text.data() + pieces.offset;
    pieces.offset += *size;
    return *size ? piece : nullptr;
}

// Compiles and runs the text in its state, then takes its data back into
// the game. The reason when refused, else empty.
std::string CompileRunAndTakeBack(lua_State* L, Sandbox& box, const std::string& text, const char* chunkName,
                                  UntrustedLuaSource* source)
{
    lua_State* game = box.game;
    if (!lua_checkstack(game, kCopyStackRoom + 8))
        return "no stack";
    if (lua_cpcall(L, &SetUp, nullptr) != 0)
        return ErrorText(L);
    TextPieces pieces{text};
    if (box.clock.SpentNow() || lua_load(L, &ReadTextPiece, &pieces, chunkName) != 0 || box.clock.SpentNow())
        return box.clock.IsSpent() ? kOverTime : box.overMemory ? "memory cap exceeded" : ErrorText(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kEnvironment);
    lua_setfenv(L, -2);
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kHookStep);
    const int status = lua_pcall(L, 0, 0, 0);
    lua_sethook(L, nullptr, 0, 0);
    if (box.clock.SpentNow())
        return kOverTime;
    if (box.overBudget)
        return "work budget exceeded";
    if (box.overMemory)
        return "memory cap exceeded";
    if (status != 0)
        return ErrorText(L);

    // Nothing of the text runs any more: its state may grow while copying.
    box.cap = SIZE_MAX;
    box.blockCap = SIZE_MAX;
    lua_settop(L, 0);
    if (!lua_checkstack(L, 32))
        return "no stack";
    TakeBack back(L, box.clock);
    if (source) {
        back.maxBytes = source->takeBackBytesLeft + kUntrustedLuaFreeTakeBackBytes;
        back.maxStrings = source->takeBackStringsLeft + kUntrustedLuaFreeTakeBackStrings;
    }
    bool staged = lua_cpcall(game, &StageAll, &back) == 0;
    const std::string failure = box.clock.SpentNow() ? kOverTime : staged ? std::string() : ErrorText(game);
    staged = staged && failure.empty();
    FinishStaging(game, !staged);
    if (staged && source) {
        auto beyondFree = [](uint64_t used, uint64_t free) { return used > free ? used - free : 0; };
        source->takeBackBytesLeft -= beyondFree(back.bytes, kUntrustedLuaFreeTakeBackBytes);
        source->takeBackStringsLeft -= beyondFree(back.strings, kUntrustedLuaFreeTakeBackStrings);
    }
    return failure;
}

UntrustedLuaSource* g_Source = nullptr;

} // namespace

bool RunUntrustedLua(LuaState& state, const std::string& text, const char* chunkName, UntrustedLuaStats* stats)
{
    if (stats)
        *stats = UntrustedLuaStats();
    lua_State* game = state.GetInterpreter();
    if (!game || text.empty())
        return false;
    if (static_cast<unsigned char>(text[0]) == LUA_SIGNATURE[0]) {
        Refuse(chunkName, "a precompiled chunk");
        return false;
    }
    if (text.size() > kUntrustedLuaMemoryCap) {
        Refuse(chunkName, "longer than its memory cap");
        return false;
    }
    UntrustedLuaSource* source = UntrustedLuaSource::Current();
    if (source && source->cpuNanosecondsLeft == 0) {
        if (stats)
            stats->overTime = true;
        Refuse(chunkName, "the saved game's processor time is spent");
        return false;
    }
    if (source && text.size() > source->textBytesLeft) {
        Refuse(chunkName, "more Lua text than the saved game may hold");
        return false;
    }
    if (source)
        source->textBytesLeft -= text.size();

    // Numbers are read and written in the C form, whatever the locale.
    Platform::CLocaleScope cLocale;
    Sandbox box(source ? std::min<uint64_t>(kUntrustedLuaCpuNanoseconds, source->cpuNanosecondsLeft)
                       : kUntrustedLuaCpuNanoseconds);
    box.game = game;
    const int gameTop = lua_gettop(game);
    std::string failure = "no memory for a Lua state";
    if (lua_State* L = lua_newstate(&CountingAlloc, &box)) {
        failure = CompileRunAndTakeBack(L, box, text, chunkName, source);
        lua_close(L);
    }
    lua_settop(game, gameTop);
    if (source)
        source->cpuNanosecondsLeft -= std::min<uint64_t>(source->cpuNanosecondsLeft, box.clock.Elapsed());
    if (stats) {
        stats->peakBytes = box.peak;
        stats->overBudget = box.overBudget;
        stats->overTime = box.clock.IsSpent();
        stats->overMemory = box.overMemory;
    }
    if (!failure.empty()) {
        Refuse(chunkName, failure);
        return false;
    }
    return true;
}

UntrustedLuaSource::UntrustedLuaSource(const std::string& file) : m_File(file), m_Outer(g_Source)
{
    g_Source = this;
}

UntrustedLuaSource::~UntrustedLuaSource()
{
    g_Source = m_Outer;
}

UntrustedLuaSource* UntrustedLuaSource::Current()
{
    return g_Source;
}
