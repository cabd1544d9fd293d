/*
 * Fires a widget callback either into a Lua function or into a native function pointer, keeping
 * the weakly held target alive for the length of each call. Invoke picks the path by whether the
 * value handed in is a Lua function, and both paths lock the target first. CallWithTarget and
 * CallLua choose, for target and sender alike, between passing a script object and passing a raw
 * pointer.
 */
#include "engine/scene/GuiMethod.h"

#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

namespace {

template <class Sender>
void CallWithTarget(const LuaVar& function, Sender sender, BaseObject* target)
{
    // The cast decides the argument form; a null or dead target fails it and goes through the
    // void* overload.
    if (auto* scripted = dynamic_cast<LuaObject*>(target))
        function.Call(sender, scripted);
    else
        function.Call(sender, static_cast<void*>(target));
}

} // namespace

iGuiMethod::iGuiMethod(BaseObject* target, NativeFunction function)
    : m_NativeFunction(function)
{
    SetTarget(target);
}

void iGuiMethod::SetTarget(BaseObject* object)
{
    m_Target.Set(object);
}

BaseObject* iGuiMethod::GetTarget() const
{
    return m_Target.GetLiveObject();
}

int iGuiMethod::CallNative(BaseObject* sender)
{
    // The target stays alive until the function returns.
    const ObjectRef::Hold target = m_Target.Lock();
    // With no native function the result is 0; a target that has died arrives as null and the
    // function is still called.
    return m_NativeFunction ? m_NativeFunction(target.object, sender) : 0;
}

void iGuiMethod::Invoke(const LuaVar& value, BaseObject* sender)
{
    if (value.IsFunction())
        CallLua(value, sender);
    else
        InvokeNative(sender);
}

void iGuiMethod::InvokeNative(BaseObject* sender)
{
    if (m_NativeFunction)
        CallNative(sender);
}

void iGuiMethod::CallLua(const LuaVar& value, BaseObject* sender)
{
    // Invoke checks this already, but CallLua can be called directly, so it keeps its own guard.
    if (!value.IsFunction())
        return;
    // The target stays alive until the call returns.
    const ObjectRef::Hold hold = m_Target.Lock();
    BaseObject* target = hold.object;
    // The sender's form is chosen the same way as the target's, giving four argument combinations.
    if (auto* scripted = dynamic_cast<LuaObject*>(sender))
        CallWithTarget(value, scripted, target);
    else
        CallWithTarget(value, static_cast<void*>(sender), target);
}

} // namespace Ov2
