/*
 * Implements LuaVar as a shared LuaState plus an integer registry reference: m_Ref >= 0 names a
 * slot in LUA_REGISTRYINDEX, LUA_REFNIL means nil and LUA_NOREF means unset. Copies take their own
 * registry slot, moves hand the slot over, and Release frees it while the interpreter is alive.
 * Reads push the value and inspect it, either under a LuaStackGuard or inside LuaDetail::Protect
 * where Lua may allocate or run metamethods. Field lookup, merging, dumping and RunAsMethod are
 * built from these reads together with LuaTableEntry and LuaTableIterator.
 */
#include "engine/script/LuaVar.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/CLocale.h"
#include "engine/script/LuaProtect.h"
#include "engine/script/LuaStackGuard.h"

#include <lua.hpp>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Ov2 {

// Starts as LUA_REFNIL, so with a live interpreter this handle reads as nil rather than unset.
LuaVar::LuaVar(std::shared_ptr<LuaState> state) : m_State(LuaState::OwnerOf(state)), m_Ref(LUA_REFNIL) {}

LuaVar::LuaVar(const LuaVar& other) : m_State(other.m_State), m_Ref(other.m_Ref)
{
    // Only a real slot needs copying; LUA_REFNIL and LUA_NOREF are copied as they are. Pushing the
    // value and calling luaL_ref again gives this handle a slot of its own, so each handle frees
    // only its own. Without an interpreter the copy is left unset.
    if (m_Ref >= 0) {
        m_Ref = LUA_NOREF;
        if (lua_State* L = Interpreter()) {
            other.Push();
            m_Ref = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
}

LuaVar::LuaVar(LuaVar&& other) noexcept : m_State(std::move(other.m_State)), m_Ref(other.m_Ref)
{
    // The source is left unset and without a state, so its destructor frees nothing.
    other.m_Ref = LUA_NOREF;
}

LuaVar::~LuaVar()
{
    Release();
}

LuaVar& LuaVar::operator=(const LuaVar& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the move releases this handle's old slot. When other has no
    // interpreter, this handle keeps its own state and only becomes nil; when neither has one,
    // nothing changes.
    if (other.Interpreter()) {
        LuaVar copy(other);
        *this = std::move(copy);
    } else if (Interpreter()) {
        SetNil();
    }
    return *this;
}

LuaVar& LuaVar::operator=(LuaVar&& other) noexcept
{
    if (this == &other)
        return *this;
    // As with copying, a source without an interpreter leaves this handle's state in place and the
    // source untouched.
    if (other.Interpreter()) {
        Release();
        m_State = std::move(other.m_State);
        m_Ref = other.m_Ref;
        other.m_Ref = LUA_NOREF;
    } else if (Interpreter()) {
        SetNil();
    }
    return *this;
}

void LuaVar::Release()
{
    // With the interpreter gone, the slot is only forgotten, since there is no registry left to
    // free it in.
    if (m_Ref >= 0) {
        if (lua_State* L = Interpreter())
            luaL_unref(L, LUA_REGISTRYINDEX, m_Ref);
    }
    m_Ref = LUA_NOREF;
}

lua_State* LuaVar::Interpreter() const
{
    return m_State ? m_State->GetInterpreter() : nullptr;
}

void LuaVar::Push() const
{
    if (lua_State* L = Interpreter())
        PushTo(L);
}

void LuaVar::PushTo(lua_State* interpreter) const
{
    lua_State* own = Interpreter();
    // SameInterpreter also accepts other threads of the owning interpreter, which read the same
    // registry.
    if (m_Ref >= 0 && LuaDetail::SameInterpreter(own, interpreter))
        lua_rawgeti(interpreter, LUA_REGISTRYINDEX, m_Ref);
    else
        lua_pushnil(interpreter);
}

void LuaVar::Adopt(lua_State* interpreter)
{
    // luaL_ref pops the top value; a nil value yields LUA_REFNIL without taking a slot. The old
    // slot is released only after the new one exists.
    const int ref = luaL_ref(interpreter, LUA_REGISTRYINDEX);
    if (ref != m_Ref)
        Release();
    m_Ref = ref;
}

LuaVar LuaVar::FromStack(const std::shared_ptr<LuaState>& state, int index)
{
    LuaVar result(state);
    lua_State* thread = state ? state->GetInterpreter() : nullptr;
    // Both the thread of the given state and the owner that result was bound to must be live.
    if (!thread || !result.Interpreter())
        return result;
    // Threads of one interpreter share the registry.
    if (index == -1) {
        // Index -1 is the top, so taking the reference already removes it.
        result.Adopt(thread);
    } else if (index <= LUA_REGISTRYINDEX) {
        lua_pushvalue(thread, index);  // a pseudo-index stays where it is
        result.Adopt(thread);
    } else {
        // Example with index -2: the copy is pushed, so the original sits at -3; Adopt pops the
        // copy, the original is back at -2, and lua_remove(-2) drops it.
        lua_pushvalue(thread, index);
        result.Adopt(thread);
        lua_remove(thread, index);
    }
    return result;
}

LuaVar LuaVar::FromEntry(const LuaTableEntry& entry)
{
    const LuaVar& table = entry.Table();
    LuaVar result(table.m_State);
    lua_State* L = table.Interpreter();
    if (!L)
        return result;
    int ref = LUA_REFNIL;
    // lua_gettable may run "__index"; if it raises an error, ref stays LUA_REFNIL and the result
    // is nil. Reading from a non-table raises too, giving nil the same way.
    LuaDetail::Protect(L, [&](lua_State* l) {
        table.PushTo(l);
        entry.Key().PushTo(l);
        lua_gettable(l, -2);
        ref = luaL_ref(l, LUA_REGISTRYINDEX);
    });
    result.m_Ref = ref;
    return result;
}

LuaVar LuaVar::FromString(const std::string& text) const
{
    lua_State* L = Interpreter();
    if (!L)
        return LuaVar(m_State);
    int ref = LUA_REFNIL;
    LuaDetail::Protect(L, [&](lua_State* l) {
        // The length is passed explicitly, so embedded zero bytes are kept.
        lua_pushlstring(l, text.data(), text.size());
        ref = luaL_ref(l, LUA_REGISTRYINDEX);
    });
    return LuaVar(m_State, ref);
}

LuaVar LuaVar::FromCString(const char* text) const
{
    // A null pointer gives nil, not an empty string.
    return text ? FromString(text) : LuaVar(m_State);
}

LuaVar LuaVar::FromInt(int value) const
{
    LuaVar result(m_State);
    if (lua_State* L = Interpreter()) {
        lua_pushinteger(L, value);
        result.Adopt(L);
    }
    return result;
}

LuaVar LuaVar::FromBool(bool value) const
{
    LuaVar result(m_State);
    if (lua_State* L = Interpreter()) {
        lua_pushboolean(L, value ? 1 : 0);
        result.Adopt(L);
    }
    return result;
}

LuaVar LuaVar::NewTable() const
{
    LuaVar result(m_State);
    // MakeTable does nothing without an interpreter, so the result is then nil or unset.
    result.MakeTable();
    return result;
}

void LuaVar::AssignEntry(const LuaTableEntry& entry)
{
    *this = FromEntry(entry);
}

void LuaVar::SetNil()
{
    // Unlike SetState, the state is kept and only the value becomes nil.
    Release();
    m_Ref = LUA_REFNIL;
}

void LuaVar::SetState(const LuaVar& other)
{
    // Takes over the other handle's state and becomes unset, for example before RefTop fills it
    // from that state's stack.
    Release();
    m_State = other.m_State;
    m_Ref = LUA_NOREF;
}

void LuaVar::RefTop()
{
    if (lua_State* L = Interpreter())
        Adopt(L);
}

void LuaVar::MakeTable()
{
    lua_State* L = Interpreter();
    if (!L)
        return;
    // The new table is referenced before the old slot is released; if creation fails, ref stays
    // LUA_REFNIL and the handle ends up nil.
    int ref = LUA_REFNIL;
    LuaDetail::Protect(L, [&](lua_State* l) {
        lua_newtable(l);
        ref = luaL_ref(l, LUA_REGISTRYINDEX);
    });
    Release();
    m_Ref = ref;
}

bool LuaVar::operator==(const LuaVar& other) const
{
    lua_State* L = Interpreter();
    // Handles in different interpreters are never equal, and neither are two handles without an
    // interpreter, even two unset ones.
    if (!L || !LuaDetail::SameInterpreter(L, other.Interpreter()))
        return false;
    bool equal = false;
    LuaDetail::Protect(L, [&](lua_State* l) {
        PushTo(l);
        other.PushTo(l);
        // lua_equal may run an "__eq" metamethod, which is why this runs protected.
        equal = lua_equal(l, -1, -2) != 0;
    });
    return equal;
}

void LuaVar::SetMetatable(const LuaVar& metatable)
{
    lua_State* L = Interpreter();
    if (!L)
        return;
    LuaStackGuard guard(m_State);
    Push();
    metatable.PushTo(L);
    // Only a table or nil is accepted as a metatable; nil removes it. Any other value leaves the
    // metatable as it was.
    if (lua_istable(L, -1) || lua_isnil(L, -1))
        lua_setmetatable(L, -2);
}

LuaVar LuaVar::GetMetatable() const
{
    LuaVar result(m_State);
    lua_State* L = Interpreter();
    if (!L)
        return result;
    LuaStackGuard guard(m_State);
    Push();
    // lua_getmetatable pushes nothing when there is no metatable, so the result stays nil. The
    // metatable is read raw, without consulting a "__metatable" field.
    if (lua_getmetatable(L, -1))
        result.Adopt(L);
    return result;
}

int LuaVar::TypeOf() const
{
    lua_State* L = Interpreter();
    // LUA_TNONE only when no interpreter is live; a nil or unset handle in a live state answers
    // LUA_TNIL without touching Lua.
    if (!L)
        return LUA_TNONE;
    if (m_Ref < 0)
        return LUA_TNIL;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_Ref);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    return type;
}

bool LuaVar::IsNil() const
{
    const int type = TypeOf();
    return type == LUA_TNIL || type == LUA_TNONE;
}

bool LuaVar::IsBoolean() const { return TypeOf() == LUA_TBOOLEAN; }
bool LuaVar::IsNumber() const { return TypeOf() == LUA_TNUMBER; }
bool LuaVar::IsString() const { return TypeOf() == LUA_TSTRING; }
bool LuaVar::IsTable() const { return TypeOf() == LUA_TTABLE; }
bool LuaVar::IsFunction() const { return TypeOf() == LUA_TFUNCTION; }
bool LuaVar::IsLightUserData() const { return TypeOf() == LUA_TLIGHTUSERDATA; }
int LuaVar::GetType() const { return TypeOf(); }
std::string LuaVar::GetTypeName() const { return LuaState::TypeName(TypeOf()); }

bool LuaVar::IsCFunction() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return false;
    LuaStackGuard guard(m_State);
    Push();
    return lua_iscfunction(L, -1) != 0;
}

