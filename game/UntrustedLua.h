#pragma once
// Running Lua text that came from outside the game's own data (saved games).

#include <cstddef>
#include <string>

namespace Ov2 {
class LuaState;
}

// What one run of outside text cost.
struct UntrustedLuaStats {
    size_t peakBytes = 0;    // most memory the text's own Lua state held
    bool overBudget = false; // stopped by the work budget
    bool overTime = false;   // stopped by the processor time limit
    bool overMemory = false; // stopped by the memory cap
};

// Runs text as a Lua chunk in a Lua state of its own, with a memory cap, a
// work budget and a processor time limit that nothing in the text can catch
// (no protected calls, coroutines or loaders are offered). The text sees a
// few base functions, a string library without patterns or dumps, math
// without the random source, and reads of the game's globals that hold
// plain data (copies: strings, numbers, booleans, tables of these).
// "getLayout", "getObject" and a layout's "getObjectByName" give tables
// that stand for the game's nodes. When the text has run to its end, the
// plain data it assigned to globals and to those tables is copied into the
// game's state, tables shared between names staying shared; a name or field
// that holds anything but plain data in the game is left as it is, and
// values of other kinds and tables that contain themselves are left out.
// All the data taken back is bounded as the game's saver would write it out
// (kUntrustedLuaTakeBackValues, kUntrustedLuaTakeBackBytes) and checked
// before anything is written. Anything that stops the text, or data over
// that bound, refuses it whole with one log line naming the saved file (see
// UntrustedLuaSource) and changes nothing in the game. False when refused.
bool RunUntrustedLua(Ov2::LuaState& state, const std::string& text, const char* chunkName,
                     UntrustedLuaStats* stats = nullptr);

// The work budget of one chunk: a unit per instruction, per call of an
// offered function and per value read from the game's globals, four per
// byte of the strings such a call takes and gives or such a read copies.
constexpr long long kUntrustedLuaInstructionBudget = 10000000;
// The processor time one chunk may take, checked every few instructions:
// it stops what the budget cannot see (operators on long strings).
constexpr unsigned long long kUntrustedLuaCpuNanoseconds = 500000000;
// The most memory the Lua state of one chunk may hold; a longer text is
// refused unread.
constexpr size_t kUntrustedLuaMemoryCap = 4u << 20;
// The most a chunk may take back into the game, counted as the game's
// saver writes it out (a table once per place it is named): values
// (tables, keys and values) and string bytes.
constexpr size_t kUntrustedLuaTakeBackValues = 200000;
constexpr size_t kUntrustedLuaTakeBackBytes = kUntrustedLuaMemoryCap;
// The processor time all the chunks of one saved game may take together.
constexpr unsigned long long kUntrustedLuaSavedGameCpuNanoseconds = 2 * kUntrustedLuaCpuNanoseconds;

// Names the saved file whose texts run while it lives (for the log lines).
// Its texts share one processor time (kUntrustedLuaSavedGameCpuNanoseconds,
// each text at most kUntrustedLuaCpuNanoseconds) and one bound of what they
// take back (kUntrustedLuaTakeBackValues, kUntrustedLuaTakeBackBytes), so
// that a saved game as a whole restores within them.
class UntrustedLuaSource {
public:
    explicit UntrustedLuaSource(const std::string& file);
    ~UntrustedLuaSource();
    UntrustedLuaSource(const UntrustedLuaSource&) = delete;
    UntrustedLuaSource& operator=(const UntrustedLuaSource&) = delete;

    // The source whose texts run now, or null.
    static UntrustedLuaSource* Current();
    const std::string& GetFile() const { return m_File; }

    // What its texts may still spend.
    unsigned long long cpuNanosecondsLeft = kUntrustedLuaSavedGameCpuNanoseconds;
    size_t takeBackValuesLeft = kUntrustedLuaTakeBackValues;
    size_t takeBackBytesLeft = kUntrustedLuaTakeBackBytes;

private:
    std::string m_File;
    UntrustedLuaSource* m_Outer;
};
