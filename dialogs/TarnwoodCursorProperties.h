#pragma once
// What the scripts ask of the cursor in one frame, and the held object. The
// cursor manager writes the mouse position, applies the request and resets
// it every frame; the held object lasts until it is cleared.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"

#include <memory>
#include <string>

namespace Ov2 {
class LuaState;
}
class TarnwoodObject;

class TarnwoodCursorProperties : public Ov2::BaseObject, public Ov2::LuaObject
{
public:
    // The Lua table with its 27 methods; without a state there is no table.
    explicit TarnwoodCursorProperties(const std::shared_ptr<Ov2::LuaState>& state);
    ~TarnwoodCursorProperties() override;
    TarnwoodCursorProperties(const TarnwoodCursorProperties&) = delete;
    TarnwoodCursorProperties& operator=(const TarnwoodCursorProperties&) = delete;

    Ov2::LuaVar& GetLuaSelf() override { return m_Self; }

    // The request defaults; the position, the held object and the drag flag
    // stay.
    void Reset();
    // The held object; one that is gone is no held object.
    TarnwoodObject* GetSelection() const;
    // Sets the held object (null clears it) and clears the drag flag.
    void SetSelection(TarnwoodObject* object);

    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_CursorOffsetX = 0.0f;
    float m_CursorOffsetY = 0.0f;
    float m_SelectionOffsetX = 0.0f;
    float m_SelectionOffsetY = 0.0f;
    bool m_WindowsCursorVisible = false;
    bool m_TarnwoodCursorVisible = true;
    bool m_SelectionVisible = true;
    bool m_Green = false;
    bool m_Red = false;
    bool m_Dragged = false;
    std::string m_Cursor = "DEFAULT";

private:
    void BindMethods();

    Ov2::WeakPtr<TarnwoodObject> m_Selection;
    Ov2::LuaVar m_Self;
};
