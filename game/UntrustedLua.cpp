#include "game/UntrustedLua.h"

#include "engine/platform/CLocale.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace Ov2;

namespace {

// Instructions between two calls of the budget hook.
constexpr int kHookStep = 100;
// Milliseconds between two reads of the processor time.
constexpr uint64_t kCpuCheckMilliseconds = 2;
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

// Registry fields of the text's own state.
const char* const kEnvironment = "environment";
const char* const kLayouts = "layouts";             // name -> stand-in
const char* const kLayoutObjects = "layoutObjects"; // layout stand-in -> (name -> stand-in)
const char* const kObjects = "objects";             // name -> stand-in
const char* const kLayoutMeta = "layoutMeta";

const char* const kBaseFunctions[] = {"assert", "error",  "ipairs",   "next", "pairs", "rawequal",
                                      "rawget", "rawset", "tonumber", "tostring", "type"};
// Pattern matching can backtrack for ever inside one call; a dump is a
// way to binary chunks. Saved state needs neither.
const char* const kLeftOutStringFunctions[] = {"dump", "find", "gmatch", "gsub", "match"};

// Its address keys, in the game's registry, what a take-back is about to write.
char g_StagingKey = 0;

// The tables a copy has met: identity -> number in the copy's memo table.
// It lives outside the Lua calls that may raise, so a raise leaks nothing.
struct CopyMemo {
    std::unordered_map<const void*, int> seen;
    std::vector<const void*> added; // tables first met in the current value
    int lastId = 0;
};

// The text's own state: its memory, its budget and the game it reads.
struct Sandbox {
    size_t used = 0;
    size_t peak = 0;
    size_t cap = kUntrustedLuaMemoryCap;
    long long workLeft = kUntrustedLuaInstructionBudget;
    uint64_t cpuStart = 0;
    uint64_t cpuLimit = kUntrustedLuaCpuNanoseconds;
    uint64_t nextCpuCheck = 0; // on the cheaper monotonic clock, in milliseconds
    bool overBudget = false;
    bool overTime = false;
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
    if (newSize > oldSize && newSize - oldSize > box.cap - box.used) {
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
    Sandbox& box = SandboxOf(L);
    // Processor time never runs ahead of the monotonic clock, which is
    // cheaper to read: the processor time is read every few milliseconds.
    const uint64_t now = Platform::GetMilliseconds();
    if (now >= box.nextCpuCheck && !box.overTime) {
        box.nextCpuCheck = now + kCpuCheckMilliseconds;
        box.overTime = Platform::GetThreadCpuNanoseconds() - box.cpuStart > box.cpuLimit;
    }
    if (box.overTime)
        Stop(L, "processor time limit exceeded");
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

// Copies plain data (nil, booleans, numbers, strings and tables of these
// without metatables) from one state to another, shared tables and cycles
// as they are: a table met again, in the same value or in a later one of
// the same memo, is the same copy. Without a target state it only checks.
// Reading the source never raises; errors of the target state (memory)
// propagate.
class PlainCopy {
public:
    // memoTable: a table on the target's stack that keeps the copies made.
    PlainCopy(lua_State* from, lua_State* to, int memoTable, size_t maxValues, CopyMemo& memo)
        : m_From(from), m_To(to), m_MemoTable(to ? Absolute(to, memoTable) : 0), m_MaxValues(maxValues), m_Memo(memo)
    {
    }

    // Pushes the copy of the value at index onto the target; false (nothing
    // pushed) when the value is not plain data or holds more than the
    // copy's most values.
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
        if (++m_Values > m_MaxValues)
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
            if (!Value(value - 1, depth + 1) || !Value(value, depth + 1)) {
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
    size_t m_Values = 0;
    size_t m_TotalValues = 0;
    size_t m_TotalBytes = 0;
};

bool IsPlain(lua_State* L, int index)
{
    CopyMemo memo;
    return PlainCopy(L, nullptr, 0, kMaxPlainValues, memo).Push(index);
}

// The size of plain values as the game's saver writes them out: every
// table, key and value once per place it is named, so that a table shared
// by many names counts once for each. Tables are measured once and
// remembered. A value of another kind, a table that contains itself or
// tables nested deeper than kMaxPlainDepth have no size.
class SavedSize {
public:
    struct Size {
        uint64_t values = 0;
        uint64_t bytes = 0;
        int height = 0; // levels of tables
    };

    explicit SavedSize(lua_State* L) : m_L(L) {}

    // The size of the value at index; false when it has none.
    bool Of(int index, Size& size)
    {
        if (!lua_checkstack(m_L, kCopyStackRoom))
            return false;
        return Value(Absolute(m_L, index), 0, size) == kSized;
    }

private:
    enum Result { kSized, kNotPlain, kTooDeep };
    // Large enough for any bound, small enough that sums never overflow.
    static constexpr uint64_t kHuge = uint64_t(1) << 60;

    static uint64_t Sum(uint64_t a, uint64_t b) { return std::min(a + b, kHuge); }

    Result Value(int index, int depth, Size& size)
    {
        size = Size();
        size.values = 1;
        switch (lua_type(m_L, index)) {
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER:
            return kSized;
        case LUA_TSTRING:
            size.bytes = lua_objlen(m_L, index);
            return kSized;
        case LUA_TTABLE:
            return Table(index, depth, size);
        default:
            return kNotPlain;
        }
    }

    Result Table(int index, int depth, Size& size)
    {
        const void* identity = lua_topointer(m_L, index);
        if (m_NotPlain.count(identity))
            return kNotPlain;
        const auto sized = m_Sized.find(identity);
        if (sized != m_Sized.end()) {
            size = sized->second;
            return depth + size.height > kMaxPlainDepth ? kTooDeep : kSized;
        }
        if (m_Open.count(identity)) { // it contains itself
            m_NotPlain.insert(identity);
            return kNotPlain;
        }
        if (lua_getmetatable(m_L, index)) {
            lua_pop(m_L, 1);
            m_NotPlain.insert(identity);
            return kNotPlain;
        }
        if (depth >= kMaxPlainDepth)
            return kTooDeep;
        m_Open.insert(identity);
        Size entry;
        Result result = kSized;
        lua_pushnil(m_L);
        while (lua_next(m_L, index)) {
            const int value = lua_gettop(m_L);
            for (int part = value - 1; part <= value && result == kSized; ++part) {
                result = Value(part, depth + 1, entry);
                size.values = Sum(size.values, entry.values);
                size.bytes = Sum(size.bytes, entry.bytes);
                size.height = std::max(size.height, entry.height);
            }
            if (result != kSized) {
                lua_pop(m_L, 2);
                break;
            }
            lua_pop(m_L, 1);
        }
        m_Open.erase(identity);
        if (result == kNotPlain)
            m_NotPlain.insert(identity);
        if (result != kSized)
            return result;
        ++size.height;
        m_Sized.emplace(identity, size);
        return kSized;
    }

    lua_State* m_L;
    std::unordered_map<const void*, Size> m_Sized;
    std::unordered_set<const void*> m_NotPlain;
    std::unordered_set<const void*> m_Open; // tables being measured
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
    PlainCopy copy(game, L, -1, kMaxPlainValues, box.readMemo);
    const bool copied = copy.Push(-1);
    lua_settop(game, gameTop);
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

// string.rep whose result fits the memory cap; refused before any work.
int BoundedRep(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const lua_Number count = luaL_checknumber(L, 2);
    if (length == 0 || !(count >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (count > static_cast<lua_Number>(kUntrustedLuaMemoryCap / length))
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

// Takes the plain data a text assigned back into the game in three steps,
// so that a refusal changes nothing: every assignment is checked and
// measured (the whole against the bound), then the values are copied into
// a staging table of the game, then written. The staging is run protected
// in the game's state; this record lives outside it, so a raise leaks
// nothing.
struct TakeBack {
    explicit TakeBack(lua_State* textState) : text(textState), size(textState) {}

    lua_State* text;
    lua_State* game = nullptr;
    SavedSize size;
    CopyMemo memo;
    uint64_t maxValues = kUntrustedLuaTakeBackValues;
    uint64_t maxBytes = kUntrustedLuaTakeBackBytes;
    uint64_t values = 0;
    uint64_t bytes = 0;
    bool copying = false;        // the second visit
    std::vector<char> taken;     // per field visited: taken back
    std::vector<int> nodes;      // per stand-in visited: its number in targets, 0 when not found
    size_t field = 0;            // positions of the second visit
    size_t standIn = 0;
    int targets = 0;             // game stack: the tables written to (1: the globals)
    int targetCount = 0;
    int staging = 0;             // game stack: {target, key, value, placeholder set} per write
    int memoTable = 0;           // game stack: the copies of the text's tables
    int staged = 0;
};

// Keys the game keeps for itself on its tables.
bool IsReservedKey(const char* key, size_t length)
{
    return length >= 2 && key[0] == '_' && key[1] == '_';
}

// Whether the field (key at -2 of the text's stack, value at -1) is taken
// back into the game's table: a name whose value in the game is plain data,
// and a value with a size. Adds its size to the whole.
bool Measure(TakeBack& back, int target)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    if (lua_type(text, -2) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* key = lua_tolstring(text, -2, &length);
    if (IsReservedKey(key, length))
        return false;
    lua_rawgeti(game, back.targets, target);
    lua_pushlstring(game, key, length);
    lua_gettable(game, -2);
    const bool replaceable = IsPlain(game, -1);
    lua_pop(game, 2);
    SavedSize::Size size;
    if (!replaceable || !back.size.Of(-1, size))
        return false;
    back.values += size.values + 1; // the name too
    back.bytes += size.bytes + length;
    if (back.values > back.maxValues || back.bytes > back.maxBytes)
        luaL_error(game, "the data taken back would exceed %f values or %f bytes",
                   static_cast<lua_Number>(back.maxValues), static_cast<lua_Number>(back.maxBytes));
    return true;
}

// Appends {target, key, copy of the value, false} to the staging table.
void Stage(TakeBack& back, int target)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    lua_createtable(game, 4, 0);
    lua_rawgeti(game, back.targets, target);
    lua_rawseti(game, -2, 1);
    size_t length = 0;
    const char* key = lua_tolstring(text, -2, &length);
    lua_pushlstring(game, key, length);
    lua_rawseti(game, -2, 2);
    PlainCopy copy(text, game, back.memoTable, SIZE_MAX, back.memo);
    if (!copy.Push(-1))
        luaL_error(game, "saved data changed while copied");
    lua_rawseti(game, -2, 3);
    lua_pushboolean(game, 0);
    lua_rawseti(game, -2, 4);
    lua_rawseti(game, back.staging, ++back.staged);
}

// Every field of the table at the top of the text's stack, for the game's
// table of that number in targets.
void VisitFields(TakeBack& back, int target)
{
    lua_State* text = back.text;
    const int table = lua_gettop(text);
    lua_pushnil(text);
    while (lua_next(text, table)) {
        if (!back.copying)
            back.taken.push_back(Measure(back, target));
        else if (back.taken[back.field++])
            Stage(back, target);
        lua_pop(text, 1);
    }
}

// For each (name, stand-in) of the table at the top of the text's stack
// whose node the lookup finds (found on the first visit): the stand-in's
// fields for the node's table; for a layout, then its objects' stand-ins.
void VisitStandIns(TakeBack& back, const char* lookup, int layout = 0)
{
    lua_State* text = back.text;
    lua_State* game = back.game;
    const int table = lua_gettop(text);
    lua_pushnil(text);
    while (lua_next(text, table)) {
        int target = 0;
        if (back.copying) {
            target = back.nodes[back.standIn++];
        } else {
            lua_pushvalue(text, -2);
            if (lua_type(text, -1) == LUA_TSTRING && PushGameNode(text, game, lookup, layout)) {
                target = ++back.targetCount;
                lua_rawseti(game, back.targets, target);
            }
            lua_pop(text, 1);
            back.nodes.push_back(target);
        }
        if (target) {
            VisitFields(back, target);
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

// The globals, then each layout's fields and its objects', then the objects'.
void VisitAll(TakeBack& back)
{
    lua_State* text = back.text;
    lua_getfield(text, LUA_REGISTRYINDEX, kEnvironment);
    VisitFields(back, 1);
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

// Run protected in the game's state with the take-back as argument: checks
// and measures, stages the copies, and makes sure every name to write is
// already a key of its table (false where it was nil), so that the writes
// need no memory.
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
    back.copying = true;
    VisitAll(back);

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

void Refuse(const char* chunkName, const std::string& reason)
{
    const char* name = chunkName && (*chunkName == '=' || *chunkName == '@') ? chunkName + 1 : chunkName;
    const UntrustedLuaSource* source = UntrustedLuaSource::Current();
    const std::string file = source && !source->GetFile().empty() ? source->GetFile() : "(unnamed)";
    LogPrintf("Refused the Lua text %s of the saved game %s: %s\n", name ? name : "", file.c_str(), reason.c_str());
}

UntrustedLuaSource* g_Source = nullptr;

} // namespace

bool RunUntrustedLua(LuaState& state, const std::string& text, const char* chunkName, UntrustedLuaStats* stats)
{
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
    // Numbers are read and written in the C form, whatever the locale.
    Platform::CLocaleScope cLocale;
    UntrustedLuaSource* source = UntrustedLuaSource::Current();
    Sandbox box;
    box.game = game;
    if (source)
        box.cpuLimit = std::min<uint64_t>(box.cpuLimit, source->cpuNanosecondsLeft);
    lua_State* L = lua_newstate(&CountingAlloc, &box);
    if (!L) {
        Refuse(chunkName, "no memory for a Lua state");
        return false;
    }
    const int gameTop = lua_gettop(game);
    std::string failure;
    if (!lua_checkstack(game, kCopyStackRoom + 8)) {
        failure = "no stack";
    } else if (lua_cpcall(L, &SetUp, nullptr) != 0) {
        failure = ErrorText(L);
    } else if (luaL_loadbuffer(L, text.data(), text.size(), chunkName) != 0) {
        failure = ErrorText(L);
    } else {
        lua_getfield(L, LUA_REGISTRYINDEX, kEnvironment);
        lua_setfenv(L, -2);
        box.cpuStart = Platform::GetThreadCpuNanoseconds();
        lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kHookStep);
        if (lua_pcall(L, 0, 0, 0) != 0)
            failure = ErrorText(L);
        lua_sethook(L, nullptr, 0, 0);
        if (source)
            source->cpuNanosecondsLeft -= std::min<uint64_t>(source->cpuNanosecondsLeft,
                                                             Platform::GetThreadCpuNanoseconds() - box.cpuStart);
    }
    if (box.overTime)
        failure = "processor time limit exceeded";
    else if (box.overBudget)
        failure = "work budget exceeded";
    else if (box.overMemory)
        failure = "memory cap exceeded";
    // Nothing of the text runs any more: its state may grow while copying.
    box.cap = SIZE_MAX;
    if (failure.empty()) {
        lua_settop(L, 0);
        if (!lua_checkstack(L, 32)) {
            failure = "no stack";
        } else {
            TakeBack back(L);
            if (source) {
                back.maxValues = source->takeBackValuesLeft;
                back.maxBytes = source->takeBackBytesLeft;
            }
            const bool staged = lua_cpcall(game, &StageAll, &back) == 0;
            if (!staged)
                failure = ErrorText(game);
            FinishStaging(game, !staged);
            if (staged && source) {
                source->takeBackValuesLeft -= back.values;
                source->takeBackBytesLeft -= back.bytes;
            }
        }
    }
    lua_settop(game, gameTop);
    if (stats) {
        stats->peakBytes = box.peak;
        stats->overBudget = box.overBudget;
        stats->overTime = box.overTime;
        stats->overMemory = box.overMemory;
    }
    lua_close(L);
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
