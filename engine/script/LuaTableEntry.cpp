/*
 * Names one slot of a Lua table as a table handle plus a key handle. Reads go through Value; every
 * write ends in Set, which pushes table, key and value and calls lua_settable inside Protect, so a
 * "__newindex" metamethod or allocation error follows that function's rules. operator[] creates a
 * missing intermediate table and stores it under the key; SubEntry creates one without storing it.
 */
#include "engine/script/LuaTableEntry.h"

#include "engine/script/LuaProtect.h"

#include <lua.hpp>

namespace Ov2 {

LuaTableEntry::LuaTableEntry(const LuaVar& table, const LuaVar& key) : m_Table(table), m_Key(key) {}

void LuaTableEntry::Push() const
{
    Value().Push();
}

void LuaTableEntry::Set(const LuaVar& value) const
{
    lua_State* L = m_Table.Interpreter();
    // Without an interpreter the write is silently skipped.
    if (!L)
        return;
    LuaDetail::Protect(L, [&](lua_State* l) {
        m_Table.PushTo(l);
        m_Key.PushTo(l);
        value.PushTo(l);
        // After the three pushes the table sits at -3; lua_settable honours "__newindex".
        lua_settable(l, -3);
    });
}

void LuaTableEntry::SetFromEntry(const LuaTableEntry& other) const
{
    Set(other.Value());
}

void LuaTableEntry::SetFromStack() const
{
    if (!m_Table.Interpreter())
        return;
    LuaVar value(m_Table.GetState());
    // The value the caller just pushed becomes a handle, which Set then stores.
    value.RefTop();
    Set(value);
}

void LuaTableEntry::SetNil() const
{
    Set(LuaVar(m_Table.GetState()));
}

const LuaTableEntry& LuaTableEntry::SetNewTable() const
{
    Set(m_Table.NewTable());
    return *this;
}

void LuaTableEntry::SetBool(bool value) const
{
    Set(m_Table.FromBool(value));
}

void LuaTableEntry::SetFloat(double value) const
{
    if (lua_State* L = m_Table.Interpreter()) {
        lua_pushnumber(L, value);
        SetFromStack();
    }
}

void LuaTableEntry::SetCString(const char* text) const
{
    Set(m_Table.FromCString(text));
}

void LuaTableEntry::SetString(const std::string& text) const
{
    Set(m_Table.FromString(text));
}

void LuaTableEntry::SetUTF8String(const UTF8String& text) const
{
    Set(m_Table.FromString(text));
}

void LuaTableEntry::SetCppObject(LuaObject* object) const
{
    if (lua_State* L = m_Table.Interpreter()) {
        // Stores the object's handle rather than its address, so FromCppAddress resolves it only
        // while the object lives.
        LuaDetail::PushLightUserData(L, object ? object->CppAddress() : nullptr);
        SetFromStack();
    }
}

LuaTableEntry LuaTableEntry::operator[](const char* key2) const
{
    return (*this)[m_Table.FromCString(key2)];
}

LuaTableEntry LuaTableEntry::operator[](int key2) const
{
    return (*this)[m_Table.FromInt(key2)];
}

LuaTableEntry LuaTableEntry::operator[](const LuaVar& key2) const
{
    LuaVar value = Value();
    // Only nil is replaced: t["a"]["b"] creates and stores t.a, while an existing non-table value
    // is kept as the new entry's table.
    if (value.IsNil()) {
        value.MakeTable();
        Set(value);
    }
    return LuaTableEntry(value, key2);
}

LuaTableEntry LuaTableEntry::SubEntry(const LuaVar& key2) const
{
    LuaVar value = Value();
    // The new table is not stored in the parent, so writes through the returned entry reach only a
    // table nothing else refers to.
    if (value.IsNil())
        value.MakeTable();
    return LuaTableEntry(value, key2);
}

LuaTableEntry LuaTableEntry::SubEntry(const char* key2) const
{
    return SubEntry(m_Table.FromCString(key2));
}

} // namespace Ov2