int LuaVar::Length() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return 0;
    Platform::CLocaleScope cLocale;  // the length of a number's text
    LuaStackGuard guard(m_State);
    Push();
    // For a number, the length is that of its text: 1.5 becomes "1.5", giving 3. Only the pushed
    // copy is converted; the stored value stays a number.
    return static_cast<int>(lua_objlen(L, -1));
}

bool LuaVar::ToBool() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return false;
    LuaStackGuard guard(m_State);
    Push();
    return lua_toboolean(L, -1) != 0;
}

double LuaVar::ToNumber() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return 0.0;
    Platform::CLocaleScope cLocale;  // a numeric string is read in the C form
    LuaStackGuard guard(m_State);
    Push();
    // lua_tonumber gives 0 for values that do not convert, including non-numeric strings.
    return lua_tonumber(L, -1);
}

int LuaVar::ToInt() const
{
    // Truncates toward zero; values beyond the int range are clamped.
    const double value = ToNumber();
    // NaN is the only value that is not equal to itself. Examples: -2.7 gives -2, and 3e9 gives
    // 2147483647.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

std::string LuaVar::ToString() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return std::string();
    std::string text;
    // A string is read directly, without allocating. Numbers are converted in the protected block
    // below, and every other type gives an empty string.
    if (TypeOf() == LUA_TSTRING) {
        LuaStackGuard guard(m_State);
        Push();
        size_t length = 0;
        const char* chars = lua_tolstring(L, -1, &length);
        return std::string(chars, length);
    }
    // Converting a number allocates, so it runs protected.
    LuaDetail::Protect(L, [&](lua_State* l) {
        PushTo(l);
        const int type = lua_type(l, -1);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            return;
        size_t length = 0;
        const char* chars = lua_tolstring(l, -1, &length);
        text.assign(chars, length);
    });
    return text;
}

