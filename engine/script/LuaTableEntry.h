#pragma once

#include "engine/script/LuaVar.h"

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {

// Proxy for table[key], read and written at the moment it is used
// ("__index" and "__newindex" take part). Writing through an entry does not
// change the entry itself, so the writers are const.
class LuaTableEntry {
public:
    LuaTableEntry(const LuaVar& table, const LuaVar& key);

    const LuaVar& Table() const { return m_Table; }
    const LuaVar& Key() const { return m_Key; }

    // Pushes table[key] (nil when it cannot be read).
    void Push() const;
    LuaVar Value() const { return LuaVar::FromEntry(*this); }

    void Set(const LuaVar& value) const;
    void SetFromEntry(const LuaTableEntry& other) const;
    // table[key] = the value on the stack top, which is consumed.
    void SetFromStack() const;
    void SetNil() const;
    const LuaTableEntry& SetNewTable() const;
    void SetBool(bool value) const;
    void SetFloat(double value) const;
    void SetCString(const char* text) const;
    void SetString(const std::string& text) const;
    void SetUTF8String(const UTF8String& text) const;
    // "__cpp" = the object's address as a light userdata (nil for null).
    void SetCppObject(LuaObject* object) const;

    // Binds a native function (see LuaWrapper.h, which defines these).
    template <class R, class... A>
    void SetFunction(std::function<R(A...)> callable) const;
    // A member function of a service held weakly: once the service is gone
    // the function returns nil.
    template <class T, class R, class... A>
    void SetFunction(const std::shared_ptr<T>& service, R (T::*method)(A...)) const;
    template <class T, class R, class... A>
    void SetFunction(const std::shared_ptr<T>& service, R (T::*method)(A...) const) const;

    // table[key][key2]; a nil table[key] first becomes a new stored table.
    LuaTableEntry operator[](const char* key2) const;
    LuaTableEntry operator[](const LuaVar& key2) const;
    LuaTableEntry operator[](int key2) const;
    // v[key2] with v the current value; a nil value becomes a new table
    // that is not stored.
    LuaTableEntry SubEntry(const LuaVar& key2) const;
    LuaTableEntry SubEntry(const char* key2) const;
    LuaTableEntry Field(const char* name) const { return (*this)[name]; }
    LuaTableEntry SpriteEntry() const { return (*this)["Sprite"]; }

    // Reads of the current value.
    bool ToBool() const { return Value().ToBool(); }
    float ToFloat() const { return static_cast<float>(Value().ToNumber()); }
    int ToInt() const { return Value().ToInt(); }
    std::string ToString() const { return Value().ToString(); }
    double ToNumberLenient() const { return Value().ToNumberLenient(); }
    bool ToBoolLenient() const { return Value().ToBoolLenient(); }
    void* ToCppObject() const { return Value().ToCppObject(); }
    template <class T>
    T* ToObject() const { return Value().ToObject<T>(); }
    bool IsNil() const { return Value().IsNil(); }
    bool IsBoolean() const { return Value().IsBoolean(); }
    bool IsNumber() const { return Value().IsNumber(); }
    bool IsString() const { return Value().IsString(); }
    bool IsTable() const { return Value().IsTable(); }
    bool IsFunction() const { return Value().IsFunction(); }
    int Length() const { return Value().Length(); }
    LuaVar GetMetatable() const { return Value().GetMetatable(); }

    // table:key(args...) in a protected call; see LuaVar::Call.
    template <class... Args>
    LuaVar CallMethod(const Args&... args) const;
    // table[key](args...), not a method call.
    template <class... Args>
    LuaVar Call(const Args&... args) const;

private:
    LuaVar m_Table;
    LuaVar m_Key;
};

} // namespace Ov2

#include "engine/script/LuaCall.h"
