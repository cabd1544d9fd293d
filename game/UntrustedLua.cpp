#include "game/UntrustedLua.h"

#include "engine/platform/Log.h"
#include "engine/script/LuaState.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

using namespace Ov2;

namespace {

constexpr int kHookStep = 1000;
// What a read of one of the game's globals costs of the budget, besides
// one instruction per value copied.
constexpr int kGameReadCost = 100;
// Plain data: tables nest at most this deep and hold at most this many
// values in all; larger values are left out.
constexpr int kMaxPlainDepth = 32;
constexpr int kMaxPlainValues = 100000;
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

std::string g_SourceFile;

// The text's own state: its memory, its budget and the game it reads.
struct Sandbox {
    size_t used = 0;
    size_t peak = 0;
    size_t cap = kUntrustedLuaMemoryCap;
    int instructionsLeft = kUntrustedLuaInstructionBudget;
    bool overBudget = false;
    bool overMemory = false;
    lua_State* game = nullptr;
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

// Once the budget is spent the hook runs on every instruction and raises
// again, so nothing of the text runs on.
void Charge(lua_State* L, int cost);

void BudgetHook(lua_State* L, lua_Debug*)
{
    Charge(L, kHookStep);
}

void Charge(lua_State* L, int cost)
{
    Sandbox& box = SandboxOf(L);
    box.instructionsLeft -= cost;
    if (box.instructionsLeft > 0)
        return;
    box.instructionsLeft = 0;
    box.overBudget = true;
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "instruction budget exceeded");
}

int Absolute(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// Copies plain data (nil, booleans, numbers, strings and tables of these
// without metatables) from one state to another, shared tables and cycles
// as they are; without a target state it only checks. Reading the source
// never raises; errors of the target state (memory) propagate.
class PlainCopy {
public:
    PlainCopy(lua_State* from, lua_State* to) : m_From(from), m_To(to) {}

    // Pushes the copy of the value at index onto the target; false (nothing
    // pushed) when the value is not plain data.
    bool Push(int index)
    {
        index = Absolute(m_From, index);
        m_Seen.clear();
        m_Values = 0;
        if (!lua_checkstack(m_From, kCopyStackRoom))
            return false;
        if (!m_To)
            return Value(index, 0);
        const int top = lua_gettop(m_To);
        luaL_checkstack(m_To, kCopyStackRoom, "copy of saved data");
        lua_newtable(m_To);
        m_Memo = lua_gettop(m_To);
        if (!Value(index, 0)) {
            lua_settop(m_To, top);
            return false;
        }
        lua_replace(m_To, m_Memo);
        return true;
    }

    int Values() const { return m_Values; }

private:
    bool Value(int index, int depth)
    {
        if (++m_Values > kMaxPlainValues)
            return false;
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
        const auto seen = m_Seen.find(identity);
        if (seen != m_Seen.end()) {
            if (m_To)
                lua_rawgeti(m_To, m_Memo, seen->second);
            return true;
        }
        if (depth >= kMaxPlainDepth)
            return false;
        const int id = static_cast<int>(m_Seen.size()) + 1;
        m_Seen.emplace(identity, id);
        int table = 0;
        if (m_To) {
            lua_newtable(m_To);
            table = lua_gettop(m_To);
            lua_pushvalue(m_To, table);
            lua_rawseti(m_To, m_Memo, id);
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
    int m_Memo = 0;
    int m_Values = 0;
    std::unordered_map<const void*, int> m_Seen;
};

bool IsPlain(lua_State* L, int index)
{
    return PlainCopy(L, nullptr).Push(index);
}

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
    Charge(L, kGameReadCost);
    lua_State* game = SandboxOf(L).game;
    const int gameTop = lua_gettop(game);
    size_t length = 0;
    const char* name = lua_tolstring(L, 2, &length);
    lua_pushlstring(game, name, length);
    lua_rawget(game, LUA_GLOBALSINDEX);
    PlainCopy copy(game, L);
    const bool copied = copy.Push(-1);
    lua_settop(game, gameTop);
    Charge(L, copy.Values());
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
    lua_setfield(L, offered, LUA_STRLIBNAME);
    lua_getglobal(L, LUA_MATHLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "random");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    lua_setfield(L, offered, LUA_MATHLIBNAME);
    lua_pushcfunction(L, &StandInGetLayout);
    lua_setfield(L, offered, "getLayout");
    lua_pushcfunction(L, &StandInGetObject);
    lua_setfield(L, offered, "getObject");

    NewRegistryTable(L, kLayouts);
    NewRegistryTable(L, kLayoutObjects);
    NewRegistryTable(L, kObjects);
    lua_newtable(L); // layout stand-ins' metatable
    lua_newtable(L);
    lua_pushcfunction(L, &StandInGetObjectByName);
    lua_setfield(L, -2, "getObjectByName");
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

// Keys the game keeps for itself on its tables.
bool IsReservedKey(const char* key, size_t length)
{
    return length >= 2 && key[0] == '_' && key[1] == '_';
}

// Sets target[key] in the game (key at the top of the text's stack, value
// above it) when the game holds plain data there and the value is plain.
void TakeBack(lua_State* text, lua_State* game, int target)
{
    if (lua_type(text, -2) != LUA_TSTRING)
        return;
    size_t length = 0;
    const char* key = lua_tolstring(text, -2, &length);
    if (IsReservedKey(key, length))
        return;
    const int top = lua_gettop(game);
    lua_pushlstring(game, key, length);
    lua_pushvalue(game, -1);
    lua_gettable(game, target);
    const bool replaceable = IsPlain(game, -1);
    lua_pop(game, 1);
    if (replaceable && PlainCopy(text, game).Push(-1))
        lua_settable(game, target);
    lua_settop(game, top);
}

// Every field of the table at the top of the text's stack onto the game's
// table at target.
void TakeBackFields(lua_State* text, lua_State* game, int target)
{
    const int table = lua_gettop(text);
    lua_pushnil(text);
    while (lua_next(text, table)) {
        TakeBack(text, game, target);
        lua_pop(text, 1);
    }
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

// For each (name, stand-in) of the table at the top of the text's stack
// whose node the lookup finds: the stand-in's fields onto the node's table;
// for a layout, then its objects' stand-ins.
void TakeBackStandIns(lua_State* text, lua_State* game, const char* lookup, int layout = 0)
{
    const int table = lua_gettop(text);
    lua_pushnil(text);
    while (lua_next(text, table)) {
        lua_pushvalue(text, -2);
        const bool found = lua_type(text, -1) == LUA_TSTRING && PushGameNode(text, game, lookup, layout);
        lua_pop(text, 1);
        if (found) {
            const int node = lua_gettop(game);
            TakeBackFields(text, game, node);
            if (std::strcmp(lookup, "getLayout") == 0) {
                lua_getfield(text, LUA_REGISTRYINDEX, kLayoutObjects);
                lua_pushvalue(text, -2);
                lua_rawget(text, -2);
                if (lua_istable(text, -1))
                    TakeBackStandIns(text, game, "getObjectByName", node);
                lua_pop(text, 2);
            }
            lua_settop(game, node - 1);
        }
        lua_pop(text, 1);
    }
}

// Takes the text's plain data back into the game (run protected in the
// game's state, with the text's state as argument).
int TakeBackAll(lua_State* game)
{
    lua_State* text = static_cast<lua_State*>(lua_touserdata(game, 1));
    lua_settop(game, 0);
    lua_getfield(text, LUA_REGISTRYINDEX, kEnvironment);
    TakeBackFields(text, game, LUA_GLOBALSINDEX);
    lua_pop(text, 1);
    lua_getfield(text, LUA_REGISTRYINDEX, kLayouts);
    TakeBackStandIns(text, game, "getLayout");
    lua_pop(text, 1);
    lua_getfield(text, LUA_REGISTRYINDEX, kObjects);
    TakeBackStandIns(text, game, "getObject");
    lua_pop(text, 1);
    return 0;
}

std::string ErrorText(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    return message ? message : "(no message)";
}

void Refuse(const char* chunkName, const std::string& reason)
{
    const char* name = chunkName && (*chunkName == '=' || *chunkName == '@') ? chunkName + 1 : chunkName;
    LogPrintf("Refused the Lua text %s of the saved game %s: %s\n", name ? name : "",
              g_SourceFile.empty() ? "(unnamed)" : g_SourceFile.c_str(), reason.c_str());
}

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
    Sandbox box;
    box.game = game;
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
        lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, kHookStep);
        if (lua_pcall(L, 0, 0, 0) != 0)
            failure = ErrorText(L);
        lua_sethook(L, nullptr, 0, 0);
    }
    if (box.overBudget)
        failure = "instruction budget exceeded";
    else if (box.overMemory)
        failure = "memory cap exceeded";
    // Nothing of the text runs any more: its state may grow while copying.
    box.cap = SIZE_MAX;
    if (failure.empty()) {
        lua_settop(L, 0);
        if (lua_cpcall(game, &TakeBackAll, L) != 0)
            failure = ErrorText(game);
    }
    lua_settop(game, gameTop);
    if (stats) {
        stats->peakBytes = box.peak;
        stats->overBudget = box.overBudget;
        stats->overMemory = box.overMemory;
    }
    lua_close(L);
    if (!failure.empty()) {
        Refuse(chunkName, failure);
        return false;
    }
    return true;
}

UntrustedLuaSource::UntrustedLuaSource(const std::string& file) : m_Previous(g_SourceFile)
{
    g_SourceFile = file;
}

UntrustedLuaSource::~UntrustedLuaSource()
{
    g_SourceFile = m_Previous;
}
