/*
 * Gives scripts a Lua table for the cursor request: the table stores this object under "__cpp",
 * and each bound function takes the object as its first argument P and reads or writes one of its
 * fields. The constructor builds and fills the table once, and the destructor clears "__cpp" so
 * the table no longer refers to the object. Reset restores the per-frame request only; the held
 * object and its drag flag change only through SetSelection.
 */
#include "dialogs/TarnwoodCursorProperties.h"

#include "engine/script/LuaState.h"
#include "engine/script/LuaWrapper.h"
#include "game/TarnwoodObject.h"

using namespace Ov2;

namespace {
using P = TarnwoodCursorProperties*;
} // namespace

TarnwoodCursorProperties::TarnwoodCursorProperties(const std::shared_ptr<LuaState>& state)
{
    // Without a state m_Self is never made a table, so the destructor skips its clean-up and no
    // script can reach these methods.
    if (!state)
        return;
    m_Self = state->NewTable();
    // The back reference is stored before BindMethods fills the same table with the functions that
    // receive the object as P.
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
    // Every value here matches its member initializer, so a reset request reads the same as a
    // freshly built one.
    m_Cursor = "DEFAULT";
}

TarnwoodObject* TarnwoodCursorProperties::GetSelection() const
{
    // The locked reference is a temporary that ends with this statement, so the caller gets a bare
    // pointer with no hold on the object.
    return m_Selection.Lock().Get();
}

void TarnwoodCursorProperties::SetSelection(TarnwoodObject* object)
{
    m_Selection = object;
    // Every change of the held object, clearing it included, also ends any drag.
    m_Dragged = false;
}

void TarnwoodCursorProperties::BindMethods()
{
    // The helpers capture t by reference and are used only inside this method; the functions they
    // install capture only member pointers, so they stay valid after it returns.
    LuaVar& t = m_Self;
    // One helper per field type: it installs a function under name that reaches the field through
    // a pointer to member, so one lambda shape serves every float or bool field.
    auto getter = [&t](const char* name, float TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<float(P)>([member](P p) { return p->*member; }));
    };
    auto setter = [&t](const char* name, float TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P, float)>([member](P p, float v) { p->*member = v; }));
    };
    // Sets both coordinates in one call: setCursorOffset(3, -2) gives m_CursorOffsetX 3 and
    // m_CursorOffsetY -2.
    auto pair = [&t](const char* name, float TarnwoodCursorProperties::*x, float TarnwoodCursorProperties::*y) {
        t[name].SetFunction(std::function<void(P, float, float)>([x, y](P p, float vx, float vy) {
            p->*x = vx;
            p->*y = vy;
        }));
    };
    auto flagSetter = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P, bool)>([member](P p, bool v) { p->*member = v; }));
    };
    auto flagGetter = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<bool(P)>([member](P p) { return p->*member; }));
    };
    // Scripts can only raise the click flags; they go back to false only through reset.
    auto raise = [&t](const char* name, bool TarnwoodCursorProperties::*member) {
        t[name].SetFunction(std::function<void(P)>([member](P p) { p->*member = true; }));
    };

    // The mouse position is read-only for scripts: only getters are bound for m_X and m_Y.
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
    t["setCursor"].SetFunction(
        std::function<void(P, std::string)>([](P p, std::string name) { p->m_Cursor = std::move(name); }));
    t["getCursor"].SetFunction(std::function<std::string(P)>([](P p) { return p->m_Cursor; }));
    // Goes through GetSelection, so a held object that is gone reads as no selection.
    t["hasSelection"].SetFunction(std::function<bool(P)>([](P p) { return p->GetSelection() != nullptr; }));
    t["delSelection"].SetFunction(std::function<void(P)>([](P p) { p->SetSelection(nullptr); }));
    // A value without an object behind it clears the held object.
    t["setSelection"].SetFunction(
        std::function<void(P, TarnwoodObject*)>([](P p, TarnwoodObject* object) { p->SetSelection(object); }));
    t["getSelection"].SetFunction(std::function<TarnwoodObject*(P)>([](P p) { return p->GetSelection(); }));
    raise("green", &TarnwoodCursorProperties::m_Green);
    raise("red", &TarnwoodCursorProperties::m_Red);
    t["reset"].SetFunction(std::function<void(P)>([](P p) { p->Reset(); }));
}