UTF8String LuaVar::ToUTF8String() const
{
    return UTF8String(ToString());
}

bool LuaVar::ToBoolLenient() const
{
    switch (TypeOf()) {
    case LUA_TBOOLEAN: return ToBool();
    case LUA_TNUMBER: return ToNumber() != 0.0;
    // Only the exact text "true" counts; "1" or "TRUE" give false.
    case LUA_TSTRING: return ToString() == "true";
    default: return false;
    }
}

double LuaVar::ToNumberLenient() const
{
    switch (TypeOf()) {
    case LUA_TBOOLEAN: return ToBool() ? 1.0 : 0.0;
    case LUA_TNUMBER: return ToNumber();
    case LUA_TSTRING: return ParseDouble(ToString());
    default: return 0.0;
    }
}

UTF8String LuaVar::ToUTF8StringLenient() const
{
    switch (TypeOf()) {
    case LUA_TBOOLEAN: return UTF8String(ToBool() ? "true" : "false");
    case LUA_TNUMBER: return UTF8String(DoubleToString(ToNumber(), -1, false));
    case LUA_TSTRING: return ToUTF8String();
    default: return UTF8String();
    }
}

int LuaVar::ToEnum(const char* const* names) const
{
    // Only string values are looked up, so a number never matches. Example: names {"left",
    // "right", nullptr} with the value "right" gives 1.
    if (!names || !IsString())
        return -1;
    const std::string text = ToString();
    for (int i = 0; names[i]; ++i) {
        if (text == names[i])
            return i;
    }
    return -1;
}

