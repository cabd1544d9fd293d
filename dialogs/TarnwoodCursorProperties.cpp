#include "dialogs/TarnwoodCursorProperties.h"

#include "engine/script/LuaState.h"
#include "engine/script/LuaWrapper.h"
#include "game/TarnwoodObject.h"

#include <lua.hpp>

using namespace Ov2;

namespace {

using P = TarnwoodCursorProperties*;

// Raises the Lua error of a wrong argument kind, naming the method.
[[noreturn]] void WrongKind(const LuaVar& value, const char* method, const char* wanted)
{
    lua_State* interpreter = value.Interpreter();
    luaL_error(interpreter, "%s: %s expected", method, wanted);
    __builtin_unreachable(); // the Lua error unwinds
}

float Number(const LuaVar& value, const char* method)
{
    if (!value.IsNumber())
        WrongKind(value, method, "number");
    return static_cast<float>(value.ToNumber());
}

} // namespace

TarnwoodCursorProperties::TarnwoodCursorProperties(const std::shared_ptr<LuaState>& state)
{
    if (!state)
        return;
    m_Self = state->NewTable();
    m_Self["__cpp"].SetCppObject(this);
    BindMethods();
}

TarnwoodCursorProperties::~TarnwoodCursorProperties()
{
    if (m_Self.IsTable()) {
        LuaErrorShield shield;
        m_Self["__cpp"].SetNil();
    }
}

void TarnwoodCursorProperties::Reset()
{
    m_CursorOffsetX = m_CursorOffsetY = 0.0f;
    m_SelectionOffsetX = m_SelectionOffsetY = 0.0f;
    m_WindowsCursorVisible = false;
    m_TarnwoodCursorVisible = true;
    m_SelectionVisible = true;
    m_Green = m_Red = false;
    m_Cursor = "DEFAULT";
}

TarnwoodObject* TarnwoodCursorProperties::GetSelection() const
{
    return m_Selection.Lock().Get();
}

void TarnwoodCursorProperties::SetSelection(TarnwoodObject* object)
{
    m_Selection = object;
    m_Dragged = false;
}

void TarnwoodCursorProperties::BindMethods()
{
    LuaVar& t = m_Self;
    auto getter = [&t](const char* name, float TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<float(P)>([member](P p) { return p->*member; }));
    };
    auto setter = [&t](const char* name, float TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P, LuaVar)>(
            [name, member](P p, LuaVar v) { p->*member = Number(v, name); }));
    };
    auto pair = [&t](const char* name, float TarnwoodCursorProperties::*x, float TarnwoodCursorProperties::*y) {
        t[name].SetFunction(std::function<void(P, LuaVar, LuaVar)>([name, x, y](P p, LuaVar vx, LuaVar vy) {
            const float fx = Number(vx, name);
            const float fy = Number(vy, name);
            p->*x = fx;
            p->*y = fy;
        }));
    };
    auto flagSetter = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P, LuaVar)>([name, member](P p, LuaVar v) {
            if (v.IsTable() || v.IsFunction())
                WrongKind(v, name, "boolean");
            p->*member = v.ToBool();
        }));
    };
    auto flagGetter = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<bool(P)>([member](P p) { return p->*member; }));
    };
    auto raise = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P)>([member](P p) { p->*member = true; }));
    };

    getter("getX", &TarnwoodCursorProperties::m_X);
    getter("getY", &TarnwoodCursorProperties::m_Y);
    setter("setCursorOffsetX", &TarnwoodCursorProperties::m_CursorOffsetX);
    setter("setCursorOffsetY", &TarnwoodCursorProperties::m_CursorOffsetY);
    pair("setCursorOffset", &TarnwoodCursorProperties::m_CursorOffsetX, &TarnwoodCursorProperties::m_CursorOffsetY);
    getter("getCursorOffsetX", &TarnwoodCursorProperties::m_CursorOffsetX);
    getter("getCursorOffsetY", &TarnwoodCursorProperties::m_CursorOffsetY);
    setter("setSelectionOffsetX", &TarnwoodCursorProperties::m_SelectionOffsetX);
    setter("setSelectionOffsetY", &TarnwoodCursorProperties::m_SelectionOffsetY);
    pair("setSelectionOffset", &TarnwoodCursorProperties::m_SelectionOffsetX,
         &TarnwoodCursorProperties::m_SelectionOffsetY);
    getter("getSelectionOffsetX", &TarnwoodCursorProperties::m_SelectionOffsetX);
    getter("getSelectionOffsetY", &TarnwoodCursorProperties::m_SelectionOffsetY);
    flagSetter("setWindowsCursorVisible", &TarnwoodCursorProperties::m_WindowsCursorVisible);
    flagSetter("setTarnwoodCursorVisible", &TarnwoodCursorProperties::m_TarnwoodCursorVisible);
    flagSetter("setSelectionVisible", &TarnwoodCursorProperties::m_SelectionVisible);
    flagGetter("isWindowsCursorVisible", &TarnwoodCursorProperties::m_WindowsCursorVisible);
    flagGetter("isTarnwoodCursorVisible", &TarnwoodCursorProperties::m_TarnwoodCursorVisible);
    flagGetter("isSelectionVisible", &TarnwoodCursorProperties::m_SelectionVisible);
    t["setCursor"].SetFunction(std::function<void(P, LuaVar)>([](P p, LuaVar v) {
        if (!v.IsString())
            WrongKind(v, "setCursor", "string");
        std::string name = v.ToString();
        if (name != p->m_Cursor)
            p->m_Cursor = std::move(name);
    }));
    t["getCursor"].SetFunction(std::function<std::string(P)>([](P p) { return p->m_Cursor; }));
    t["hasSelection"].SetFunction(std::function<bool(P)>([](P p) { return p->GetSelection() != nullptr; }));
    t["delSelection"].SetFunction(std::function<void(P)>([](P p) { p->SetSelection(nullptr); }));
    t["setSelection"].SetFunction(std::function<void(P, LuaVar)>([](P p, LuaVar v) {
        // nil clears the held object; anything else must be a game object.
        if (v.IsNil()) {
            p->SetSelection(nullptr);
            return;
        }
        TarnwoodObject* object = v.IsTable() ? v.ToObject<TarnwoodObject>() : nullptr;
        if (!object)
            WrongKind(v, "setSelection", "object");
        p->SetSelection(object);
    }));
    t["getSelection"].SetFunction(std::function<TarnwoodObject*(P)>([](P p) { return p->GetSelection(); }));
    raise("green", &TarnwoodCursorProperties::m_Green);
    raise("red", &TarnwoodCursorProperties::m_Red);
    t["reset"].SetFunction(std::function<void(P)>([](P p) { p->Reset(); }));
}
