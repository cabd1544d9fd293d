/*
 * Implements a one-line text entry sprite that owns a label child for the text, an optional
 * caption label and an optional blinking cursor sprite. Setup comes from a Lua table or a property
 * node. After that, keyboard and mouse handlers edit m_Text through InsertText, DeleteAtCursor and
 * MoveCursor, which end in SetText and UpdateCursorPosition. SetText filters the text, writes
 * Shown(m_Text) to the label and reports "textChanged". Cursor positions, selection rectangles and
 * mouse hit tests are measured on that shown text through the label, so the input handlers return
 * early when there is no label.
 */
#include "engine/gui/LabelInput.h"

#include "engine/core/base/KeyCodes.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Font.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/platform/System.h"
#include "engine/render/Graphics.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

// Default password mask code point; the constructor and Reset each put exactly one of it into
// m_PasswordMask.
constexpr uint32_t kBullet = 0x2022;
constexpr int kIBeamCursor = 3;

// Posts a bare message with this id, and does nothing when no main message sender is available.
void SendNotice(int id)
{
    if (const std::shared_ptr<MessageSender> sender = GetMainMessageSender())
        sender->Send(Message(id));
}

// Concatenates piece count times; a count of zero or less gives an empty string.
UTF8String Repeat(const UTF8String& piece, int count)
{
    UTF8String out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Word boundaries for double-click selection are only tab, period, comma and space.
bool IsWordSeparator(uint32_t c)
{
    return c == '\t' || c == '.' || c == ',' || c == ' ';
}

// The first of the "a|b" keys that the table holds.
LuaVar FieldOf(const LuaVar& table, const char* first, const char* second)
{
    // second may be null, in which case only the first key is tried.
    LuaVar value = table.Get(first);
    if (value.IsNil() && second)
        value = table.Get(second);
    return value;
}

} // namespace

LabelInput::LabelInput()
    : Sprite(0.0f, 0.0f, 0.0f, 0.0f)
    , m_SelectionColor(0.5f, 1.0f, 0.0f, 1.0f)
    , m_SelectionBorderColor(1.0f, 0.0f, 0.0f, 0.0f)
    , m_TextCursor(kIBeamCursor, this)
{
    m_PasswordMask.AppendCodePoint(kBullet);
    SendNotice(kMsgTextEntryCreated);
}

LabelInput::~LabelInput()
{
    SendNotice(kMsgTextEntryDestroyed);
    m_TextCursor.Unregister();
    if (m_Blink)
        Modifier::Cancel(m_Blink);
    m_Blink.reset();
    m_CursorNode.Reset();
    m_Caption.Reset();
    m_Label.Reset();
}

// ---------------------------------------------------------------------------
// Set-up

void LabelInput::SetChildLabel(SmartPtr<Label>& slot, Label* label)
{
    // The previous label in the slot is marked obsolete before being dropped, so replacing a label
    // never leaves two live children in the same role.
    if (slot)
        slot->SetObsolete(true);
    slot = label;
    // A label that already has a parent, such as an existing Lua object, is stored but not moved
    // under this node.
    if (label && !label->GetParent())
        GameNode::AddChild(label, this);
}

