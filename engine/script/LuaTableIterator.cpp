/*
 * Advances a table walk by one lua_next step per increment, keeping the current key and value as
 * registry-backed LuaVar handles so the next step can resume from that key. The constructor takes
 * the first step. A non-table, an exhausted walk or a failed step sets all three handles nil, and
 * that is what a default-constructed end iterator compares equal to.
 */
#include "engine/script/LuaTableIterator.h"

#include "engine/script/LuaProtect.h"

#include <lua.hpp>

namespace Ov2 {

LuaTableIterator::LuaTableIterator(const LuaVar& table_)
    : table(table_), key(table_.GetState()), value(table_.GetState())
{
    // The key starts as nil in the table's state, so this first lua_next call yields the first
    // pair.
    ++*this;
}

LuaTableIterator& LuaTableIterator::operator++()
{
    lua_State* L = table.Interpreter();
    if (!L || table.IsNil())
        return *this;
    int keyRef = LUA_NOREF;
    int valueRef = LUA_NOREF;
    const bool ran = LuaDetail::Protect(L, [&](lua_State* l) {
        table.PushTo(l);
        if (!lua_istable(l, -1))
            return;
        key.PushTo(l);
        // lua_next pops the key and pushes the next key and then its value, so the value on top is
        // referenced first; each luaL_ref pops what it takes.
        if (lua_next(l, -2)) {
            valueRef = luaL_ref(l, LUA_REGISTRYINDEX);
            keyRef = luaL_ref(l, LUA_REGISTRYINDEX);
        }
    });
    // keyRef is still LUA_NOREF when the value was not a table or lua_next returned 0.
    if (!ran || keyRef == LUA_NOREF) {
        // Exhausted, not a table, or the walk failed: the end state.
        table.SetNil();
        key.SetNil();
        value.SetNil();
        return *this;
    }
    key = LuaVar(table.GetState(), keyRef);
    value = LuaVar(table.GetState(), valueRef);
    return *this;
}

bool LuaTableIterator::operator==(const LuaTableIterator& other) const
{
    const bool endHere = table.IsNil();
    const bool endThere = other.table.IsNil();
    if (endHere || endThere)
        return endHere && endThere;
    // Two live iterators match only on the same table at the same key.
    return table == other.table && key == other.key;
}

} // namespace Ov2
