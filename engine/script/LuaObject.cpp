#include "engine/script/LuaObject.h"

#include <lua.hpp>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace Ov2 {

namespace {

// Every live LuaObject, so that a "__cpp" address taken from a script is
// used only while it names a live object.
struct LiveObjects {
    std::mutex lock;
    std::unordered_set<const LuaObject*> objects;
};

LiveObjects& Live()
{
    static auto* live = new LiveObjects();
    return *live;
}

// "Ov2::Sprite" gives "Sprite"; names outside the engine stay whole.
std::string ShortClassName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    if (name.compare(0, 5, "Ov2::") == 0)
        name.erase(0, 5);
    return name;
}

} // namespace

LuaObject::LuaObject()
{
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.objects.insert(this);
}

LuaObject::LuaObject(const LuaObject&) : LuaObject() {}

LuaObject::~LuaObject()
{
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.objects.erase(this);
}

LuaObject* LuaObject::FromCppAddress(void* address)
{
    if (!address)
        return nullptr;
    auto* object = static_cast<LuaObject*>(address);
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    return live.objects.count(object) ? object : nullptr;
}

LuaObject* LuaObject::CheckObject(lua_State* L, int index, int arg)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    if (lua_type(L, index) != LUA_TTABLE) {
        luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", lua_typename(L, LUA_TTABLE),
                                              luaL_typename(L, index)));
        std::abort();  // luaL_argerror does not return
    }
    lua_getfield(L, index, "__cpp");
    void* address = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    LuaObject* object = FromCppAddress(address);
    if (!object) {
        luaL_argerror(L, arg, "not a C++ object");
        std::abort();
    }
    return object;
}

void LuaObject::RaiseWrongClass(lua_State* L, int arg, const std::type_info& wanted, const std::type_info& given)
{
    const std::string wantedName = ShortClassName(wanted);
    const std::string givenName = ShortClassName(given);
    luaL_argerror(L, arg, lua_pushfstring(L, "%s expected, got %s", wantedName.c_str(), givenName.c_str()));
    std::abort();
}

} // namespace Ov2
