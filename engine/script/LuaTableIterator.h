#pragma once

#include "engine/script/LuaVar.h"

namespace Ov2 {

// Walks the pairs of a table in the order of lua_next. The end state has
// table, key and value nil. Keys that are not yet present must not be added
// to the table while it is walked.
class LuaTableIterator {
public:
    LuaTableIterator() = default;
    explicit LuaTableIterator(const LuaVar& table);  // at the first pair

    LuaTableIterator& operator++();
    bool operator==(const LuaTableIterator& other) const;
    bool operator!=(const LuaTableIterator& other) const { return !(*this == other); }

    LuaVar Value() const { return value; }

    LuaVar table;
    LuaVar key;
    LuaVar value;
};

} // namespace Ov2
