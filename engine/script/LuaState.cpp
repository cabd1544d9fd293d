/*
 * Owns or borrows a Lua interpreter and maps any interpreter, or any of its threads, back to its
 * owning state through a list keyed by the interpreter's registry, which Wrap and OwnerOf search.
 * Init installs the alert, panic and print hooks and registers the owner; Close removes that entry
 * before closing, so nothing finds a dying interpreter. LoadChunk runs code in a protected call
 * with OnError as message handler and hands out its first result as a registry reference wrapped
 * in a LuaVar. Errors are reported by formatting the message, appending a traceback and logging
 * it.
 */
#include "engine/script/LuaState.h"

#include "engine/core/base/Storage.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaProtect.h"
#include "engine/script/LuaVar.h"

#include <lua.hpp>

#include <cstdio>
#include <vector>

namespace Ov2 {

namespace {

// Owning states by the registry of their interpreter, so that Wrap finds the
// owner of an interpreter that calls native code.
std::vector<std::pair<const void*, LuaState*>>& Owners()
{
    // Allocated once and never deleted, so the list stays usable while other statics are being
    // destroyed.
    static auto* owners = new std::vector<std::pair<const void*, LuaState*>>();
    return *owners;
}

const void* RegistryOf(lua_State* interpreter)
{
    // Every thread of one interpreter shares the registry, so its address identifies the
    // interpreter whichever thread is passed.
    return lua_topointer(interpreter, LUA_REGISTRYINDEX);
}

// Removes only the first entry for the state; Init adds at most one per owning state.
void ForgetOwner(const LuaState* state)
{
    auto& owners = Owners();
    for (auto it = owners.begin(); it != owners.end(); ++it) {
        if (it->second == state) {
            owners.erase(it);
            return;
        }
    }
}

// The format gets the line break and then the message, so "LuaState error:%s%s" logs "LuaState
// error:" on its own line followed by the message and traceback.
void Report(lua_State* interpreter, const char* format)
{
    std::string message = LuaState::FormatErrorMessage(interpreter);
    message += LuaState::BuildTraceback(interpreter, "\r\n");
    LogMessage("", StringFormat(format, "\r\n", message.c_str()));
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

LuaState::LuaState() : m_Owns(true)
{
    Init();
}

LuaState::LuaState(lua_State* interpreter) : m_Interpreter(interpreter), m_Owns(false) {}

LuaState::~LuaState()
{
    Close();
}

// Only an exact match on the main thread finds the owner; any other thread, or an owner not held
// by a shared pointer, gets a fresh borrowing state.
std::shared_ptr<LuaState> LuaState::Wrap(lua_State* interpreter)
{
    if (interpreter) {
        for (const auto& owner : Owners()) {
            if (owner.second->m_Interpreter == interpreter) {
                if (std::shared_ptr<LuaState> shared = owner.second->GetShared())
                    return shared;
            }
        }
    }
    return std::make_shared<LuaState>(interpreter);
}

std::shared_ptr<LuaState> LuaState::OwnerOf(const std::shared_ptr<LuaState>& state)
{
    if (!state || state->m_Owns || !state->m_Interpreter)
        return state;
    // Matching by registry rather than pointer lets a borrowing state of a coroutine find the
    // owner.
    const void* registry = RegistryOf(state->m_Interpreter);
    for (const auto& owner : Owners()) {
        if (owner.first == registry) {
            if (std::shared_ptr<LuaState> shared = owner.second->GetShared())
                return shared;
        }
    }
    return state;
}

std::shared_ptr<LuaState> LuaState::GetShared()
{
    // Empty when no shared pointer holds this state.
    return std::static_pointer_cast<LuaState>(weak_from_this().lock());
}

bool LuaState::Init()
{
    // Borrowing states are never initialised, and a second call on an owning state changes
    // nothing.
    if (!m_Owns)
        return true;
    if (m_Interpreter)
        return true;
    m_Interpreter = luaL_newstate();
    if (!m_Interpreter)
        return false;
    lua_State* L = m_Interpreter;
    lua_pushcfunction(L, &LuaState::OnAlert);
    lua_setfield(L, LUA_GLOBALSINDEX, "_ALERT");
    lua_atpanic(L, &LuaState::OnPanic);
    luaL_openlibs(L);
    lua_pushcfunction(L, &LuaState::SilentPrint);
    lua_setfield(L, LUA_GLOBALSINDEX, "print");
    // Scripts get a global "null" holding a light userdata with a null pointer.
    lua_pushlightuserdata(L, nullptr);
    lua_setfield(L, LUA_GLOBALSINDEX, "null");
    // Registered only after setup succeeded; a failed luaL_newstate leaves no entry.
    Owners().emplace_back(RegistryOf(L), this);
    return true;
}

void LuaState::Close()
{
    if (!m_Owns || !m_Interpreter)
        return;
    // Handles and wrappers destroyed while the interpreter closes must not
    // touch it any more.
    lua_State* interpreter = m_Interpreter;
    m_Interpreter = nullptr;
    ForgetOwner(this);
    lua_close(interpreter);
}

LuaVar LuaState::Load(const std::string& name, bool remember)
{
    return Load(name, LoadSourceFile, remember);
}

LuaVar LuaState::Load(const std::string& name, eLoadSource source, bool remember)
{
    // The pair is recorded even when loading then fails, and the chunk still runs on every call.
    if (remember) {
        const std::pair<std::string, eLoadSource> chunk(name, source);
        if (m_LoadedChunks.Find(chunk) == m_LoadedChunks.end())
            m_LoadedChunks.PushBack(chunk);
    }
    return LoadChunk(name, source);
}

LuaVar LuaState::DoString(const std::string& code)
{
    return LoadChunk(code, LoadSourceString);
}

LuaVar LuaState::LoadChunk(const std::string& name, eLoadSource source)
{
    std::shared_ptr<LuaState> self = GetShared();
    lua_State* interpreter = m_Interpreter;
    if (!interpreter)
        return LuaVar(self);
    int ref = LUA_REFNIL;
    // The chunk runs in a protected call with the error handler; the outer
    // protection only catches what loading itself may raise.
    LuaDetail::ProtectAlways(interpreter, [&](lua_State* L) {
        // Stack layout inside the job: top+1 is the message handler, top+2 onward the chunk's
        // results.
        const int top = lua_gettop(L);
        lua_pushcfunction(L, &LuaState::OnError);

        int status = 0;
        if (source == LoadSourceFile) {
            status = luaL_loadfile(L, name.c_str());
            if (status == LUA_ERRFILE && EndsWith(name, ".lua")) {
                // Drops the first load's error message but keeps the handler, then tries
                // "name.luac" for a missing "name.lua".
                lua_settop(L, top + 1);
                status = luaL_loadfile(L, (name + "c").c_str());
            }
        } else if (source == LoadSourceString) {
            const char* code = name.c_str();
            // The code also serves as the chunk name in error messages.
            status = luaL_loadbuffer(L, code, std::char_traits<char>::length(code), code);
        } else {
            // An unreadable file leaves the buffer empty: an empty chunk.
            MemoryBuffer_t<unsigned char> buffer;
            ReadFile(name, buffer, GetDefaultStorageMode());
            status = luaL_loadbuffer(L, reinterpret_cast<const char*>(buffer.GetData()),
                                     static_cast<size_t>(buffer.GetSize()), name.c_str());
        }
        // On a load or run failure ref stays LUA_REFNIL, so the result is nil; ProtectAlways drops
        // the leftover error value and handler.
        if (status != 0 || lua_pcall(L, 0, LUA_MULTRET, top + 1) != 0)
            return;
        // A state not held by a shared pointer gives no handles.
        if (lua_gettop(L) == top + 1 || !self)
            return;
        // With three results at top+2..top+4 this keeps only the first; luaL_ref then pops it into
        // the registry.
        lua_settop(L, top + 2);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    return LuaDetail::TakeRef(self, ref);
}

LuaVar LuaState::Globals()
{
    return LuaVar::FromStack(GetShared(), LUA_GLOBALSINDEX);
}

LuaTableEntry LuaState::Global(const std::string& name)
{
    LuaVar globals = Globals();
    // The global is not read here; the entry reads or writes it only when used.
    return LuaTableEntry(globals, globals.FromString(name));
}

LuaTableEntry LuaState::Global(const char* name)
{
    LuaVar globals = Globals();
    return LuaTableEntry(globals, globals.FromCString(name));
}

LuaVar LuaState::NewTable()
{
    LuaVar table(GetShared());
    table.MakeTable();
    return table;
}

std::string LuaState::Traceback()
{
    std::string text;
    // Run protected because pushing strings and calling the traceback may raise.
    if (m_Interpreter)
        LuaDetail::ProtectAlways(m_Interpreter, [&](lua_State* L) { text = BuildTraceback(L, ""); });
    return text;
}

std::string LuaState::BuildTraceback(lua_State* L, const char* message)
{
    static const char* const kNone = "<no traceback available>\n";
    // Every path restores the stack to this top before returning.
    const int top = lua_gettop(L);
    // Raw reads and a protected call: a script that replaced "debug" or its
    // traceback cannot break the error report.
    lua_pushstring(L, "debug");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return kNone;
    }
    lua_pushstring(L, "traceback");
    lua_rawget(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return kNone;
    }
    lua_pushstring(L, message);
    lua_pushinteger(L, 2);
    std::string text;
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_settop(L, top);
        return kNone;
    }
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* chars = lua_tolstring(L, -1, &length);
        text.assign(chars, length);
    }
    // The traceback is also printed to standard output, not only returned.
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    lua_settop(L, top);
    return text;
}

int LuaState::CollectGarbage()
{
    int freed = 0;
    // Collecting runs the scripts' "__gc" functions, which may fail.
    if (m_Interpreter) {
        LuaDetail::ProtectAlways(m_Interpreter, [&](lua_State* L) {
            // LUA_GCCOUNT is in kilobytes: 900 before and 600 after gives 300.
            const int before = lua_gc(L, LUA_GCCOUNT, 0);
            lua_gc(L, LUA_GCCOLLECT, 0);
            freed = before - lua_gc(L, LUA_GCCOUNT, 0);
        });
    }
    return freed;
}

void LuaState::GetNumberField(lua_State* L, const char* name, double& out)
{
    // Index 2 is fixed, so this suits a native function whose second argument is a table.
    lua_getfield(L, 2, name);
    if (lua_isnumber(L, -1))
        out = lua_tonumber(L, -1);
    lua_pop(L, 1);
}

std::string LuaState::TypeName(int type)
{
    // The numbers follow Lua's type constants, from LUA_TNONE at -1 to LUA_TTHREAD at 8.
    switch (type) {
    case -1: return "no variable";
    case 0: return "nil";
    case 1: return "boolean";
    case 2: return "light user data";
    case 3: return "number";
    case 4: return "string";
    case 5: return "table";
    case 6: return "function";
    case 7: return "user data";
    case 8: return "thread";
    default: return "unknown";
    }
}

std::string LuaState::FormatErrorMessage(lua_State* interpreter)
{
    std::string text;
    if (lua_type(interpreter, -1) == LUA_TSTRING || lua_type(interpreter, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* chars = lua_tolstring(interpreter, -1, &length);
        text.assign(chars, length);
    }
    const size_t first = text.find(':');
    if (first == std::string::npos)
        return text;
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos)
        return text;
    // "main.lua:12: bad value" has colons at 8 and 11 and becomes "main.lua(12) : bad value"; text
    // with fewer than two colons is returned as is.
    return text.substr(0, first) + "(" + text.substr(first + 1, second - first - 1) + ") " + text.substr(second);
}

int LuaState::OnError(lua_State* L)
{
    // Used as the message handler of LoadChunk's protected call, so run errors are logged with a
    // traceback.
    Report(L, "LuaState error:%s%s");
    return 0;
}

int LuaState::OnAlert(lua_State* L)
{
    Report(L, "LuaState alert:%s%s");
    return 0;
}

int LuaState::OnPanic(lua_State* L)
{
    Report(L, "LuaState panic:%s%s");
    return 0;
}

int LuaState::SilentPrint(lua_State* L)
{
    // Converts each argument with tostring exactly as print would, so __tostring metamethods and
    // their errors still run, but nothing is written.
    const int count = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_tostring(L, -1))
            return luaL_error(L, "'tostring' must return a string to 'print'");
        // Pops the converted string, leaving tostring on top for the next argument.
        lua_pop(L, 1);
    }
    return 0;
}

} // namespace Ov2
