#pragma once
// Native functions bound to Lua. A wrapper lives in a Lua full userdata
// (destroyed by its "__gc") that is the one upvalue of a C closure of
// LuaWrapperBase::Dispatch.
//
// Arguments: with two or more parameters and one table argument that is not
// a script object, parameter i is that table's entry [i]; otherwise
// parameter i is argument i (nil when absent).
// Conversions: int truncates toward zero, float and double are Lua numbers,
// bool is Lua truth, texts use Lua's string conversion, const LuaVar& is the
// argument itself. A pointer to a LuaObject class is the object behind the
// table's "__cpp": as the first parameter (a method's object) it is
// required, and a missing object or one of another class raises a Lua
// argument error; as a later parameter it is null when absent or of another
// class.
// Results: bool, numbers and enumerations, texts, LuaVar, a LuaObject
// pointer as its self table (nil for null), other pointers as a light
// userdata. Every function with a result returns exactly one.

#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaVar.h"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

struct lua_State;

namespace Ov2 {

class LuaWrapperBase {
public:
    LuaWrapperBase(std::weak_ptr<LuaState> state, std::weak_ptr<const void> owner, bool hasOwner);
    virtual ~LuaWrapperBase();

    LuaWrapperBase(const LuaWrapperBase&) = delete;
    LuaWrapperBase& operator=(const LuaWrapperBase&) = delete;

    // Performs one call from Lua; returns the number of results pushed.
    virtual int Call(lua_State* interpreter) = 0;

    static int Dispatch(lua_State* interpreter);
    static int GC(lua_State* interpreter);

    // The interpreter of the state, or null once it is gone.
    lua_State* GetState() const;

    // The Lua type (LUA_TNIL, LUA_TSTRING, ...) of parameter arg (from 1) of
    // the bound function of count parameters running innermost, with its
    // arguments taken as the call takes them; LUA_TNONE outside a call. Lets
    // a function refuse a kind its conversion would hide.
    static int CallArgType(int arg, int count);

protected:
    // Pushes the closure of a new wrapper of the given size, which construct
    // builds in the userdata's memory; nil when that fails.
    static void PushClosure(lua_State* interpreter, std::size_t size, void (*construct)(void* memory, void* data),
                            void* data);

    // Fills count handles from the arguments of the current call.
    static void GetArgs(lua_State* interpreter, const std::shared_ptr<LuaState>& state, LuaVar* out, int count);

    // Checked conversion of a method's object (argument arg).
    static LuaObject* CheckSelf(lua_State* interpreter, const LuaVar& value, int arg);

    std::shared_ptr<LuaState> LockState() const { return m_State.lock(); }
    // False once a weakly held owner has gone; keep holds it during the call.
    bool OwnerAlive(std::shared_ptr<const void>& keep) const;

    template <class T>
    static T ConvertArg(lua_State* interpreter, const LuaVar& value, int arg)
    {
        if constexpr (std::is_pointer_v<T>) {
            using Object = std::remove_cv_t<std::remove_pointer_t<T>>;
            static_assert(std::is_base_of_v<LuaObject, Object>, "object parameters must be LuaObjects");
            if (arg == 1) {
                LuaObject* object = CheckSelf(interpreter, value, arg);
                Object* typed = LuaObject::Downcast<Object>(object);
                if (!typed)
                    LuaObject::RaiseWrongClass(interpreter, arg, typeid(Object), typeid(*object));
                return typed;
            }
            return value.ToObject<Object>();
        } else if constexpr (std::is_same_v<T, bool>) {
            return value.ToBool();
        } else if constexpr (std::is_same_v<T, int>) {
            return value.ToInt();
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(value.ToNumber());
        } else if constexpr (std::is_same_v<T, std::string>) {
            return value.ToString();
        } else if constexpr (std::is_same_v<T, UTF8String>) {
            return value.ToUTF8String();
        } else {
            static_assert(std::is_same_v<T, LuaVar>, "unsupported parameter type");
            return value;
        }
    }

private:
    std::weak_ptr<LuaState> m_State;
    std::weak_ptr<const void> m_Owner;
    bool m_HasOwner;
};

// The bound function of the signature R(A...); the named templates below are
// the family's usual names.
template <class R, class... A>
class LuaBoundFunction : public LuaWrapperBase {
public:
    using Callable = std::function<R(A...)>;

