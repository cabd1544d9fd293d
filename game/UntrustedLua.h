#pragma once
// Running Lua text that came from outside the game's own data (saved games).

#include <string>

namespace Ov2 {
class LuaState;
}

// Runs text as a Lua chunk in a restricted environment: reads fall through
// to the game's globals except the names that reach files, processes,
// modules, the debug library, chunk loading, environments and coroutines
// (nil), "_G"
// reads as the environment itself, writes go through except to those names
// (dropped), and the environment's metatable is hidden. Binary chunks are
// refused and an instruction budget stops a runaway chunk. Failures are
// logged and dropped; false when the text did not run to its end.
bool RunUntrustedLua(Ov2::LuaState& state, const std::string& text, const char* chunkName);

// The instruction budget of one chunk.
constexpr int kUntrustedLuaInstructionBudget = 10000000;
