// The script side of input listeners: their flags in a script table.
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

namespace {

// Leaves out untouched when the value is nil and reports whether it was set, so absent keys change
// nothing.
bool ReadFlag(const LuaVar& table, const char* key, bool& out)
{
    const LuaVar value = table.Get(key);
    if (value.IsNil())
        return false;
    out = value.ToBoolLenient();
    return true;
}

} // namespace

void iInputListener::SetupFromLua(const LuaVar& table)
{
    // A value that is not a table leaves the listener unchanged.
    if (!table.IsTable())
        return;
    bool flag = false;
    if (ReadFlag(table, "inputactive|inputActive", flag))
        setInputActive(flag);
    if (ReadFlag(table, "selfinputactive|selfInputActive", flag))
        SetSelfInputActive(flag);
    if (ReadFlag(table, "childreninputactive|childrenInputActive", flag))
        SetChildrenInputActive(flag);
    if (ReadFlag(table, "modal", flag))
        SetModal(flag);
}

void iInputListener::SaveToLua(const LuaVar& table) const
{
    if (!table.IsTable())
        return;
    // Both flags off are written as one inputActive false; otherwise only a flag that is off is
    // written, and modal only when set, so a listener at its defaults adds no fields.
    if (!m_SelfInputActive && !m_ChildrenInputActive) {
        table.Field("inputActive").SetBool(false);
    } else {
        if (!m_SelfInputActive)
            table.Field("selfInputActive").SetBool(false);
        if (!m_ChildrenInputActive)
            table.Field("childrenInputActive").SetBool(false);
    }
    if (m_Modal)
        table.Field("modal").SetBool(true);
}

} // namespace Ov2
