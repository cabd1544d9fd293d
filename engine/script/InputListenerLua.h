// The input flags of a listener in a script table.
#pragma once

#include "engine/core/base/InputListener.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

// Reads "inputactive|inputActive", "selfinputactive|selfInputActive",
// "childreninputactive|childrenInputActive" and "modal", each only when
// present.
void SetupInputListenerFromLua(iInputListener& listener, const LuaVar& table);
// Writes only what differs from the defaults.
void SaveInputListenerToLua(const iInputListener& listener, const LuaVar& table);

} // namespace Ov2
