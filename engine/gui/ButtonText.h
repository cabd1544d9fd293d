#pragma once
// Buttons without images of their own: a caption label coloured by the
// button's state, with an optional box; and image buttons that open a web
// link.

#include "engine/core/base/Color.h"
#include "engine/core/base/UTF8String.h"
#include "engine/gui/Button.h"

namespace Ov2 {

class Label;

class ButtonText : public Button
{
public:
    // Makes text buttons for the object factory ("ButtonText").
    class _Factory : public SetupNodeFactory<ButtonText> {};

    ButtonText();
    ~ButtonText() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Draw(iDrawContext& context) override;
    void UpdateState() override;

    // The label becomes the caption, centred on the button.
    void SetLabel(Label* label);
    // Puts the caption's centre back on the button's centre, after the
    // button's anchor point has changed.
    void CentreLabel();
    Label* GetLabel() const { return m_Label.Get(); }
    const Color& GetTextColor() const { return m_TextColor; }
    const Color& GetHighlightColor() const { return m_HighlightColor; }
    const Color& GetPressedColor() const { return m_PressedColor; }
    const Color& GetDisabledColor() const { return m_DisabledColor; }
    bool GetDrawBox() const { return m_DrawBox; }

private:
    SmartPtr<Label> m_Label;
    Color m_TextColor;
    Color m_HighlightColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    bool m_DrawBox = true;
};

class ButtonURL : public Button
{
public:
    // Makes link buttons for the object factory ("ButtonURL").
    class _Factory : public SetupNodeFactory<ButtonURL> {};

    ButtonURL();
    ~ButtonURL() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    // The link action: full screen is minimised, the link opened (web links
    // only), then the native click function runs.
    int CallNative(BaseObject* sender) override;

    void SetURL(const UTF8String& url) { m_URL = url; }
    const UTF8String& GetURL() const { return m_URL; }

private:
    void LoadImageFile(const std::string& file, int frames);

    UTF8String m_URL;
};

} // namespace Ov2
