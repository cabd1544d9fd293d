#pragma once
// Script functions that take their one parameter from their last argument,
// so that a plain call f(x) and a method-style call t:f(x) both work.

#include "engine/script/LuaVar.h"

#include <functional>

namespace Ov2 {

class LuaTableEntry;

// The value handed over is the last argument, or nil when there is none.
// The function returns nothing to Lua; it must hold what it acts on weakly.
using LastArgumentCallable = std::function<void(const LuaVar& last)>;

// Stores a new function at the entry.
void SetLastArgumentFunction(const LuaTableEntry& where, LastArgumentCallable callable);

} // namespace Ov2
