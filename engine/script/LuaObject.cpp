#include "engine/script/LuaObject.h"

#include <lua.hpp>

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Ov2 {

namespace {

// The slots of live LuaObjects. A slot is never freed: when its object goes
// its generation moves on, so a handle kept in a script names nothing from
// then on, even after a new object took the slot. Slots are claimed and
// given back under the lock; reading one takes no lock.
struct Slot {
    std::atomic<LuaObject*> object{nullptr};
    std::atomic<std::uint32_t> generation{0};
};

constexpr unsigned kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kMaxChunks = 1u << 16;
// Set in every handle; no user-space address has it.
constexpr std::uintptr_t kHandleTag = std::uintptr_t(1) << 63;
static_assert(sizeof(void*) == 8, "handles need 64-bit pointers");

struct LiveObjects {
    std::mutex lock;
    std::atomic<Slot*> chunks[kMaxChunks] = {};
    std::uint32_t used = 0;  // slots ever claimed
    std::vector<std::uint32_t> free;
};

LiveObjects& Live()
{
    static auto* live = new LiveObjects();
    return *live;
}

Slot* SlotAt(LiveObjects& live, std::uint32_t index)
{
    Slot* chunk = live.chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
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
    if (!live.free.empty()) {
        m_Slot = live.free.back();
        live.free.pop_back();
    } else {
        m_Slot = live.used++;
        if (m_Slot >= kChunkSize * kMaxChunks)
            std::abort();  // more live script objects than addresses
        std::atomic<Slot*>& chunk = live.chunks[m_Slot >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new Slot[kChunkSize], std::memory_order_release);
    }
    Slot* slot = SlotAt(live, m_Slot);
    m_Generation = slot->generation.load(std::memory_order_relaxed);
    slot->object.store(this, std::memory_order_release);
}

LuaObject::LuaObject(const LuaObject&) : LuaObject() {}

LuaObject::~LuaObject()
{
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    Slot* slot = SlotAt(live, m_Slot);
    slot->object.store(nullptr, std::memory_order_release);
    const std::uint32_t next = m_Generation + 1;
    slot->generation.store(next, std::memory_order_release);
    // A slot whose generation would wrap is retired.
    if (next != 0xFFFFFFFFu)
        live.free.push_back(m_Slot);
}

void* LuaObject::CppAddress() const
{
    const std::uintptr_t handle = kHandleTag | (std::uintptr_t(m_Slot) << 32) | m_Generation;
    return reinterpret_cast<void*>(handle);
}

LuaObject* LuaObject::FromCppAddress(void* address)
{
    const auto handle = reinterpret_cast<std::uintptr_t>(address);
    if (!(handle & kHandleTag))
        return nullptr;
    const auto index = static_cast<std::uint32_t>((handle & ~kHandleTag) >> 32);
    const auto generation = static_cast<std::uint32_t>(handle);
    if (index >= kChunkSize * kMaxChunks)
        return nullptr;
    Slot* slot = SlotAt(Live(), index);
    if (!slot || slot->generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    LuaObject* object = slot->object.load(std::memory_order_acquire);
    // The slot may have changed hands meanwhile (another thread).
    if (slot->generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    return object;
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
