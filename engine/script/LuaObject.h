#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

struct lua_State;

namespace Ov2 {

class LuaVar;

// Mixin of every native object that scripts see through a self table. The
// self table's field "__cpp" holds the object's handle as a light userdata
// (see CppAddress): its slot in a table of live objects and the slot's
// generation, which the destructor moves on. Native code gets the object
// back only through the checked casts below, which take a handle only while
// its slot still holds that generation: constant time, and lock-free.
class LuaObject {
public:
    LuaObject();
    LuaObject(const LuaObject& other);
    LuaObject& operator=(const LuaObject&) { return *this; }
    virtual ~LuaObject();

    // The object's self table.
    virtual LuaVar& GetLuaSelf() = 0;

    // The value to store in the self table's "__cpp" (the object's handle).
    void* CppAddress() const;

    // The live object of a "__cpp" handle; null for a handle of an object
    // that is gone and for any other pointer.
    static LuaObject* FromCppAddress(void* address);
    template <class T>
    static T* Cast(void* address)
    {
        LuaObject* object = FromCppAddress(address);
        return object ? Downcast<T>(object) : nullptr;
    }

    // dynamic_cast<T*>(object) for a live object. The outcome for the class
    // last met is kept per thread (a class's layout never changes), so calls
    // on objects of one class cast in constant time.
    template <class T>
    static T* Downcast(LuaObject* object)
    {
        struct Last {
            const std::type_info* type = nullptr;
            std::ptrdiff_t offset = 0;
            bool found = false;
        };
        thread_local Last last;
        const std::type_info* type = &typeid(*object);
        if (type == last.type)
            return last.found ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + last.offset) : nullptr;
        T* typed = dynamic_cast<T*>(object);
        last.type = type;
        last.found = typed != nullptr;
        last.offset = typed ? reinterpret_cast<char*>(typed) - reinterpret_cast<char*>(object) : 0;
        return typed;
    }

    // For native functions called from Lua: the object of the value at the
    // given stack index, checked as the argument number arg. Raises the Lua
    // argument error when the value is no table ("table expected, got ..."),
    // has no live object ("not a C++ object") or holds another class
    // ("Sprite expected, got Layout").
    template <class T>
    static T* CheckArg(lua_State* interpreter, int index, int arg)
    {
        LuaObject* object = CheckObject(interpreter, index, arg);
        T* typed = Downcast<T>(object);
        if (!typed)
            RaiseWrongClass(interpreter, arg, typeid(T), typeid(*object));
        return typed;
    }

    static LuaObject* CheckObject(lua_State* interpreter, int index, int arg);
    [[noreturn]] static void RaiseWrongClass(lua_State* interpreter, int arg, const std::type_info& wanted,
                                             const std::type_info& given);

private:
    std::uint32_t m_Slot = 0;
    std::uint32_t m_Generation = 0;
};

// Held where a Lua error must not leave native code, above all in the
// destructor of a script object that clears its self table: the object may
// die inside a script's call of a bound function, where a failing step
// would otherwise fail that call by leaving the destructor. While a shield
// lives, every Lua step of the binding runs in a protected call of its own
// and a failure is logged.
class LuaErrorShield {
public:
    LuaErrorShield();
    ~LuaErrorShield();
    LuaErrorShield(const LuaErrorShield&) = delete;
    LuaErrorShield& operator=(const LuaErrorShield&) = delete;
};

} // namespace Ov2