void LuaVar::ToRectangle(Rectangle_t<float>& rect) const
{
    // A named key takes precedence over the array entry; when neither is a number, the field keeps
    // the value it had on entry.
    auto read = [this](const char* key, int index, float& out) {
        if (GetFloat(key, out))
            return;
        LuaVar element = GetAt(index);
        if (element.IsNumber())
            out = static_cast<float>(element.ToNumber());
    };
    read("x", 1, rect.x);
    read("y", 2, rect.y);
    read("w|width", 3, rect.width);
    read("h|height", 4, rect.height);
    float value = 0.0f;
    // The min and max keys are read after width and height because they depend on their sign.
    // Example: minx = 10 with width -4 gives x = 14, so x + width is the minimum, 10. maxx = 10
    // with width 4 gives x = 6. When both minx and maxx are given, maxx wins because it is applied
    // last.
    if (GetFloat("minx", value))
        rect.x = rect.width >= 0 ? value : value - rect.width;
    if (GetFloat("miny", value))
        rect.y = rect.height >= 0 ? value : value - rect.height;
    if (GetFloat("maxx", value))
        rect.x = rect.width >= 0 ? value - rect.width : value;
    if (GetFloat("maxy", value))
        rect.y = rect.height >= 0 ? value - rect.height : value;
}

