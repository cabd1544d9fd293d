#include "engine/script/InputListenerLua.h"

namespace Ov2 {

namespace {

bool ReadFlag(const LuaVar& table, const char* key, bool& out)
{
    const LuaVar value = table.Get(key);
    if (value.IsNil())
        return false;
    out = value.ToBoolLenient();
    return true;
}

} // namespace

void SetupInputListenerFromLua(iInputListener& listener, const LuaVar& table)
{
    if (!table.IsTable())
        return;
    bool flag = false;
    if (ReadFlag(table, "inputactive|inputActive", flag))
        listener.setInputActive(flag);
    if (ReadFlag(table, "selfinputactive|selfInputActive", flag))
        listener.SetSelfInputActive(flag);
    if (ReadFlag(table, "childreninputactive|childrenInputActive", flag))
        listener.SetChildrenInputActive(flag);
    if (ReadFlag(table, "modal", flag))
        listener.SetModal(flag);
}

void SaveInputListenerToLua(const iInputListener& listener, const LuaVar& table)
{
    if (!table.IsTable())
        return;
    if (!listener.IsSelfInputActive() && !listener.IsChildrenInputActive()) {
        table.Field("inputActive").SetBool(false);
    } else {
        if (!listener.IsSelfInputActive())
            table.Field("selfInputActive").SetBool(false);
        if (!listener.IsChildrenInputActive())
            table.Field("childrenInputActive").SetBool(false);
    }
    if (listener.IsModal())
        table.Field("modal").SetBool(true);
}

} // namespace Ov2
