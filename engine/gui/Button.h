#pragma once

#include "engine/core/base/Cursor.h"
#include "engine/core/base/InputListener.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/HitMask.h"
#include "engine/scene/Sprite.h"

#include <map>
#include <string>
#include <vector>

namespace Ov2 {

// The clickable widget: its frame follows its state (0 normal, 1 over or
// pressed outside, 2 pressed over it, 3 disabled), it plays sounds on hover,
// press and a press while disabled, asks for the hand cursor while hovered
// or held, fires its click callback when the left button is released over
// it, and fires from the keyboard through its fire keys.
class Button : public Sprite, public iInputListener, public iGuiMethod, public iHitMask {
public:
    enum StateFlags : uint32_t { StateOver = 1, StatePressed = 2, StateDisabled = 4, StateChecked = 8 };

    // Makes buttons for the object factory ("Button").
    class _Factory : public SetupNodeFactory<Button> {};

    Button(float x = 0.0f, float y = 0.0f, BaseObject* target = nullptr, NativeFunction click = nullptr,
           const std::shared_ptr<Image>& image = nullptr);
    ~Button() override;

    // Sprite
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    bool IsInside(float x, float y) override;
    void SetImage(const std::shared_ptr<Image>& image) override;
    std::shared_ptr<Modifier> Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter,
                                      int duration) override;
    bool IsInputListener() const override { return true; }

    // Keeps the frame and the cursor request in step with the state flags.
    virtual void UpdateState();
    virtual void SetEnabled(bool enabled);
    virtual void SetStateFlag(uint32_t bit, bool on);
    // Plays the sound of the slot once ("click", "over", "disabled", ...)
    // from the slot "section"; nothing without either or without sound.
    virtual void PlaySound(const std::string& slot);

    // iInputListener
    bool OnKeyDown(const KeyboardMessageData* key) override;
    bool OnKeyUp(const KeyboardMessageData* key) override;
    bool OnChar(const KeyboardMessageData* key) override;
    bool OnMouseMove(const MouseMessageData* mouse) override;
    bool OnLeftDown(const MouseMessageData* mouse) override;
    bool OnLeftUp(const MouseMessageData* mouse) override;
    void OnInputDeactivated() override;

    // iHitMask: the first frame of the current image.
    std::shared_ptr<ImageFrame> GetOwnerImageFrame() override;

    bool IsEnabled() const { return (m_StateFlags & StateDisabled) == 0; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    void SetSoundSection(const std::string& section) { SetSoundName("section", section); }
    // Empty text removes the slot.
    void SetSoundName(const std::string& slot, const std::string& name);
    std::string GetSoundName(const std::string& slot) const;
    void AddFireKey(int codePoint);
    const std::vector<KeyStroke>& GetFireKeys() const { return m_FireKeys; }
    bool IsCursorRequested() const { return m_CursorCounter.IsRegistered(); }

protected:
    // Calls the script's "onClick" (read now from the self table) or the
    // native click function, with the button as sender.
    void Fire();

private:
    void BindButtonClass();
    bool IsFireKey(const KeyStroke& stroke) const;
    // "#" and hexadecimal digits, or the first character; empty pieces skipped.
    void AddFireKeyText(const std::string& piece);

    uint32_t m_StateFlags = 0;
    std::map<std::string, std::string> m_Sounds;
    std::vector<KeyStroke> m_FireKeys;
    MouseCursorCounter m_CursorCounter;
    // Texts of fire keys whose character message fired since their key
    // went down: their key-up fires no second time.
    std::vector<std::string> m_FiredByCharacter;
};

} // namespace Ov2