void LuaVar::ToColor(Color& color) const
{
    if (IsNumber()) {
        // Truncated to a 64-bit integer, of which the low 32 bits count;
        // beyond that range (and NaN) transparent black.
        const double value = ToNumber();
        // The range check keeps the double-to-int64 conversion defined. Example: -1 becomes int64
        // -1, whose low 32 bits give 0xFFFFFFFF.
        const bool inRange = value >= -9223372036854775808.0 && value < 9223372036854775808.0;
        color = Color(static_cast<uint32_t>(inRange ? static_cast<uint64_t>(static_cast<int64_t>(value)) : 0u));
        return;
    }
    if (!IsTable())
        return;
    // Each channel defaults to its current value; Set receives them in the order a, r, g, b,
    // matching entries 1 to 4.
    auto read = [this](const char* key, int index, float value) {
        if (GetFloat(key, value))
            return value;
        LuaVar element = GetAt(index);
        return element.IsNumber() ? static_cast<float>(element.ToNumber()) : value;
    };
    color.Set(read("a", 1, color.GetAlpha()), read("r", 2, color.GetRed()), read("g", 3, color.GetGreen()),
              read("b", 4, color.GetBlue()));
}

Quad LuaVar::ToQuad() const
{
    RectangleF bounds;
    ToRectangle(bounds);
    Quad quad(bounds);
    // Only corner entries that are tables are applied; the others keep what the Quad built from
    // bounds gave them.
    for (int i = 1; i <= 4; ++i) {
        const LuaVar corner = GetAt(i);
        if (corner.IsTable())
            quad[i - 1].SetupFromLua(corner);
    }
    // Marked dirty after the corners are edited directly.
    quad.SetDirty();
    return quad;
}

void* LuaVar::ToCppObject() const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return nullptr;
    void* pointer = nullptr;
    LuaDetail::Protect(L, [&](lua_State* l) {
        PushTo(l);
        // lua_getfield may run "__index", hence the protection. A value that is not a table is
        // tested for userdata directly, and lua_isuserdata accepts both full and light userdata.
        if (lua_istable(l, -1))
            lua_getfield(l, -1, "__cpp");
        if (lua_isuserdata(l, -1))
            pointer = lua_touserdata(l, -1);
    });
    return pointer;
}

bool LuaVar::GetCppObject(void*& out) const
{
    lua_State* L = Interpreter();
    if (!L || m_Ref < 0)
        return false;
    bool found = false;
    LuaDetail::Protect(L, [&](lua_State* l) {
        PushTo(l);
        if (lua_istable(l, -1))
            lua_getfield(l, -1, "__cpp");
        // Unlike ToCppObject, a full userdata is rejected here and out is left as it was.
        if (lua_islightuserdata(l, -1)) {
            out = lua_touserdata(l, -1);
            found = true;
        }
    });
    return found;
}

bool LuaVar::TryGetString(std::string& out) const
{
    // Numbers are rejected here even though ToString would convert them.
    if (!IsString())
        return false;
    out = ToString();
    return true;
}

bool LuaVar::GetUTF8String(UTF8String& out) const
{
    if (!IsString())
        return false;
    out = ToUTF8String();
    return true;
}

LuaTableEntry LuaVar::operator[](const char* key)
{
    // IsNil is also true without an interpreter, but MakeTable then does nothing. The new table
    // becomes this handle's value only; nothing else refers to it.
    if (IsNil())
        MakeTable();
    return LuaTableEntry(*this, FromCString(key));
}

LuaTableEntry LuaVar::operator[](const LuaVar& key)
{
    if (IsNil())
        MakeTable();
    return LuaTableEntry(*this, key);
}

LuaTableEntry LuaVar::AtKey(const std::string& key)
{
    if (IsNil())
        MakeTable();
    return LuaTableEntry(*this, FromString(key));
}

LuaTableEntry LuaVar::AtIndex(int index)
{
    if (IsNil())
        MakeTable();
    return LuaTableEntry(*this, FromInt(index));
}

LuaTableEntry LuaVar::Field(const char* key) const
{
    // The const forms never create a table; reading through an entry of a nil handle yields nil.
    return LuaTableEntry(*this, FromCString(key));
}

