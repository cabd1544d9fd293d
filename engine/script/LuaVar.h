#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/Rectangle.h"
#include "engine/core/base/UTF8String.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaState.h"

#include <memory>
#include <string>
#include <type_traits>

struct lua_State;

namespace Ov2 {

class LuaTableEntry;
class Quad;
class LuaTableIterator;
class LuaVar;

namespace LuaDetail {
LuaVar TakeRef(const std::shared_ptr<LuaState>& state, int ref);
}

// Handle of one Lua value: the state it lives in and a reference in the Lua
// registry. A handle without a live interpreter reads as nil everywhere and
// never touches Lua. Main thread only.
class LuaVar {
public:
    // Unset handle without a state.
    LuaVar() = default;
    // Nil in the given state (in its owning state, for a borrowing one).
    explicit LuaVar(std::shared_ptr<LuaState> state);
    LuaVar(const LuaVar& other);
    LuaVar(LuaVar&& other) noexcept;
    ~LuaVar();

    LuaVar& operator=(const LuaVar& other);
    LuaVar& operator=(LuaVar&& other) noexcept;

    // Making handles. FromStack removes the value from the stack of the
    // given state's thread.
    static LuaVar FromStack(const std::shared_ptr<LuaState>& state, int index);
    static LuaVar FromEntry(const LuaTableEntry& entry);
    // New handles in this handle's state.
    LuaVar FromString(const std::string& text) const;
    LuaVar FromCString(const char* text) const;
    LuaVar FromInt(int value) const;
    LuaVar FromBool(bool value) const;
    LuaVar NewTable() const;

    // Changing the handle.
    void AssignEntry(const LuaTableEntry& entry);
    void SetNil();
    void SetState(const LuaVar& other);
    void RefTop();  // the value on the stack top (popped) becomes this value
    void MakeTable();
    bool operator==(const LuaVar& other) const;
    bool operator!=(const LuaVar& other) const { return !(*this == other); }
    void SetMetatable(const LuaVar& metatable);
    LuaVar GetMetatable() const;

    const std::shared_ptr<LuaState>& GetState() const { return m_State; }
    // The live interpreter, or null.
    lua_State* Interpreter() const;
    // Pushes the value (nil when unset) onto its interpreter's stack.
    void Push() const;
    // Pushes the value onto the stack of a thread of the same interpreter;
    // nil for a handle of another interpreter.
    void PushTo(lua_State* interpreter) const;

    // Type tests.
    bool IsNil() const;
    bool IsBoolean() const;
    bool IsNumber() const;
    bool IsString() const;
    bool IsTable() const;
    bool IsFunction() const;
    bool IsCFunction() const;
    bool IsLightUserData() const;
    int GetType() const;  // -1 for none
    std::string GetTypeName() const;
    int Length() const;

    // Conversions; they never raise Lua errors.
    bool ToBool() const;
    bool IsTrue() const { return ToBool(); }
    double ToNumber() const;
    int ToInt() const;
    std::string ToString() const;
    UTF8String ToUTF8String() const;
    bool ToBoolLenient() const;
    double ToNumberLenient() const;
    UTF8String ToUTF8StringLenient() const;
    // Index of the string value in a null-terminated list; -1 when absent.
    int ToEnum(const char* const* names) const;
    void ToRectangle(Rectangle_t<float>& rect) const;
    // A table gives "a", "r", "g", "b" (else entries 1 to 4), a number a
    // packed 0xAARRGGBB; channels the value does not give keep their value.
    void ToColor(Color& color) const;
    // A rectangle (x, y, w|width, h|height, see ToRectangle), then the
    // corners 0 to 3 from entries 1 to 4 (VertexPoint::SetupFromLua).
    Quad ToQuad() const;
    // What identifies a table, function, userdata or thread (two handles of
    // one table give the same address, whatever its metatable says); null
    // for other values.
    const void* ToPointer() const;
    // The pointer behind the value: a table's "__cpp", a userdata's address.
    void* ToCppObject() const;
    // True only when the value (or a table's "__cpp") is a light userdata.
    bool GetCppObject(void*& out) const;
    // The live script object behind a table's "__cpp", when it is a T.
    template <class T>
    T* ToObject() const { return LuaObject::Cast<T>(ToCppObject()); }
    // The shared object behind the value when it is a T; false otherwise.
    template <class T>
    bool GetCppObject(std::shared_ptr<T>& out) const
    {
        auto* object = dynamic_cast<BaseObject*>(LuaObject::FromCppAddress(ToCppObject()));
        out = object ? std::dynamic_pointer_cast<T>(object->weak_from_this().lock()) : std::shared_ptr<T>();
        return out != nullptr;
    }
    bool TryGetString(std::string& out) const;
    bool GetUTF8String(UTF8String& out) const;

    // Entries; the non-const forms first turn a nil handle into a new table.
    LuaTableEntry operator[](const char* key);
    LuaTableEntry operator[](const LuaVar& key);
    LuaTableEntry AtKey(const std::string& key);
    LuaTableEntry AtIndex(int index);
    LuaTableEntry Field(const char* key) const;
    LuaTableEntry FieldKey(const std::string& key) const;
    LuaTableEntry FieldAt(int index) const;

    // Field reads; a key may list alternatives: "w|width".
    LuaVar Get(const std::string& key) const;
    LuaVar GetAt(int index) const;
    bool GetString(const std::string& key, std::string& out) const;
    bool GetInt(const std::string& key, int& out) const;
    bool GetFloat(const std::string& key, float& out) const;
    bool TryGetBoolField(const std::string& key, bool& out) const;
    bool GetFieldUTF8String(const std::string& key, UTF8String& out) const;
    int GetEnumField(const std::string& key, const char* const* names) const;
    template <class T, class R>
    bool ApplyStringField(const std::string& key, T* object, R (T::*setter)(const std::string&)) const
    {
        std::string text;
        if (!GetString(key, text))
            return false;
        (object->*setter)(text);
        return true;
    }

    LuaTableIterator Begin() const;
    LuaTableIterator End() const;

    void Merge(const LuaVar& source, bool overwrite, bool deep);
    std::string Dump(const std::string& indent) const;
    LuaVar RunAsMethod(const std::string& code) const;
    std::string Traceback() const;

    // Protected calls of a function value; several results come back as an
    // array table, an error as nil (logged).
    template <class... Args>
    LuaVar Call(const Args&... args) const;
    LuaVar Call1(const LuaVar& argument) const { return Call(argument); }

private:
    friend class LuaTableEntry;
    friend class LuaTableIterator;
    friend class LuaWrapperBase;
    friend LuaVar LuaDetail::TakeRef(const std::shared_ptr<LuaState>& state, int ref);

    LuaVar(const std::shared_ptr<LuaState>& state, int ref) : m_State(LuaState::OwnerOf(state)), m_Ref(ref) {}
    void Release();
    // Takes the value on the stack top (popped) as this handle's value.
    void Adopt(lua_State* interpreter);
    int TypeOf() const;

    std::shared_ptr<LuaState> m_State;
    int m_Ref = -2;  // LUA_NOREF
};

} // namespace Ov2

#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaTableIterator.h"