    // Pushes the bound function onto the stack of the entry's (or handle's)
    // state; storing it is the caller's step (LuaTableEntry::SetFromStack).
    // With an owner given, the function returns nil once the owner is gone.
    static void Create(const LuaTableEntry& where, Callable callable)
    {
        Create(where.Table(), std::move(callable));
    }
    static void Create(const LuaVar& where, Callable callable) { Make(where, std::move(callable), {}, false); }
    static void Create(const LuaTableEntry& where, Callable callable, std::weak_ptr<const void> owner)
    {
        Make(where.Table(), std::move(callable), std::move(owner), true);
    }
    static void Create(const LuaVar& where, Callable callable, std::weak_ptr<const void> owner)
    {
        Make(where, std::move(callable), std::move(owner), true);
    }

    int Call(lua_State* interpreter) override
    {
        std::shared_ptr<LuaState> state = LockState();
        std::shared_ptr<const void> keep;
        if (!state || !OwnerAlive(keep)) {
            if constexpr (std::is_void_v<R>) {
                return 0;
            } else {
                LuaDetail::PushValue(interpreter, nullptr);
                return 1;
            }
        }
        return Invoke(interpreter, state, std::index_sequence_for<A...>());
    }

private:
    LuaBoundFunction(std::weak_ptr<LuaState> state, Callable callable, std::weak_ptr<const void> owner,
                     bool hasOwner)
        : LuaWrapperBase(std::move(state), std::move(owner), hasOwner), m_Callable(std::move(callable))
    {
    }

    static void Make(const LuaVar& where, Callable callable, std::weak_ptr<const void> owner, bool hasOwner)
    {
        lua_State* interpreter = where.Interpreter();
        if (!interpreter)
            return;
        auto construct = [&](void* memory) {
            new (memory) LuaBoundFunction(where.GetState(), std::move(callable), std::move(owner), hasOwner);
        };
        using Construct = decltype(construct);
        PushClosure(
            interpreter, sizeof(LuaBoundFunction),
            [](void* memory, void* data) { (*static_cast<Construct*>(data))(memory); }, &construct);
    }

    template <std::size_t... I>
    int Invoke(lua_State* interpreter, const std::shared_ptr<LuaState>& state, std::index_sequence<I...>)
    {
        constexpr int count = static_cast<int>(sizeof...(A));
        LuaVar handles[count > 0 ? count : 1];
        GetArgs(interpreter, state, handles, count);
        // Braced initialisation converts the arguments from left to right.
        std::tuple<std::decay_t<A>...> values{ConvertArg<std::decay_t<A>>(interpreter, handles[I], int(I) + 1)...};
        if constexpr (std::is_void_v<R>) {
            std::apply(m_Callable, values);
            return 0;
        } else {
            R result = std::apply(m_Callable, values);
            LuaDetail::PushValue(interpreter, result);
            return 1;
        }
    }

    Callable m_Callable;
};

using LuaWrapper = LuaBoundFunction<void>;
template <class A1>
using LuaWrapper1 = LuaBoundFunction<void, A1>;
template <class A1, class A2>
using LuaWrapper2 = LuaBoundFunction<void, A1, A2>;
template <class A1, class A2, class A3>
using LuaWrapper3 = LuaBoundFunction<void, A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using LuaWrapper4 = LuaBoundFunction<void, A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5>
using LuaWrapper5 = LuaBoundFunction<void, A1, A2, A3, A4, A5>;
template <class R>
using LuaWrapperRet = LuaBoundFunction<R>;
template <class R, class A1>
using LuaWrapperRet1 = LuaBoundFunction<R, A1>;
template <class R, class A1, class A2>
using LuaWrapperRet2 = LuaBoundFunction<R, A1, A2>;
template <class R, class A1, class A2, class A3>
using LuaWrapperRet3 = LuaBoundFunction<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4>
using LuaWrapperRet4 = LuaBoundFunction<R, A1, A2, A3, A4>;

template <class R, class... A>
void LuaTableEntry::SetFunction(std::function<R(A...)> callable) const
{
    if (!m_Table.Interpreter())
        return;
    LuaBoundFunction<R, A...>::Create(*this, std::move(callable));
    SetFromStack();
}

template <class T, class R, class... A>
void LuaTableEntry::SetFunction(const std::shared_ptr<T>& service, R (T::*method)(A...)) const
{
    if (!m_Table.Interpreter() || !service)
        return;
    T* object = service.get();
    LuaBoundFunction<R, A...>::Create(
        *this, [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); },
        std::weak_ptr<const void>(service));
    SetFromStack();
}

template <class T, class R, class... A>
void LuaTableEntry::SetFunction(const std::shared_ptr<T>& service, R (T::*method)(A...) const) const
{
    if (!m_Table.Interpreter() || !service)
        return;
    const T* object = service.get();
    LuaBoundFunction<R, A...>::Create(
        *this, [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); },
        std::weak_ptr<const void>(service));
    SetFromStack();
}

} // namespace Ov2
