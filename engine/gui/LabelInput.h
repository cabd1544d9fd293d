#pragma once
// The one-line text entry: typing, deleting, cursor keys, mouse selection,
// the clipboard, length and width limits, a character filter and a password
// mode.

#include "engine/core/base/Color.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/InputListener.h"
#include "engine/core/base/UTF8String.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

#include <memory>

namespace Ov2 {

class Image;
class Label;
class Modifier;

class LabelInput : public Sprite, public iInputListener, public iGuiMethod
{
public:
    // Makes text entries for the object factory ("LabelInput").
    class _Factory : public SetupNodeFactory<LabelInput> {};

    // Sends message 1824.
    LabelInput();
    // Sends message 1826.
    ~LabelInput() override;

    // GameNode and Sprite
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void Draw(iDrawContext& context) override;
    bool IsInside(float x, float y) override;
    bool IsInputListener() const override { return true; }

    // iInputListener
    bool OnKeyDown(const KeyboardMessageData* key) override;
    bool OnKeyUp(const KeyboardMessageData* key) override;
    bool OnChar(const KeyboardMessageData* key) override;
    bool OnMouseMove(const MouseMessageData* mouse) override;
    bool OnLeftDown(const MouseMessageData* mouse) override;
    bool OnLeftUp(const MouseMessageData* mouse) override;
    void OnInputDeactivated() override;

    // Filters the text, cuts it to the width limit, shows it and reports a
    // change through "textChanged".
    void SetText(const UTF8String& text, bool cursorToEnd);
    // Replaces the selection (or inserts at the cursor); refused as a whole
    // when the result breaks a limit.
    void InsertText(const UTF8String& insertion);
    void InsertChar(int codePoint);
    void DeleteAtCursor(bool backwards);
    void MoveCursor(int position, bool extendSelection, bool collapseSelection);
    void SetFocused(bool focused);
    // None removes the cursor.
    void SetCursorImage(const std::shared_ptr<Image>& image);
    void SetBlinkDurations(int on, int off);
    void SetFilter(const UTF8String& filter) { m_Filter = filter; }
    void SetPassword(bool password);
    void SetPasswordMask(const UTF8String& mask);
    void SetMaxLength(int length) { m_MaxLength = length; }
    void SetMaxWidth(int width) { m_MaxWidth = width; }
    UTF8String GetSelectedText() const;

    const UTF8String& GetText() const { return m_Text; }
    bool IsFocused() const { return m_Focused; }
    bool IsPassword() const { return m_Password; }
    int GetCursor() const { return m_Cursor; }
    int GetSelectionStart() const { return m_SelectionStart; }
    int GetSelectionEnd() const { return m_SelectionEnd; }
    int GetMaxLength() const { return m_MaxLength; }
    int GetMaxWidth() const { return m_MaxWidth; }
    Label* GetLabel() const { return m_Label.Get(); }
    Label* GetCaption() const { return m_Caption.Get(); }
    Sprite* GetCursorNode() const { return m_CursorNode.Get(); }
    const MouseCursorCounter& GetTextCursor() const { return m_TextCursor; }

    iGuiMethod m_OnReturn;
    iGuiMethod m_OnEscape;
    iGuiMethod m_OnTab;

private:
    UTF8String FilterText(const UTF8String& text) const;
    // What the label shows for a text: the text, or the mask per character.
    UTF8String Shown(const UTF8String& text) const;
    float CharX(int index, int what) const;
    float MeasureWhole(const UTF8String& text) const;
    int CharIndexAt(float x, float y);
    void NormalizeSelection();
    void UpdateCursorPosition();
    void ApplyHeldKeys(bool shift);
    void CreateCursorBlink();
    void SelectWordAt(int index);
    void UpdateTextCursor(bool show);
    void ReportTextChanged();
    void SetChildLabel(SmartPtr<Label>& slot, Label* label);
    void ClearHeldKeys();

    UTF8String m_Text;
    UTF8String m_Filter;
    bool m_Focused = false;
    bool m_Password = false;
    UTF8String m_PasswordMask;
    bool m_LeftHeld = false;
    bool m_RightHeld = false;
    bool m_DeleteHeld = false;
    bool m_Dragging = false;
    bool m_WordSelected = false;
    int m_SelectionStart = 0;
    int m_SelectionEnd = 0;
    int m_LeftOffset = 0;
    int m_TopOffset = 0;
    int m_RightOffset = 0;
    int m_BottomOffset = 0;
    float m_SelectionStartX = 0.0f;
    float m_SelectionEndX = 0.0f;
    Color m_SelectionColor;
    Color m_SelectionBorderColor;
    int m_MaxLength = -1;
    int m_Cursor = 0;
    SmartPtr<Sprite> m_CursorNode;
    float m_CursorX = 0.0f;
    float m_CursorY = 0.0f;
    int m_BlinkOn = 500;
    int m_BlinkOff = 500;
    int m_MaxWidth = -1;
    SmartPtr<Label> m_Label;
    std::shared_ptr<Modifier> m_Blink;
    SmartPtr<Label> m_Caption;
    MouseCursorCounter m_TextCursor;
};

} // namespace Ov2