LuaTableEntry LuaVar::FieldKey(const std::string& key) const
{
    return LuaTableEntry(*this, FromString(key));
}

LuaTableEntry LuaVar::FieldAt(int index) const
{
    return LuaTableEntry(*this, FromInt(index));
}

LuaVar LuaVar::Get(const std::string& key) const
{
    LuaVar result(m_State);
    lua_State* L = Interpreter();
    if (!L)
        return result;
    int ref = LUA_REFNIL;
    LuaDetail::Protect(L, [&](lua_State* l) {
        PushTo(l);
        lua_getfield(l, -1, key.c_str());
        // The whole key is tried first, so a name that really contains '|' still works. Only when
        // that gives nil are the alternatives tried in order, and the first non-nil one wins.
        // Example "w|width": "w|width", then "w", then "width". When all are nil, the last nil
        // read is referenced, giving a nil result.
        if (lua_isnil(l, -1) && key.find('|') != std::string::npos) {
            std::vector<std::string> names;
            SplitString(key, "|", names);
            for (const std::string& name : names) {
                // Pops the previous nil so the table stays at -1 for the next lookup.
                lua_pop(l, 1);
                lua_getfield(l, -1, name.c_str());
                if (!lua_isnil(l, -1))
                    break;
            }
        }
        ref = luaL_ref(l, LUA_REGISTRYINDEX);
    });
    result.m_Ref = ref;
    return result;
}

LuaVar LuaVar::GetAt(int index) const
{
    return FromEntry(FieldAt(index));
}

bool LuaVar::GetString(const std::string& key, std::string& out) const
{
    return Get(key).TryGetString(out);
}

bool LuaVar::GetInt(const std::string& key, int& out) const
{
    LuaVar value = Get(key);
    // Numeric strings are rejected; an accepted number is truncated and clamped by ToInt.
    if (!value.IsNumber())
        return false;
    out = value.ToInt();
    return true;
}

bool LuaVar::GetFloat(const std::string& key, float& out) const
{
    LuaVar value = Get(key);
    if (!value.IsNumber())
        return false;
    out = static_cast<float>(value.ToNumber());
    return true;
}

bool LuaVar::TryGetBoolField(const std::string& key, bool& out) const
{
    LuaVar value = Get(key);
    if (!value.IsBoolean())
        return false;
    out = value.ToBool();
    return true;
}

bool LuaVar::GetFieldUTF8String(const std::string& key, UTF8String& out) const
{
    return Get(key).GetUTF8String(out);
}

int LuaVar::GetEnumField(const std::string& key, const char* const* names) const
{
    return Get(key).ToEnum(names);
}

LuaTableIterator LuaVar::Begin() const
{
    return LuaTableIterator(*this);
}

LuaTableIterator LuaVar::End() const
{
    return LuaTableIterator();
}

const void* LuaVar::ToPointer() const
{
    lua_State* L = Interpreter();
    if (!L)
        return nullptr;
    LuaStackGuard guard(m_State);
    Push();
    // lua_topointer gives null for values that are not tables, functions, userdata or threads.
    return lua_topointer(L, -1);
}