void LabelInput::SetupFromLua(const LuaVar& table)
{
    Sprite::SetupFromLua(table);
    if (!table.IsTable())
        return;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    // Accepts either an existing Label object or a table that the object factory builds. A table
    // describing a node that is not a Label gives a null pointer through the dynamic_cast, so that
    // key is ignored.
    auto labelFrom = [&factory](const LuaVar& value) -> SmartPtr<Label> {
        if (Label* existing = value.ToObject<Label>())
            return SmartPtr<Label>(existing);
        if (value.IsTable() && factory) {
            SmartPtr<GameNode> node = factory->CreateNodeFromLua(value);
            return SmartPtr<Label>(dynamic_cast<Label*>(node.Get()));
        }
        return SmartPtr<Label>();
    };
    const LuaVar label = table.Get("label");
    if (!label.IsNil()) {
        SmartPtr<Label> made = labelFrom(label);
        if (made)
            SetChildLabel(m_Label, made.Get());
    }
    const LuaVar caption = table.Get("caption");
    if (!caption.IsNil()) {
        SmartPtr<Label> made = labelFrom(caption);
        if (made)
            SetChildLabel(m_Caption, made.Get());
    }
    // A string names an image inside the "section" table entry and needs both that field and the
    // section-image service; any other non-nil value is handed to Sprite::ImageFromLua.
    const LuaVar cursorImage = FieldOf(table, "cursorimage", "cursorImage");
    if (cursorImage.IsString()) {
        const LuaVar section = table.Get("section");
        const auto& getImage = SceneServices::Get().getSectionImage;
        if (section.IsString() && getImage)
            SetCursorImage(getImage(section.ToString(), cursorImage.ToString()));
    } else if (!cursorImage.IsNil()) {
        SetCursorImage(Sprite::ImageFromLua(cursorImage));
    }
    const LuaVar text = table.Get("text");
    if (text.IsString())
        SetText(text.ToUTF8String(), false);
    const LuaVar filter = table.Get("filter");
    if (filter.IsString())
        m_Filter = filter.ToUTF8String();
    const LuaVar focused = table.Get("focused");
    if (focused.IsBoolean())
        SetFocused(focused.ToBool());
    const LuaVar password = table.Get("password");
    if (password.IsBoolean()) {
        m_Password = password.ToBool();
        UpdateCursorPosition();
    }
    const LuaVar mask = table.Get("passwordmask");
    if (mask.IsString()) {
        m_PasswordMask = mask.ToUTF8String();
        UpdateCursorPosition();
    }
    // Each numeric field accepts either the lower-case or the camel-case key; a non-number leaves
    // the current value, and fractions are truncated by the int cast.
    auto number = [&table](const char* first, const char* second, int& out) {
        const LuaVar value = FieldOf(table, first, second);
        if (value.IsNumber())
            out = static_cast<int>(value.ToNumber());
    };
    number("maxwidth", "maxWidth", m_MaxWidth);
    number("maxlength", "maxLength", m_MaxLength);
    number("leftoffset", "leftOffset", m_LeftOffset);
    number("rightoffset", "rightOffset", m_RightOffset);
    number("topoffset", "topOffset", m_TopOffset);
    number("bottomoffset", "bottomOffset", m_BottomOffset);
    // Only red, green and blue are taken from the Lua value; the colour's existing alpha is kept.
    auto color = [&table](const char* first, const char* second, Color& out) {
        const LuaVar value = FieldOf(table, first, second);
        if (!value.IsNumber() && !value.IsTable())
            return;
        Color read;
        value.ToColor(read);
        out = Color(out.GetAlpha(), read.GetRed(), read.GetGreen(), read.GetBlue());
    };
    color("selectioncolor", "selectionColor", m_SelectionColor);
    color("bordercolor", "borderColor", m_SelectionBorderColor);
    // Without a label, OnKeyDown, OnChar and the mouse handlers all return false at once.
    if (!m_Label)
        LogPrintf("Text entry \"%s\" has no usable label; it takes no input\n", GetName().c_str());
    UpdateCursorPosition();
}

