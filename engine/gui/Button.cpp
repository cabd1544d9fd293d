/*
 * Implements the button's behaviour. Setup from property nodes and Lua tables fills the sound
 * slots, fire keys and enabled state, and SaveToLua writes them back. State changes go through
 * SetStateFlag, which returns early when a bit is unchanged and otherwise calls UpdateState to
 * pick the frame and add or drop the hand-cursor request. Mouse handlers set the over and pressed
 * bits and fire on a left release over a button that was pressed and is enabled. Key handlers fire
 * on the character message or on the key-up, and m_FiredByCharacter stops one keystroke from
 * firing twice.
 */
#include "engine/gui/Button.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SceneServices.h"
#include "engine/core/base/InputListener.h"
#include "engine/script/Property.h"

#include <lua.h>

#include <algorithm>

namespace Ov2 {

Button::Button(float x, float y, BaseObject* target, NativeFunction click, const std::shared_ptr<Image>& image)
    : Sprite(x, y, image)
    , iGuiMethod(target, click)
    , m_CursorCounter(kCursorButtonHand, this)
{
    // Binds the script class ovx.Button once the bases and members are built.
    BindButtonClass();
}

Button::~Button()
{
    // The cursor request is dropped here, so a button destroyed while hovered or held leaves no
    // registration behind.
    if (m_CursorCounter.IsRegistered())
        m_CursorCounter.Unregister();
}

// ---------------------------------------------------------------------------
// Set-up

void Button::AddFireKey(int codePoint)
{
    KeyStroke stroke;
    stroke.SetCharacter(codePoint);
    m_FireKeys.push_back(stroke);
}

// A piece starting with '#' is read by ParseInt. Any other piece adds only its first code point,
// so "ok" adds just 'o'.
void Button::AddFireKeyText(const std::string& piece)
{
    if (piece.empty())
        return;
    if (piece[0] == '#')
        AddFireKey(ParseInt(piece));
    else
        AddFireKey(int(UTF8Iterator(UTF8String(piece), 0).CodePoint()));
}

void Button::SetSoundName(const std::string& slot, const std::string& name)
{
    // An empty name erases the slot instead of storing it, so GetSoundName and SaveToLua both
    // treat the slot as absent.
    if (name.empty())
        m_Sounds.erase(slot);
    else
        m_Sounds[slot] = name;
}

std::string Button::GetSoundName(const std::string& slot) const
{
    const auto it = m_Sounds.find(slot);
    // A missing slot reads as an empty string, which PlaySound and SaveToLua treat as no sound.
    return it == m_Sounds.end() ? std::string() : it->second;
}

void Button::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    // The bases are set up first. Each button field then changes only when its child is present,
    // so a node overrides just what it names.
    Sprite::SetupFromProperties(node);
    iHitMask::SetupFromProperties(node);
    if (node->HasChild("enabled"))
        SetEnabled(node->GetBool("enabled"));
    const std::pair<const char*, const char*> sounds[] = {
        {"clicksound", "click"}, {"oversound", "over"}, {"disabledsound", "disabled"}, {"soundsection", "section"}};
    for (const auto& sound : sounds)
        if (node->HasChild(sound.first))
            SetSoundName(sound.second, node->GetString(sound.first));
    if (node->HasChild("firekey")) {
        std::string keys = node->GetString("firekey");
        // Blanks and tabs are stripped before splitting on commas, so "a, b" gives the pieces "a"
        // and "b".
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](char c) { return c == ' ' || c == '\t'; }),
                   keys.end());
        // Keys from a node replace the earlier list rather than adding to it.
        m_FireKeys.clear();
        std::vector<std::string> pieces;
        SplitString(keys, ",", pieces);
        for (const std::string& piece : pieces)
            AddFireKeyText(piece);
    }
}

void Button::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    Sprite::SetupFromLua(table);
    iHitMask::SetupFromLua(table);
    iInputListener::SetupFromLua(table);
    bool enabled = true;
    if (table.TryGetBoolField("enabled", enabled))
        SetEnabled(enabled);
    // Each key lists its two spellings joined by '|'.
    const std::pair<const char*, const char*> sounds[] = {{"soundsection|soundSection", "section"},
                                                          {"clicksound|clickSound", "click"},
                                                          {"oversound|overSound", "over"},
                                                          {"disabledsound|disabledSound", "disabled"}};
    for (const auto& sound : sounds) {
        std::string name;
        // IsString is checked first, so only string values set a slot and other values leave it as
        // it was.
        if (table.Get(sound.first).IsString() && table.GetString(sound.first, name))
            SetSoundName(sound.second, name);
    }
    const LuaVar keys = table.Get("firekey|fireKey");
    if (keys.IsTable()) {
        // Lua arrays start at 1, and entries that are not strings are skipped. Unlike
        // SetupFromProperties, existing fire keys are kept and these are appended.
        for (int i = 1; i <= keys.Length(); ++i) {
            const LuaVar key = keys.GetAt(i);
            if (key.IsString())
                AddFireKeyText(key.ToString());
        }
    }
    const LuaVar click = table.Get("onClick");
    // A function is stored as it is. A string is run as a method of the self table and its result
    // is stored, so Fire later finds onClick there.
    if (click.IsFunction())
        GetLuaSelf()["onClick"].Set(click);
    else if (click.IsString())
        GetLuaSelf()["onClick"].Set(GetLuaSelf().RunAsMethod(click.ToString()));
}