namespace {

// Tables nested deeper than this are not walked by native code: a script's
// table may nest far deeper than the native stack could follow.
const size_t kMaxWalkDepth = 100;

// Merges source into destination; tables already being merged on the
// current path, or nested too deeply, are copied by reference instead of
// being walked.
void MergeTables(LuaVar& destination, const LuaVar& source, bool overwrite, bool deep,
                 std::vector<const void*>& path)
{
    // path holds the identities of the tables on the current recursion path only. Popping on
    // return means a table reached through two sibling keys is walked both times, while a table
    // that contains itself is assigned by reference instead.
    path.push_back(source.ToPointer());
    for (LuaTableIterator it = source.Begin(); it != source.End(); ++it) {
        // Reads and writes go through the destination's "__index" and "__newindex".
        LuaTableEntry entry(destination, it.key);
        const bool walk = deep && it.value.IsTable() && path.size() < kMaxWalkDepth &&
                          std::find(path.begin(), path.end(), it.value.ToPointer()) == path.end();
        if (walk) {
            LuaVar target = entry.Value();
            // A non-table destination value is replaced by a new table even when overwrite is
            // false. Example: dest.a = 5 merged with source.a = {x = 1} gives dest.a = {x = 1}.
            if (!target.IsTable()) {
                target.MakeTable();
                entry.Set(target);
            }
            MergeTables(target, it.value, overwrite, deep, path);
        } else if (overwrite || entry.IsNil()) {
            // Values that are not walked, tables included, are stored by reference, not copied.
            entry.Set(it.value);
        }
    }
    path.pop_back();
}

// Each table is written out once: where it comes again (as its own part,
// or shared by several keys), or below the walking depth, it is "<table>".
std::string DumpValue(const LuaVar& value, const std::string& indent, size_t depth,
                      std::unordered_set<const void*>& written)
{
    lua_State* L = value.Interpreter();
    switch (value.GetType()) {
    case LUA_TBOOLEAN: return value.ToBool() ? "true" : "false";
    case LUA_TNUMBER: return DoubleToString(value.ToNumber());
    case LUA_TSTRING: return "\"" + value.ToString() + "\"";
    case LUA_TTABLE: {
        // written is never emptied, so a table reached again, even through a sibling key, is
        // written out in full only at its first occurrence in iteration order. Keys go through
        // DumpValue too, so table keys follow the same rule.
        if (depth >= kMaxWalkDepth || !written.insert(value.ToPointer()).second)
            return "<" + LuaState::TypeName(LUA_TTABLE) + ">";
        // Each nesting level is indented by one more tab.
        const std::string inner = indent + "\t";
        std::string text = "{\n";
        for (LuaTableIterator it = value.Begin(); it != value.End(); ++it)
            text += inner + DumpValue(it.key, inner, depth + 1, written) + " = " +
                    DumpValue(it.value, inner, depth + 1, written) + "\n";
        return text + indent + "}";
    }
    case LUA_TFUNCTION: {
        if (value.IsCFunction())
            return "<C function>";
        std::string text = "<Lua function>";
        LuaStackGuard guard(value.GetState());
        value.Push();
        lua_Debug info;
        // The ">" option takes the function from the stack top; the guard restores the stack
        // either way.
        if (lua_getinfo(L, ">nSl", &info))
            text += StringFormat(" %s:%d", info.name ? info.name : info.source, info.linedefined);
        return text;
    }
    // Every remaining type, such as nil or userdata, prints its type name in angle brackets.
    default: return "<" + value.GetTypeName() + ">";
    }
}

} // namespace

void LuaVar::Merge(const LuaVar& source, bool overwrite, bool deep)
{
    // When either value is not a table, nothing is merged.
    if (!IsTable() || !source.IsTable())
        return;
    std::vector<const void*> path;
    MergeTables(*this, source, overwrite, deep, path);
}

std::string LuaVar::Dump(const std::string& indent) const
{
    std::unordered_set<const void*> written;
    // Each call starts with an empty set, so repetition is only detected within one dump.
    return DumpValue(*this, indent, 0, written);
}

LuaVar LuaVar::RunAsMethod(const std::string& code) const
{
    if (!Interpreter())
        return LuaVar(m_State);
    // The value reaches the code through the global _this, which the wrapper copies into a local
    // and clears before the call, so the code sees it as self and can return results.
    m_State->Global("_this").Set(*this);
    LuaVar result = m_State->DoString(
        "local _wrapper_func = function(self)\t" + code +
        "\t\t\t\t\t\t\tend\t\t\t\t\t\t\t\t\tlocal _this = _G._this;\t\t\t\t_G._this = nil;\t\t\t\t\t\treturn "
        "_wrapper_func(_this)\t\t\t");
    // Also when the code did not compile.
    m_State->Global("_this").SetNil();
    return result;
}

std::string LuaVar::Traceback() const
{
    // Without a state the traceback is empty.
    return m_State ? m_State->Traceback() : std::string();
}

} // namespace Ov2