void LabelInput::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    if (!node)
        return;
    // Every property arrives as a string and is parsed here; absent keys leave the current value
    // untouched.
    if (node->HasChild("width"))
        SetWidth(float(ParseDouble(node->GetString("width"))));
    if (node->HasChild("height"))
        SetHeight(float(ParseDouble(node->GetString("height"))));
    if (node->HasChild("maxlength"))
        m_MaxLength = ParseInt(node->GetString("maxlength"));
    if (node->HasChild("text"))
        m_Text = node->GetString("text");
    if (node->HasChild("cursorx"))
        m_CursorX = float(ParseDouble(node->GetString("cursorx")));
    if (node->HasChild("cursory"))
        m_CursorY = float(ParseDouble(node->GetString("cursory")));
    if (node->HasChild("maxwidth"))
        m_MaxWidth = ParseInt(node->GetString("maxwidth"));
    auto rgb = [&node](const char* key, Color& out) {
        if (!node->HasChild(key))
            return;
        // The colour is parsed as one integer, and as in the Lua path only its red, green and blue
        // replace the current colour.
        const Color read(static_cast<uint32_t>(ParseInt(node->GetString(key))));
        out = Color(out.GetAlpha(), read.GetRed(), read.GetGreen(), read.GetBlue());
    };
    rgb("selcolor", m_SelectionColor);
    rgb("selbordercolor", m_SelectionBorderColor);
    // Alpha comes from its own key, so it can be set independently of selcolor.
    if (node->HasChild("selalpha"))
        m_SelectionColor.SetAlpha(float(ParseDouble(node->GetString("selalpha"))));
    if (node->HasChild("selborderalpha"))
        m_SelectionBorderColor.SetAlpha(float(ParseDouble(node->GetString("selborderalpha"))));
    if (node->HasChild("leftoffset"))
        m_LeftOffset = ParseInt(node->GetString("leftoffset"));
    if (node->HasChild("rightoffset"))
        m_RightOffset = ParseInt(node->GetString("rightoffset"));
    if (node->HasChild("topoffset"))
        m_TopOffset = ParseInt(node->GetString("topoffset"));
    if (node->HasChild("bottomoffset"))
        m_BottomOffset = ParseInt(node->GetString("bottomoffset"));
    if (node->HasChild("cursorimage") && node->HasChild("section")) {
        const auto& getImage = SceneServices::Get().getSectionImage;
        if (getImage)
            SetCursorImage(getImage(node->GetString("section"), node->GetString("cursorimage")));
    }
    if (node->HasChild("durationon")) {
        const int on = ParseInt(node->GetString("durationon"));
        // With no durationoff the off time equals the on time, for example durationon 300 gives
        // 300 on and 300 off.
        SetBlinkDurations(on, node->HasChild("durationoff") ? ParseInt(node->GetString("durationoff")) : on);
    }
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    // Each call discards the label already in the slot, even when the property has no such child
    // or no factory is available, so the slot ends empty in those cases.
    auto child = [&](const char* key, SmartPtr<Label>& slot) -> Label* {
        if (slot)
            slot->SetObsolete(true);
        slot.Reset();
        const PropertyPtr description = node->GetChild(key);
        if (!description || !factory)
            return nullptr;
        SmartPtr<GameNode> made = factory->CreateNode(description);
        SetChildLabel(slot, dynamic_cast<Label*>(made.Get()));
        return slot.Get();
    };
    if (Label* label = child("label", m_Label))
        label->SetText(Shown(m_Text));
    child("caption", m_Caption);
    UpdateCursorPosition();
}

