#pragma once
// A multi-line rich text: words in several fonts and colours, line breaks,
// inline images, tab stops, word wrap or truncation and horizontal alignment,
// given as square-bracket markup.

#include "engine/core/base/Color.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/UTF8String.h"
#include "engine/scene/Sprite.h"

#include <memory>
#include <string>
#include <utility>

namespace Ov2 {

class Font;
class Label;

// The run labels of one line, left to right.
class TextLine : public OvVector<SmartPtr<Label>>
{
};

class LabelStyle : public Sprite
{
public:
    enum WrapStyle : int { AutoWidth = 0, WordWrap = 1, Truncate = 2 };
    enum AlignH : int { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    // Makes styled labels for the object factory ("LabelStyle").
    class _Factory : public SetupNodeFactory<LabelStyle> {};

    LabelStyle();
    ~LabelStyle() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Draw(iDrawContext& context) override;

    // Turns every backslash-n into a line break; a changed text drops the
    // inline images and is laid out again.
    virtual void SetText(const UTF8String& text);
    virtual void Relayout();

    // Used by later runs; nothing is laid out.
    void SetFont(const std::shared_ptr<Font>& font) { m_Font = font; }
    // Ends the line being built.
    void NewLine();

    const UTF8String& GetText() const { return m_Text; }
    const std::shared_ptr<Font>& GetFont() const { return m_Font; }
    const OvVector<std::shared_ptr<TextLine>>& GetLines() const { return m_Lines; }
    const OvVector<SmartPtr<Sprite>>& GetImages() const { return m_Images; }
    int GetWrapStyle() const { return m_WrapStyle; }
    int GetAlignH() const { return m_AlignH; }
    bool GetAutoFitHeight() const { return m_AutoFitHeight; }

private:
    friend class FormatNewLine;
    friend class FormatColor;
    friend class FormatFont;
    friend class FormatImage;
    friend class FormatWrapStyle;
    friend class FormatAlignV;
    friend class FormatAlignH;
    friend class FormatTab;
    friend class FormatWidth;

    void Layout();
    void FlushRun();
    void RenderToBuffer();
    // Moves the run past the inline images it overlaps; false when it had to
    // be emptied.
    bool AvoidImages(Label& run, float width, float height);
    // The run goes to a new line when it fits there; false when it does not.
    bool WrapRun(Label& run, float width, float height);
    float SeparatorWidth() const;
    void DropImages();

    UTF8String m_Text;
    OvVector<std::pair<Color, int>> m_ColorStack;
    OvVector<int> m_WrapStyleStack;
    OvVector<int> m_AlignVStack;
    OvVector<int> m_AlignHStack;
    OvVector<int> m_TabStops;
    OvVector<std::shared_ptr<Font>> m_FontStack;
    OvVector<SmartPtr<Sprite>> m_Images;
    OvVector<std::shared_ptr<TextLine>> m_Lines;
    bool m_AutoFitHeight = false;
    std::shared_ptr<Font> m_Font;
    int m_WrapStyle = AutoWidth;
    int m_AlignV = 0;
    int m_AlignH = AlignLeft;
    float m_PenX = 0.0f;
    float m_PenY = 0.0f;
    float m_LineHeight = 0.0f;
    int m_CharIndex = 0;
    int m_RunStart = 0;
    float m_NextLineHeight = 0.0f;
    float m_LineExtent = 0.0f;
    // A run had to be cut: the rest of the line stays empty.
    bool m_LineFull = false;
    std::shared_ptr<TextLine> m_CurrentLine;
    // The text being laid out, as code points (escapes removed).
    std::u32string m_Chars;
};

} // namespace Ov2
