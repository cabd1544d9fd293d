#pragma once

#include "engine/gui/Font.h"
#include "engine/scene/ModifierTextDots.h"
#include "engine/scene/Sprite.h"

#include <memory>
#include <string>

namespace Ov2 {

// The text sprite: breaks its text into lines (at newlines only, by words
// within a maximum width, or cut with an ellipsis), aligns them, sizes
// itself to the text, shifts itself by the font's padding by its anchor,
// and draws the lines straight through the drawing context.
class Label : public Sprite, public iTextTarget {
public:
    enum WrapStyle { AutoWidth = 0, WordWrap = 1, Truncate = 2 };
    enum AlignH { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum PadStyle { PadOffset = 0, PadNone = 1 };

    static const char* const s_WrapStyleNames[]; // "autowidth", "wordwrap", "truncate"
    static const char* const s_AlignNames[];     // "left", "center", "right"
    static const char* const s_PadStyleNames[];  // "offset", "none"

    // Makes labels for the object factory ("Label").
    class _Factory : public SetupNodeFactory<Label> {};

    Label(float x = 0.0f, float y = 0.0f, float width = 0.0f, float height = 0.0f, int wrapStyle = AutoWidth,
          const std::shared_ptr<Font>& font = nullptr);
    ~Label() override;

    // Sprite
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void Draw(iDrawContext& context) override;
    std::shared_ptr<Modifier> Animate(const std::shared_ptr<AnimTree>& builder, lua_State* interpreter,
                                      int duration) override;
    using Sprite::SetAnchorPoint;
    void SetAnchorPoint(int type) override;
    void SetAnchorPoint(const AnchorPoint& point) override;
    void SetAnchorPoint(float x, float y) override;
    std::string ToString() const override;
    std::string ToShortString() const override;

    virtual int GetAlignV() const { return 0; }
    virtual int GetAlignH() const { return m_AlignH; }
    virtual void SetAlignV(int) {}
    virtual void SetAlignH(int align);
    virtual PointF GetPadOffset() const { return m_PadOffset; }
    // "\n" written as backslash and n becomes a newline.
    void SetText(const UTF8String& text) override;
    // The same for plain text (the animation step keeps its text as one).
    void SetText(const std::string& text) { SetText(UTF8String(text)); }
    void SetText(const char* text) { SetText(UTF8String(text)); }
    virtual const UTF8String& GetText() const { return m_Text; }
    virtual void SetMaxWidth(float width);
    virtual float GetMaxWidth() const { return m_MaxWidth; }
    virtual void SetMaxHeight(float height);
    virtual float GetMaxHeight() const { return m_MaxHeight; }
    virtual void SetFont(const std::shared_ptr<Font>& font);
    virtual std::shared_ptr<Font> GetFont() const { return m_Font; }
    // Layers SetLayerColor colours: 0 to kLayerColorCount - 1, more than any
    // font has.
    static constexpr int kLayerColorCount = 32;
    // Colours a layer of the font whose sheet is alpha-only; a layer outside
    // 0 to kLayerColorCount - 1 (a markup's stray number) is ignored.
    virtual void SetLayerColor(const Color& color, int layer);
    virtual void SetWrapStyle(int style);
    virtual int GetWrapStyle() const { return m_WrapStyle; }
    virtual void Rebuild();

    void SetAutoFitHeight(bool fit);
    void SetLineHeight(float height);
    float GetLineHeight() const { return m_LineHeight; }
    bool GetAutoFitHeight() const { return m_AutoFitHeight; }
    int GetPadStyle() const { return m_PadStyle; }
    // Stores it and rebuilds when it changes.
    void SetPadStyle(int style);
    float GetCharSpacing() const { return m_Lines.charSpacing; }
    float GetTextWidth() const { return m_TextWidth; }
    float GetTextHeight() const { return m_TextHeight; }
    // The laid-out lines, each with its text, width and place, in text order.
    const FontLines& GetLines() const { return m_Lines; }
    // The font's line height while the own one is below 0, else the own one.
    float GetEffectiveLineHeight() const;
    // The font's Measure of the text's first count characters with the
    // label's spacing; 0 without a font.
    float MeasureText(const UTF8String& text, int what, int count) const;

private:
    void BindLabelClass();
    void BreakLines();
    void WrapPiece(const UTF8String& piece);
    void TruncatePiece(const UTF8String& piece);
    void LayOutLines();
    void AddLine(const UTF8String& text);
    bool Fits(const UTF8String& text) const;

    FontLines m_Lines;
    std::shared_ptr<Font> m_Font;
    UTF8String m_Text;
    PointF m_PadOffset;
    float m_TextWidth = 0.0f;
    float m_TextHeight = 0.0f;
    int m_WrapStyle = AutoWidth;
    int m_AlignH = AlignLeft;
    int m_PadStyle = PadOffset;
    bool m_AutoFitHeight = true;
    float m_MaxWidth = 0.0f;
    float m_MaxHeight = 0.0f;
    float m_LineHeight = -1.0f;
};

} // namespace Ov2