void LabelInput::Reset()
{
    Sprite::Reset();
    // Brings the node back to a just-built state so it can be set up again; cached children, the
    // blink modifier and every callback target are dropped along with the text.
    ResetFlags();
    m_Text.clear();
    m_Filter.clear();
    m_Focused = m_Password = false;
    m_PasswordMask.clear();
    m_PasswordMask.AppendCodePoint(kBullet);
    m_CursorX = m_CursorY = 0.0f;
    m_LeftOffset = m_TopOffset = m_RightOffset = m_BottomOffset = 0;
    m_SelectionStart = m_SelectionEnd = m_Cursor = 0;
    m_SelectionStartX = m_SelectionEndX = 0.0f;
    ClearHeldKeys();
    m_Dragging = m_WordSelected = false;
    m_MaxLength = m_MaxWidth = -1;
    m_BlinkOn = m_BlinkOff = 0;
    m_SelectionColor = Color(0.5f, 1.0f, 0.0f, 1.0f);
    m_SelectionBorderColor = Color(1.0f, 0.0f, 0.0f, 0.0f);
    // Both child labels are marked obsolete before release, matching what SetChildLabel does on
    // replacement.
    for (SmartPtr<Label>* slot : {&m_Label, &m_Caption}) {
        if (*slot)
            (*slot)->SetObsolete(true);
        slot->Reset();
    }
    if (m_CursorNode)
        m_CursorNode->SetObsolete(true);
    m_CursorNode.Reset();
    if (m_Blink)
        Modifier::Cancel(m_Blink);
    m_Blink.reset();
    m_TextCursor.Unregister();
    // Clears the callback that ReportTextChanged uses, then the Return, Escape and Tab callbacks.
    SetTarget(nullptr);
    m_NativeFunction = nullptr;
    for (iGuiMethod* slot : {&m_OnReturn, &m_OnEscape, &m_OnTab}) {
        slot->SetTarget(nullptr);
        slot->m_NativeFunction = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Text

UTF8String LabelInput::FilterText(const UTF8String& text) const
{
    // Without a label there is no font, so every character is dropped and the result is empty.
    const std::shared_ptr<Font> font = m_Label ? m_Label->GetFont() : nullptr;
    UTF8String kept;
    for (UTF8Iterator it(text, 0); !it.AtEnd(); it.Advance()) {
        const uint32_t c = it.CodePoint();
        // A character is kept only if the label's font can draw it and, when m_Filter is
        // non-empty, it appears in m_Filter. For example, with filter "0123456789", "a1b2" becomes
        // "12".
        if (!font || !font->HasChar(c))
            continue;
        if (!m_Filter.empty() && m_Filter.FindCodePoint(c) < 0)
            continue;
        kept.AppendCodePoint(c);
    }
    return kept;
}

UTF8String LabelInput::Shown(const UTF8String& text) const
{
    // One copy of the mask per character, for example three characters with a one-character mask
    // give three mask characters.
    return m_Password ? Repeat(m_PasswordMask, text.Length()) : text;
}

float LabelInput::CharX(int index, int what) const
{
    if (!m_Label)
        return 0.0f;
    // Positions are measured on the shown text, so in password mode they follow the mask glyphs
    // and not the real characters.
    return m_Label->MeasureText(Shown(m_Text), what, index);
}

float LabelInput::MeasureWhole(const UTF8String& text) const
{
    return m_Label ? m_Label->MeasureText(text, BoxRight, text.Length()) : 0.0f;
}

void LabelInput::ReportTextChanged()
{
    // Passes this object's own callback the "textChanged" field of its Lua table, or a nil value
    // when it has none.
    Invoke(GetLuaSelf().IsTable() ? GetLuaSelf().Get("textChanged") : LuaVar(), this);
}

void LabelInput::SetText(const UTF8String& text, bool cursorToEnd)
{
    UTF8String filtered = FilterText(text);
    UTF8String shown = Shown(filtered);
    // Characters are removed from the end of both strings in step until the shown form fits. For
    // example, with m_MaxWidth 40 and characters 12 wide, "abcd" (48) becomes "abc" (36).
    if (m_MaxWidth > 0) {
        while (!shown.empty() && MeasureWhole(shown) > static_cast<float>(m_MaxWidth)) {
            shown.Erase(shown.Length() - 1, 1);
            filtered.Erase(filtered.Length() - 1, 1);
        }
    }
    if (m_Label)
        m_Label->SetText(shown);
    // Compared as raw bytes, so the change callback fires only when the stored text really
    // differs.
    const bool changed = static_cast<const std::string&>(filtered) != static_cast<const std::string&>(m_Text);
    if (changed)
        m_Text = filtered;
    if (changed)
        ReportTextChanged();
    const int length = m_Text.Length();
    if (cursorToEnd) {
        m_Cursor = length;
        m_SelectionStart = m_SelectionEnd = m_Cursor;
        m_Dragging = false;
    } else {
        // Keeps a cursor set by the caller before this call, such as from InsertText or
        // DeleteAtCursor, but bounds it to the new length.
        m_Cursor = std::clamp(m_Cursor, 0, length);
    }
    UpdateCursorPosition();
}

void LabelInput::InsertText(const UTF8String& insertion)
{
    const UTF8String filtered = FilterText(insertion);
    const int oldLength = m_Text.Length();
    UTF8String copy = m_Text;
    int point = m_Cursor;
    // A non-empty selection is removed first, and insertion then happens at its start instead of
    // at the cursor.
    if (m_SelectionStart != m_SelectionEnd) {
        const int start = std::clamp(m_SelectionStart, 0, oldLength);
        const int end = std::clamp(m_SelectionEnd, 0, oldLength);
        copy.Erase(start, end - start);
        point = m_SelectionStart;
    }
    const int at = std::clamp(point, 0, copy.Length());
    copy = copy.Substr(0, at) + filtered + copy.Substr(at, copy.Length() - at);
    // The edit is refused as a whole, leaving the text, cursor and selection as they were. A limit
    // of zero or less means no limit.
    if (m_MaxLength > 0 && copy.Length() > m_MaxLength)
        return;
    if (m_MaxWidth > 0 && MeasureWhole(copy) > static_cast<float>(m_MaxWidth))
        return;
    // Set before SetText so its clamp keeps the insertion point. The cursor then moves past the
    // inserted text, for example "abcd" with 1..3 selected and "X" typed gives "aXd" with the
    // cursor at 2.
    m_Cursor = std::clamp(point, 0, oldLength);
    SetText(copy, false);
    m_Cursor = std::clamp(point + filtered.Length(), 0, m_Text.Length());
    m_SelectionStart = m_SelectionEnd = m_Cursor;
    m_Dragging = false;
    UpdateCursorPosition();
}

void LabelInput::InsertChar(int codePoint)
{
    // Zero and negative values are treated as no character.
    if (codePoint <= 0)
        return;
    UTF8String one;
    one.AppendCodePoint(static_cast<uint32_t>(codePoint));
    // Characters the filter or font would reject are dropped here, before InsertText.
    if (!FilterText(one).empty())
        InsertText(one);
}

void LabelInput::DeleteAtCursor(bool backwards)
{
    const int length = m_Text.Length();
    if (length == 0)
        return;
    // With no selection, the one character before (Backspace) or after (Delete) the cursor becomes
    // the range to remove. For example, "abc" with the cursor at 2 and backwards gives "ac" with
    // the cursor at 1.
    if (m_SelectionStart == m_SelectionEnd) {
        if (backwards) {
            m_SelectionStart = m_Cursor - 1;
            m_SelectionEnd = m_Cursor;
        } else {
            m_SelectionStart = m_Cursor;
            m_SelectionEnd = m_Cursor + 1;
        }
    }
    // Clamping turns Backspace at 0 or Delete at the end into an empty range, so the text is
    // unchanged.
    const int start = std::clamp(m_SelectionStart, 0, length);
    const int end = std::clamp(m_SelectionEnd, 0, length);
    UTF8String copy = m_Text;
    copy.Erase(start, end - start);
    m_Cursor = std::clamp(m_SelectionStart, 0, length);
    SetText(copy, false);
    m_SelectionStart = m_SelectionEnd = m_Cursor;
    m_Dragging = false;
    NormalizeSelection();
    UpdateCursorPosition();
}

void LabelInput::MoveCursor(int position, bool extendSelection, bool collapseSelection)
{
    const int old = m_Cursor;
    m_Cursor = std::clamp(position, 0, m_Text.Length());
    if (extendSelection) {
        const bool left = m_Cursor < old, right = m_Cursor > old;
        // Moves whichever end of the selection sits at the old cursor. From a collapsed selection
        // at 3, moving to 4 sets the end (3..4), while moving to 2 sets the start (2..3).
        if (old == m_SelectionStart && (left || old != m_SelectionEnd || !right))
            m_SelectionStart = m_Cursor;
        else
            m_SelectionEnd = m_Cursor;
        NormalizeSelection();
    } else if (collapseSelection) {
        m_SelectionStart = m_SelectionEnd = m_Cursor;
        m_Dragging = false;
    }
    UpdateCursorPosition();
}

void LabelInput::NormalizeSelection()
{
    // Keeps start at or below end, then caches both ends' x positions for Draw.
    if (m_SelectionEnd < m_SelectionStart)
        std::swap(m_SelectionStart, m_SelectionEnd);
    m_SelectionStartX = CharX(m_SelectionStart, InkEnd);
    m_SelectionEndX = CharX(m_SelectionEnd, InkEnd);
}

UTF8String LabelInput::GetSelectedText() const
{
    // Indices are used unclamped, so callers keep them within the text.
    return m_Text.Substr(m_SelectionStart, m_SelectionEnd - m_SelectionStart);
}

int LabelInput::CharIndexAt(float x, float y)
{
    const int length = m_Text.Length();
    if (length == 0 || !m_Label)
        return 0;
    const PointF local = m_Label->GlobalToLocal(x, y);
    // Adding the anchor x puts px in the same space that CharX measures in, with the text starting
    // at 0.
    const float px = local.x + m_Label->GetAnchorPoint().x;
    if (px <= 0.0f)
        return 0;
    // Returns the nearest character boundary to px. With boundaries 0, 10 and 20 and px 14, i
    // stops at 2, and 14 is 4 from 10 but 6 from 20, so the result is 1. Past the last boundary
    // the result is the length.
    for (int i = 0; i <= length; ++i) {
        const float boundary = CharX(i, PenEnd);
        if (px < boundary) {
            if (i == 0)
                return 0;
            const float previous = CharX(i - 1, PenEnd);
            return px - previous < boundary - px ? i - 1 : i;
        }
    }
    return length;
}

void LabelInput::UpdateCursorPosition()
{
    if (!m_CursorNode || !m_Label)
        return;
    const float labelX = m_Label->GetX() + m_Label->GetPadOffset().x;
    const float labelY = m_Label->GetY() + m_Label->GetPadOffset().y;
    // The cursor sprite sits at the label's padded origin, moved left by the anchor and right by
    // the measured width up to the cursor, plus the fixed cursorx and cursory offsets.
    m_CursorNode->SetPosition(labelX - m_Label->GetAnchorPoint().x + CharX(m_Cursor, PenEnd) + m_CursorX,
                              labelY + m_CursorY);
    // Runs on every update, so the sprite is attached under this node whenever it is repositioned.
    GameNode::AddChild(m_CursorNode.Get(), this);
}

// ---------------------------------------------------------------------------
// Focus and cursor sprite

void LabelInput::ClearHeldKeys()
{
    m_LeftHeld = m_RightHeld = m_DeleteHeld = false;
}

void LabelInput::SetFocused(bool focused)
{
    m_Focused = focused;
    // Keys held while the focus goes would act on later keys.
    if (!focused)
        ClearHeldKeys();
    // Without a cursor sprite only the flag and held keys change; no notice is sent and the cursor
    // and selection stay where they are.
    if (!m_CursorNode)
        return;
    m_CursorNode->SetVisible(focused);
    if (focused) {
        SendNotice(kMsgTextEntryFocused);
    } else {
        // Losing focus puts the cursor at the end and clears the selection and any drag.
        m_Cursor = m_Text.Length();
        m_SelectionStart = m_SelectionEnd = m_Cursor;
        m_Dragging = false;
        UpdateCursorPosition();
    }
}

void LabelInput::SetCursorImage(const std::shared_ptr<Image>& image)
{
    if (image) {
        // The sprite is created once and then reused for new images; each new image also rebuilds
        // the blink modifier.
        if (!m_CursorNode)
            m_CursorNode = new Sprite();
        m_CursorNode->SetImage(image);
        GameNode::AddChild(m_CursorNode.Get(), this);
        CreateCursorBlink();
        UpdateCursorPosition();
        return;
    }
    // A null image removes the blink modifier and the cursor sprite.
    if (m_Blink)
        Modifier::Cancel(m_Blink);
    m_Blink.reset();
    if (m_CursorNode)
        m_CursorNode->SetObsolete(true);
    m_CursorNode.Reset();
}

void LabelInput::CreateCursorBlink()
{
    if (m_Blink)
        Modifier::Cancel(m_Blink);
    // Any older modifier is cancelled first, so only one blink runs on the cursor sprite.
    m_Blink = ModifierBlink::Create(m_CursorNode.Get(), 1.0f, 0.0f, 0, 0, m_BlinkOff, m_BlinkOn, 0);
    if (const std::shared_ptr<AnimTree> tree = AnimTree::GetApplicationTree())
        tree->AddChild(m_Blink);
    // Re-applies focus so the new blink starts from the right visibility.
    SetFocused(m_Focused);
}

void LabelInput::SetBlinkDurations(int on, int off)
{
    m_BlinkOn = on;
    m_BlinkOff = off;
    // When no blink exists yet the durations are only stored for the next CreateCursorBlink.
    if (m_Blink && m_CursorNode)
        CreateCursorBlink();
}

void LabelInput::SetPassword(bool password)
{
    m_Password = password;
    // Re-showing the current text is needed because the label holds the shown form, not m_Text.
    if (m_Label)
        m_Label->SetText(Shown(m_Text));
    UpdateCursorPosition();
}

void LabelInput::SetPasswordMask(const UTF8String& mask)
{
    m_PasswordMask = mask;
    if (m_Label)
        m_Label->SetText(Shown(m_Text));
    UpdateCursorPosition();
}

void LabelInput::UpdateTextCursor(bool show)
{
    // An obsolete node never registers its cursor counter.
    if (show && !IsObsolete())
        m_TextCursor.Register();
    else
        m_TextCursor.Unregister();
}

// ---------------------------------------------------------------------------
// Input

void LabelInput::ApplyHeldKeys(bool shift)
{
    if (!m_Focused)
        return;
    // Left wins over Right, and Right over Delete, when several are held; each extends the
    // selection only while Shift is down.
    if (m_LeftHeld)
        MoveCursor(m_Cursor - 1, shift, true);
    else if (m_RightHeld)
        MoveCursor(m_Cursor + 1, shift, true);
    else if (m_DeleteHeld)
        DeleteAtCursor(false);
}

bool LabelInput::OnKeyDown(const KeyboardMessageData* key)
{
    if (!key || !m_Label)
        return false;
    const bool shift = IsKeyDown(kKeyShift), control = IsKeyDown(kKeyControl);
    if (m_Focused) {
        // Shortcut letters are read only from messages with no key code, using their character.
        const int letter = key->key == 0 ? key->character : 0;
        // Delete, Left and Right only set a held flag here; the action happens in ApplyHeldKeys
        // below, which also repeats a held action on any later key-down.
        if (key->key == kKeyDelete) {
            m_DeleteHeld = true;
        } else if (key->key == kKeyLeft) {
            m_LeftHeld = true;
        } else if (key->key == kKeyRight) {
            m_RightHeld = true;
        } else if (control && (letter == 'A' || letter == 'a')) {
            m_SelectionStart = 0;
            m_SelectionEnd = m_Text.Length();
            NormalizeSelection();
            m_Cursor = m_Text.Length();
            UpdateCursorPosition();
        } else if (control && (letter == 'C' || letter == 'c')) {
            // Copy puts the selection, or the whole text when nothing is selected, on the
            // clipboard, but never in password mode.
            if (!m_Password)
                SetClipboardText(m_SelectionStart == m_SelectionEnd ? m_Text : GetSelectedText());
        } else if (control && (letter == 'V' || letter == 'v')) {
            InsertText(UTF8String(GetClipboardText()));
        } else if (control && (letter == 'X' || letter == 'x')) {
            // Cut with no selection selects everything. The text is removed even in password mode,
            // where nothing is copied.
            if (m_SelectionStart == m_SelectionEnd) {
                m_SelectionStart = 0;
                m_SelectionEnd = m_Text.Length();
                NormalizeSelection();
            }
            if (!m_Password)
                SetClipboardText(GetSelectedText());
            InsertText(UTF8String());
        }
    }
    ApplyHeldKeys(shift);
    // Key-down messages are consumed only while focused.
    return m_Focused;
}

bool LabelInput::OnKeyUp(const KeyboardMessageData* key)
{
    if (!key || !m_Focused || !m_Label)
        return false;
    const bool shift = IsKeyDown(kKeyShift);
    switch (key->key) {
    // Backspace, Home and End act on key release, unlike Delete and the arrows.
    case kKeyBackspace: DeleteAtCursor(true); return true;
    case kKeyDelete: m_DeleteHeld = false; return true;
    case kKeyLeft: m_LeftHeld = false; return true;
    case kKeyRight: m_RightHeld = false; return true;
    case kKeyHome: MoveCursor(0, shift, true); return true;
    case kKeyEnd: MoveCursor(m_Text.Length(), shift, true); return true;
    // Enter, Escape and Tab each drop focus before their callback runs, and the callback gets the
    // matching field of the Lua table.
    case kKeyEnter:
        SetFocused(false);
        m_OnReturn.Invoke(GetLuaSelf().IsTable() ? GetLuaSelf().Get("onReturn") : LuaVar(), this);
        return true;
    case kKeyEscape:
        SetFocused(false);
        m_TextCursor.Unregister();
        m_OnEscape.Invoke(GetLuaSelf().IsTable() ? GetLuaSelf().Get("onEscape") : LuaVar(), this);
        return true;
    case kKeyTab:
        SetFocused(false);
        m_OnTab.Invoke(GetLuaSelf().IsTable() ? GetLuaSelf().Get("onTab") : LuaVar(), this);
        return true;
    default: return false;
    }
}

bool LabelInput::OnChar(const KeyboardMessageData* key)
{
    if (!key || !m_Focused || !m_Label)
        return false;
    InsertChar(key->character);
    return true;
}

void LabelInput::SelectWordAt(int index)
{
    const int length = m_Text.Length();
    int start = std::clamp(index, 0, length);
    // Scans left and right from the index to the nearest separators. One trailing separator is
    // included unless it is '.' or ','. For example, "ab cd" at index 1 selects "ab " (0..3).
    while (start > 0 && !IsWordSeparator(m_Text.CodePointAt(m_Text.ByteOffset(start - 1))))
        --start;
    int end = std::clamp(index, 0, length);
    while (end < length && !IsWordSeparator(m_Text.CodePointAt(m_Text.ByteOffset(end))))
        ++end;
    if (end < length) {
        const uint32_t separator = m_Text.CodePointAt(m_Text.ByteOffset(end));
        if (separator != '.' && separator != ',')
            ++end;
    }
    m_SelectionStart = start;
    m_SelectionEnd = end;
    NormalizeSelection();
    m_Cursor = m_SelectionEnd;
    UpdateCursorPosition();
    // Tells OnLeftUp not to let the release of this double click turn the word selection into a
    // drag selection.
    m_WordSelected = true;
}

bool LabelInput::OnLeftDown(const MouseMessageData* mouse)
{
    if (!mouse || !m_Label)
        return false;
    // Cleared on every press so only a double click that selects a word can block the drag update
    // on release.
    m_WordSelected = false;
    if (IsInside(mouse->x, mouse->y)) {
        SetFocused(true);
        const int index = CharIndexAt(mouse->x, mouse->y);
        if (mouse->doubleClick) {
            SelectWordAt(index);
        } else {
            // A plain click places the cursor, or extends the selection with Shift, and starts a
            // drag.
            MoveCursor(index, IsKeyDown(kKeyShift), true);
            m_Dragging = true;
        }
    } else {
        SetFocused(false);
    }
    UpdateTextCursor(m_Focused);
    // Mouse messages are never consumed, so other listeners still see them.
    return false;
}

bool LabelInput::OnMouseMove(const MouseMessageData* mouse)
{
    if (!mouse || !m_Label)
        return false;
    if (m_Focused && m_Dragging)
        MoveCursor(CharIndexAt(mouse->x, mouse->y), true, false);
    // The text cursor counter stays registered while dragging, even outside the entry, or while
    // the pointer is over it.
    UpdateTextCursor((m_Focused && m_Dragging) || IsInside(mouse->x, mouse->y));
    return false;
}

bool LabelInput::OnLeftUp(const MouseMessageData* mouse)
{
    if (!mouse || !m_Label)
        return false;
    if (m_Focused) {
        if (m_Dragging && !m_WordSelected)
            MoveCursor(CharIndexAt(mouse->x, mouse->y), true, false);
        else if (!m_Dragging && !IsInside(mouse->x, mouse->y))
            SetFocused(false);
    }
    m_Dragging = false;
    return false;
}

void LabelInput::OnInputDeactivated()
{
    m_TextCursor.Unregister();
    // Keys released while input is inactive never reach OnKeyUp, so their held flags are cleared
    // here.
    ClearHeldKeys();
}

bool LabelInput::IsInside(float x, float y)
{
    // The hit area is the union of this sprite's bounds and the label's bounds.
    return Sprite::IsInside(x, y) || (m_Label && m_Label->IsInside(x, y));
}

// ---------------------------------------------------------------------------
// Drawing

void LabelInput::Draw(iDrawContext& context)
{
    Sprite::Draw(context);
    auto* graphics = dynamic_cast<Graphics*>(&context);
    // Only a non-empty selection is drawn, and only on a Graphics context.
    if (!graphics || !m_Label || m_SelectionStart == m_SelectionEnd)
        return;
    graphics->Reset();
    const AnchorPoint& anchor = m_Label->GetAnchorPoint();
    float x = m_SelectionStartX - anchor.x;
    const float y = static_cast<float>(m_TopOffset) - anchor.y;
    float w = m_SelectionEndX - m_SelectionStartX;
    const float h = m_Label->GetHeight() - static_cast<float>(m_TopOffset + m_BottomOffset);
    // The left and right offsets trim the highlight only where it touches the start or end of the
    // text. For example, a selection from 0 with m_LeftOffset 4 starts 4 further right and is 4
    // narrower.
    if (m_SelectionStart == 0) {
        x += static_cast<float>(m_LeftOffset);
        w -= static_cast<float>(m_LeftOffset);
    }
    if (m_SelectionEnd == m_Text.Length())
        w -= static_cast<float>(m_RightOffset);
    Matrix3x3 own, label;
    GetTransform(own);
    m_Label->GetTransform(label);
    // Both transforms are pushed, this node's then the label's, so the rectangle is in the label's
    // space, the same space as the cached selection x values.
    graphics->PushMatrix(own);
    graphics->PushMatrix(label);
    graphics->SetColor(m_SelectionBorderColor);
    // The border area is one unit larger on every side than the filled rectangle drawn after it.
    graphics->SetClipRect(RectangleF(x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f));
    graphics->DrawOutline();
    graphics->SetColor(m_SelectionColor);
    graphics->FillRect(RectangleF(x, y, w, h));
    graphics->PopMatrix();
    graphics->PopMatrix();
    graphics->SetChangedByNode();
}

} // namespace Ov2
