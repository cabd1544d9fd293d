/*
 * Wraps native functions as Lua C closures and runs their calls. Each wrapper is built inside a
 * Lua full userdata whose metatable "__gc" destroys it, and that userdata is the closure's only
 * upvalue. A global registry of live wrappers lets Dispatch and GC ignore any userdata that is not
 * a wrapper still alive. Dispatch turns a native exception into a Lua error, while GetArgs and
 * CallArgType share one rule for spreading a single table argument over the parameters.
 */
#include "engine/script/LuaWrapper.h"

#include "engine/script/LuaProtect.h"

#include <lua.hpp>

#include <exception>
#include <unordered_set>

namespace Ov2 {

namespace {

// Every live wrapper: Dispatch and "__gc" act only on these, whatever a
// script puts into a closure's upvalue or hands to the "__gc" function.
std::unordered_set<const LuaWrapperBase*>& LiveWrappers()
{
    // Allocated once and never freed, so wrappers destroyed late in shutdown still find the set.
    static auto* live = new std::unordered_set<const LuaWrapperBase*>();
    return *live;
}

LuaWrapperBase* FindWrapper(void* address)
{
    auto* wrapper = static_cast<LuaWrapperBase*>(address);
    // A null address or one not in the set yields null, so a foreign userdata is never cast and
    // used.
    return address && LiveWrappers().count(wrapper) ? wrapper : nullptr;
}

} // namespace

LuaWrapperBase::LuaWrapperBase(std::weak_ptr<LuaState> state, std::weak_ptr<const void> owner, bool hasOwner)
    : m_State(std::move(state)), m_Owner(std::move(owner)), m_HasOwner(hasOwner)
{
    LiveWrappers().insert(this);
}

LuaWrapperBase::~LuaWrapperBase()
{
    LiveWrappers().erase(this);
}

lua_State* LuaWrapperBase::GetState() const
{
    std::shared_ptr<LuaState> state = m_State.lock();
    return state ? state->GetInterpreter() : nullptr;
}

bool LuaWrapperBase::OwnerAlive(std::shared_ptr<const void>& keep) const
{
    if (!m_HasOwner)
        return true;
    keep = m_Owner.lock();
    return keep != nullptr;
}

int LuaWrapperBase::Dispatch(lua_State* L)
{
    // Upvalue 1 is the userdata that PushClosure attached.
    LuaWrapperBase* wrapper = FindWrapper(lua_touserdata(L, lua_upvalueindex(1)));
    if (!wrapper)
        return 0;
    std::string failure;
    {
        // The scope is closed before luaL_error below, which does not return normally.
        LuaDetail::DispatchScope scope(L);
        try {
            return wrapper->Call(L);
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    // A native exception becomes a Lua error of this call.
    return luaL_error(L, "%s", failure.c_str());
}

int LuaWrapperBase::GC(lua_State* L)
{
    // Only the destructor runs; the memory stays Lua's, and a second "__gc" finds nothing because
    // the destructor removed it from the set.
    if (LuaWrapperBase* wrapper = FindWrapper(lua_touserdata(L, 1)))
        wrapper->~LuaWrapperBase();
    return 0;
}

void LuaWrapperBase::PushClosure(lua_State* interpreter, std::size_t size, void (*construct)(void*, void*),
                                 void* data)
{
    int ref = LUA_NOREF;
    LuaDetail::ProtectAlways(interpreter, [&](lua_State* L) {
        // The metatable first: once the wrapper is built, nothing that may
        // fail comes before it has its "__gc".
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &LuaWrapperBase::GC);
        lua_setfield(L, -2, "__gc");
        void* memory = lua_newuserdata(L, size);
        construct(memory, data);
        // Stack goes from [metatable, userdata] to [userdata, metatable], so setmetatable pops the
        // metatable onto the userdata.
        lua_insert(L, -2);
        lua_setmetatable(L, -2);
        lua_pushcclosure(L, &LuaWrapperBase::Dispatch, 1);
        // The closure leaves the protected run through a registry reference.
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    // The protected body did not reach luaL_ref, so the caller still gets exactly one value.
    if (ref == LUA_NOREF) {
        lua_pushnil(interpreter);
        return;
    }
    lua_rawgeti(interpreter, LUA_REGISTRYINDEX, ref);
    // The slot is freed once the closure is back on the caller's stack.
    luaL_unref(interpreter, LUA_REGISTRYINDEX, ref);
}

void LuaWrapperBase::GetArgs(lua_State* L, const std::shared_ptr<LuaState>& state, LuaVar* out, int count)
{
    const int given = lua_gettop(L);
    bool spread = false;
    // For example, with count 2 and a single argument {10, 20} that has no "__cpp" entry, the
    // parameters are 10 and 20; a table with "__cpp" stays the first parameter.
    if (count >= 2 && given == 1 && lua_istable(L, 1)) {
        // One table of arguments, unless it is a script object.
        lua_pushstring(L, "__cpp");
        lua_rawget(L, 1);
        spread = lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    for (int i = 0; i < count; ++i) {
        if (spread) {
            lua_pushinteger(L, i + 1);
            lua_gettable(L, 1);
        } else if (i < given) {
            lua_pushvalue(L, i + 1);
        } else {
            lua_pushnil(L);
        }
        // Each handle holds its own registry reference to the value; missing values become nil
        // handles.
        out[i] = LuaVar(state, luaL_ref(L, LUA_REGISTRYINDEX));
    }
}

int LuaWrapperBase::CallArgType(int arg, int count)
{
    lua_State* L = LuaDetail::CurrentDispatch();
    if (!L || arg < 1)
        return LUA_TNONE;
    const int given = lua_gettop(L);
    if (count >= 2 && given == 1 && lua_istable(L, 1)) {
        lua_pushstring(L, "__cpp");
        lua_rawget(L, 1);
        const bool spread = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (spread) {
            lua_rawgeti(L, 1, arg);
            const int type = lua_type(L, -1);
            lua_pop(L, 1);
            return type;
        }
    }
    // Same rule as GetArgs, so the type matches what the conversion will see; past the given
    // arguments it reports nil, not none.
    return arg <= given ? lua_type(L, arg) : LUA_TNIL;
}

LuaObject* LuaWrapperBase::CheckSelf(lua_State* L, const LuaVar& value, int arg)
{
    // With an empty stack, checking index 1 raises the usual argument error.
    if (lua_gettop(L) == 0)
        return LuaObject::CheckObject(L, 1, arg);  // raises "table expected, got no value"
    value.PushTo(L);
    LuaObject* object = LuaObject::CheckObject(L, -1, arg);
    lua_pop(L, 1);
    return object;
}

} // namespace Ov2
