#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/scene/ObjectRef.h"

namespace Ov2 {

class LuaVar;

// The callback slot of a widget (and of a few scene classes): a target held
// weakly and an optional native function. Firing calls a Lua function handed
// in at that moment or, failing that, the native function.
class iGuiMethod
{
public:
    // Its integer result is handed back by CallNative and otherwise ignored.
    using NativeFunction = int (*)(BaseObject* target, BaseObject* sender);

    explicit iGuiMethod(BaseObject* target = nullptr, NativeFunction function = nullptr);
    virtual ~iGuiMethod() = default;

    // The native function with (target, sender); only when one is set.
    virtual int CallNative(BaseObject* sender);
    // CallLua when value is a function, else InvokeNative.
    virtual void Invoke(const LuaVar& value, BaseObject* sender);
    virtual void InvokeNative(BaseObject* sender);
    // Calls the function with (sender, target), each as its self table when
    // it is a script object, else as a light userdata (nil for null).
    virtual void CallLua(const LuaVar& value, BaseObject* sender);

    // A scene node by its weak counter, another shared object by its weak
    // self reference; null clears.
    void SetTarget(BaseObject* object);
    // The target while it lives, else null. The callers that call out
    // (CallNative, CallLua) hold it alive for the length of the call.
    BaseObject* GetTarget() const;
    bool HasTarget() const { return m_Target.IsSet(); }

    // Written directly by the owners and by dialogs that bind them.
    NativeFunction m_NativeFunction = nullptr;

private:
    ObjectRef m_Target;
};

} // namespace Ov2
