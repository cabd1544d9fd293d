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
// cap on any single block of it, a work budget and a processor time limit
// that nothing in the text can catch (no protected calls, coroutines or
// loaders are offered). The clock runs from before the text is compiled to
// the end of its take-back. The text sees a few base functions, a string
// library without patterns or dumps, math without the random source, and
// reads of the game's globals that hold plain data (copies: strings,
// numbers, booleans, tables of these with keys of the first three).
// "getLayout", "getObject" and a layout's "getObjectByName" give tables
// that stand for the game's nodes. When the text has run to its end, what
// the game's saver writes is taken back into the game's state, and nothing
// else: the table it assigned to the global "storyState" and to the field
// "mSaved" of those stand-ins, where the game holds nothing or a plain
// table there. A field that the game's table holds keeps the game's kind:
// where the text's table leaves it out or gives it a value of another kind,
// the game's value stays, in nested tables too; fields the game's table
// lacks are taken as they are. Tables shared between names stay shared
// where they can; other values, other kinds and tables that contain
// themselves are left out. All the data taken back is measured as the
// game's saver writes it out and checked, before anything is written,
// against what the next restore of that text reads (kUntrustedLuaSaved...)
// and the allowance of the saved game (UntrustedLuaSource). Anything that
// stops the text, or data over those bounds, refuses it whole with one log
// line naming the saved file and changes nothing in the game. False when
// refused.
bool RunUntrustedLua(Ov2::LuaState& state, const std::string& text, const char* chunkName,
                     UntrustedLuaStats* stats = nullptr);

// The work budget of one chunk: a unit per instruction, per call of an
// offered function and per value read from the game's globals, four per
// byte of the strings such a call takes and gives or such a read copies.
constexpr long long kUntrustedLuaInstructionBudget = 10000000;
// The processor time one chunk may take, compiling, running and taken back.
constexpr unsigned long long kUntrustedLuaCpuNanoseconds = 500000000;
// The most memory the Lua state of one chunk may hold; a longer text is
// refused unread.
constexpr size_t kUntrustedLuaMemoryCap = 4u << 20;
// The largest single block that state may hold. It bounds every string,
// table and compiled function of the text, and with them the work of any
// single step (a table's resize over keys that collide, a comparison).
constexpr size_t kUntrustedLuaBlockCap = 64u << 10;
// What one value taken back may hold, so that the text the game's saver
// writes of it compiles and runs within those caps: keys of one table,
// fields in all, and distinct constants (strings and numbers). A number
// value counts as the longest a number is written and as a constant of its
// own, so that the story may change its numbers and still save a text the
// next restore reads.
constexpr size_t kUntrustedLuaSavedTableKeys = 256;
constexpr size_t kUntrustedLuaSavedFields = 2000;
constexpr size_t kUntrustedLuaSavedConstants = 1000;
// What each text may take back free of the saved game's allowance: bytes
// as the saver writes them, and strings (counted per value). The game's own
// texts stay within these.
constexpr size_t kUntrustedLuaFreeTakeBackBytes = 4u << 10;
constexpr size_t kUntrustedLuaFreeTakeBackStrings = 64;

// What the texts of one saved game may spend together: processor time,
// Lua text read, and what they take back beyond their free part.
constexpr unsigned long long kUntrustedLuaSavedGameCpuNanoseconds = 2 * kUntrustedLuaCpuNanoseconds;
constexpr size_t kUntrustedLuaSavedGameTextBytes = 2 * kUntrustedLuaMemoryCap;
constexpr size_t kUntrustedLuaTakeBackBytes = 1u << 20;
constexpr size_t kUntrustedLuaTakeBackStrings = 2048;

// Names the saved file whose texts run while it lives (for the log lines).
// Its texts share the saved game's allowance (each text at most
// kUntrustedLuaCpuNanoseconds), so that a saved game as a whole restores
// within it.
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
    size_t textBytesLeft = kUntrustedLuaSavedGameTextBytes;
    size_t takeBackBytesLeft = kUntrustedLuaTakeBackBytes;
    size_t takeBackStringsLeft = kUntrustedLuaTakeBackStrings;

private:
    std::string m_File;
    UntrustedLuaSource* m_Outer;
};
