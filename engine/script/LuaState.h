#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"

#include <memory>
#include <string>
#include <utility>

struct lua_State;

namespace Ov2 {

class LuaVar;
class LuaTableEntry;

// The one Lua interpreter of the program, or a borrowed view of one.
// Handles (LuaVar) and bound functions reach the interpreter through it.
class LuaState : public BaseObject {
public:
    enum eLoadSource {
        LoadSourceFile = 0,   // the Lua library's file loader, relative to the current folder
        LoadSourceString = 1, // the name is the code itself
        LoadSourceReader = 2  // read whole through ReadFile under the default storage mode
    };

    // Owning state: creates and initialises the interpreter (null when that fails).
    LuaState();
    // Borrowing state: never initialises or closes the given interpreter.
    explicit LuaState(lua_State* interpreter);
    ~LuaState() override;

    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // A state for an interpreter (or one of its threads) that called native
    // code: the owning state when given its main thread, else a new
    // borrowing state. Stack operations of a borrowing state use its own
    // thread; the handles made with it belong to the owning state, so they
    // stay valid after the thread is gone.
    static std::shared_ptr<LuaState> Wrap(lua_State* interpreter);

    std::shared_ptr<LuaState> GetShared();
    // The owning state of this state's interpreter: itself when it owns it,
    // else the registered owner, else itself.
    static std::shared_ptr<LuaState> OwnerOf(const std::shared_ptr<LuaState>& state);

    bool Init();

    // Closes an owned interpreter; handles still alive afterwards read as nil.
    void Close();

    lua_State* GetInterpreter() const { return m_Interpreter; }

    // Runs a script file; with remember set the name is recorded once.
    LuaVar Load(const std::string& name, bool remember);
    LuaVar Load(const std::string& name, eLoadSource source, bool remember);
    LuaVar DoString(const std::string& code);
    // Loads and runs a chunk in a protected call: its first result, or nil.
    LuaVar LoadChunk(const std::string& name, eLoadSource source);

    // Chunks recorded by Load, in the order first recorded.
    const OvVector<std::pair<std::string, eLoadSource>>& LoadedChunks() const { return m_LoadedChunks; }

    LuaVar Globals();
    LuaTableEntry Global(const std::string& name);
    LuaTableEntry Global(const char* name);
    LuaVar NewTable();

    std::string Traceback();
    static std::string BuildTraceback(lua_State* interpreter, const char* message);

    // Kilobytes freed by a full collection.
    int CollectGarbage();

    // Reads a number field of the table at stack index 2 into out; out is
    // unchanged when the field holds no number.
    static void GetNumberField(lua_State* interpreter, const char* name, double& out);

    static std::string TypeName(int type);

    // The error value on the stack top as text, "file:12: message" written
    // as "file(12) : message".
    static std::string FormatErrorMessage(lua_State* interpreter);

    // Installed into the interpreter.
    static int OnError(lua_State* interpreter);
    static int OnAlert(lua_State* interpreter);
    static int OnPanic(lua_State* interpreter);
    static int SilentPrint(lua_State* interpreter);

private:
    lua_State* m_Interpreter = nullptr;
    bool m_Owns = false;
    OvVector<std::pair<std::string, eLoadSource>> m_LoadedChunks;
};

} // namespace Ov2