void Button::SaveToLua(LuaVar& table)
{
    Sprite::SaveToLua(table);
    iHitMask::SaveToLua(table);
    iInputListener::SaveToLua(table);
    // Only the disabled state is written, since a cleared flag means enabled.
    if (!IsEnabled())
        table["enabled"].SetBool(false);
    const std::pair<const char*, const char*> sounds[] = {
        {"click", "clickSound"}, {"over", "overSound"}, {"disabled", "disabledSound"}, {"section", "soundSection"}};
    for (const auto& sound : sounds) {
        const std::string name = GetSoundName(sound.first);
        if (!name.empty())
            table[sound.second].SetString(name);
    }
    if (!m_FireKeys.empty()) {
        LuaVar list = table.NewTable();
        // Each key is written as "#" plus lowercase hexadecimal, the form AddFireKeyText reads
        // back; for example 'A' (65) is written as "#41".
        for (size_t i = 0; i < m_FireKeys.size(); ++i)
            list.AtIndex(int(i) + 1).SetString("#" + StringFormat("%x", unsigned(m_FireKeys[i].character)));
        table["fireKey"].Set(list);
    }
}

void Button::Reset()
{
    Sprite::Reset();
    iHitMask::Reset();
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    SetModal(false);
    // The flags are set directly rather than through SetStateFlag, so UpdateState does not run for
    // this change.
    m_StateFlags = 0;
    if (m_CursorCounter.IsRegistered())
        m_CursorCounter.Unregister();
    m_Sounds.clear();
    m_FireKeys.clear();
    m_FiredByCharacter.clear();
}

// ---------------------------------------------------------------------------
// State

void Button::SetEnabled(bool enabled)
{
    // Disabled is stored as a set bit, so zero flags mean an enabled button.
    SetStateFlag(StateDisabled, !enabled);
}

void Button::SetStateFlag(uint32_t bit, bool on)
{
    // An unchanged bit returns here, so UpdateState and its cursor and frame work run only on real
    // changes.
    if (((m_StateFlags & bit) != 0) == on)
        return;
    if (on)
        m_StateFlags |= bit;
    else
        m_StateFlags &= ~bit;
    UpdateState();
}

void Button::UpdateState()
{
    const bool disabled = (m_StateFlags & StateDisabled) != 0;
    const bool over = (m_StateFlags & StateOver) != 0, pressed = (m_StateFlags & StatePressed) != 0;
    // An obsolete button never keeps the cursor request.
    const bool wantCursor = !IsObsolete() && !disabled && (over || pressed);
    if (wantCursor != m_CursorCounter.IsRegistered()) {
        if (wantCursor)
            m_CursorCounter.Register();
        else
            m_CursorCounter.Unregister();
    }
    // Disabled shows frame 3; otherwise the frame is over plus pressed, giving 1 for either alone
    // and 2 for both. Short images clamp to their last frame, so a 2-frame image shows frame 1
    // when disabled, and an image with no frames shows 0.
    int frame = disabled ? 3 : int(over) + int(pressed);
    if (GetImage() && frame >= GetImage()->GetFrameCount())
        frame = std::max(GetImage()->GetFrameCount() - 1, 0);
    SetFrame(frame);
}

void Button::SetImage(const std::shared_ptr<Image>& image)
{
    // The same image skips all work. A new image reruns UpdateState so the frame is clamped to the
    // new frame count.
    if (image == GetImage())
        return;
    Sprite::SetImage(image);
    UpdateState();
}

std::shared_ptr<ImageFrame> Button::GetOwnerImageFrame()
{
    return GetImage() ? GetImage()->GetFirstFrame() : nullptr;
}

bool Button::IsInside(float x, float y)
{
    // A button with zero width or height is never hit. A point must lie inside the quad in local
    // coordinates and must not be a Miss of the hit mask.
    if (GetWidth() <= 0.0f || GetHeight() <= 0.0f)
        return false;
    const PointF local = GlobalToLocal(x, y);
    return GetQuad()->ContainsPoint(local) && HitTest(local) != Miss;
}

void Button::PlaySound(const std::string& slot)
{
    // Playing needs both the slot's name and a "section" name. The sound service is fetched on
    // each call, and a sound it cannot supply is skipped.
    const std::string name = GetSoundName(slot), section = GetSoundName("section");
    const auto& getSound = SceneServices::Get().getSound;
    if (name.empty() || section.empty() || !getSound)
        return;
    if (const std::shared_ptr<iPlayableSound> sound = getSound(section, name))
        sound->Play(1.0f, 0.0f, 1.0f, false);
}

void Button::Fire()
{
    // onClick is read at call time, so a handler set by script after setup is still used.
    Invoke(GetLuaSelf().Get("onClick"), this);
}

std::shared_ptr<Modifier> Button::Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter,
                                          int duration)
{
    // Sprite's steps are built first, with the Lua table expected on top of the stack. A non-nil
    // "enabled" field adds a step calling SetEnabled, and that step becomes the returned modifier.
    std::shared_ptr<Modifier> last = Sprite::Animate(builder, interpreter, duration);
    if (!builder || !lua_istable(interpreter, -1))
        return last;
    lua_getfield(interpreter, -1, "enabled");
    if (!lua_isnil(interpreter, -1)) {
        const bool enabled = lua_toboolean(interpreter, -1) != 0;
        last = builder->AddAnimation(this, ModifierMethodParam<Button, bool>::Create(this, enabled, &Button::SetEnabled),
                                     0);
    }
    // Pops the "enabled" field so the stack is left as the caller had it.
    lua_pop(interpreter, 1);
    return last;
}

// ---------------------------------------------------------------------------
// Input

bool Button::IsFireKey(const KeyStroke& stroke) const
{
    return std::find(m_FireKeys.begin(), m_FireKeys.end(), stroke) != m_FireKeys.end();
}

bool Button::OnKeyDown(const KeyboardMessageData* key)
{
    // Key-down only marks the button as pressed; firing waits for the character or the key-up. A
    // stale record for this key's text is cleared so the coming key-up is judged afresh.
    if (!key || !IsEnabled() || !IsFireKey(*key))
        return false;
    m_FiredByCharacter.erase(std::remove(m_FiredByCharacter.begin(), m_FiredByCharacter.end(), key->text),
                             m_FiredByCharacter.end());
    SetStateFlag(StatePressed, true);
    return true;
}

bool Button::OnChar(const KeyboardMessageData* key)
{
    if (!key || !IsEnabled() || !IsFireKey(*key))
        return false;
    // A letter or digit also sends its key-up, which then fires no more.
    if (std::find(m_FiredByCharacter.begin(), m_FiredByCharacter.end(), key->text) == m_FiredByCharacter.end())
        m_FiredByCharacter.push_back(key->text);
    // Fires on the character, then releases the press so the frame goes back to normal.
    Fire();
    SetStateFlag(StatePressed, false);
    return true;
}

bool Button::OnKeyUp(const KeyboardMessageData* key)
{
    if (!key || !IsEnabled() || !IsFireKey(*key))
        return false;
    // A key-up that follows a character fire uses up that record instead of firing again. Keys
    // that send no character fire here.
    const auto fired = std::find(m_FiredByCharacter.begin(), m_FiredByCharacter.end(), key->text);
    if (fired != m_FiredByCharacter.end())
        m_FiredByCharacter.erase(fired);
    else
        Fire();
    SetStateFlag(StatePressed, false);
    return true;
}

bool Button::OnMouseMove(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    const bool pressed = (m_StateFlags & StatePressed) != 0;
    // Hover needs the pointer inside, and either this button holding the press or the left button
    // up. A press dragged in from elsewhere therefore gives no hover.
    const bool hover = IsInside(mouse->x, mouse->y) && (pressed || !(mouse->buttons & kMouseLeft));
    // The over sound plays only on entering, and only when enabled. The handler returns false, so
    // other listeners still receive the move.
    if (hover && !(m_StateFlags & StateOver) && IsEnabled())
        PlaySound("over");
    SetStateFlag(StateOver, hover);
    return false;
}

bool Button::OnLeftDown(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    const bool inside = IsInside(mouse->x, mouse->y);
    bool consumed = false;
    // Inside a disabled button, the disabled sound plays and the press is not consumed. Inside an
    // enabled one, the click sound plays and the press is taken.
    if (inside) {
        if (!IsEnabled()) {
            PlaySound("disabled");
        } else {
            PlaySound("click");
            SetStateFlag(StatePressed, true);
            consumed = true;
        }
    }
    // Over follows the pointer even for presses outside, which clears a stale hover.
    SetStateFlag(StateOver, inside);
    return consumed;
}

bool Button::OnLeftUp(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    const bool inside = IsInside(mouse->x, mouse->y);
    bool consumed = false, hover = false;
    // Fires only when the press began on this enabled button. Releasing inside without that press
    // just leaves the button hovered.
    if (inside && IsEnabled() && (m_StateFlags & StatePressed)) {
        Fire();
        consumed = true;
    } else if (inside) {
        hover = true;
    }
    SetStateFlag(StateOver, hover);
    SetStateFlag(StatePressed, false);
    return consumed;
}

void Button::OnInputDeactivated()
{
    SetStateFlag(StateOver, false);
    SetStateFlag(StatePressed, false);
    // The explicit unregister drops the request even when neither bit changed and UpdateState did
    // not run.
    if (m_CursorCounter.IsRegistered())
        m_CursorCounter.Unregister();
}

} // namespace Ov2
