/*
 * Lays out square-bracket markup into lines of Label runs and paints them into one buffer image
 * used as this sprite's image. SetText decodes the text to code points, and Layout walks them,
 * cutting a run at every separator, line break and tag. Tags go to StyleParser together with this
 * label, and they can change the state that later runs use. FlushRun places each run at the shared
 * pen, wraps or truncates it and moves it off inline images; NewLine aligns the finished line and
 * advances the pen. RenderToBuffer must follow Layout, as Relayout does, while Draw draws the runs
 * and images directly.
 */
#include "engine/gui/LabelStyle.h"

#include "engine/gui/Font.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/gui/StyleParser.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

#include <cmath>

namespace Ov2 {

namespace {

// Inline images can push a run to a new line and back into another image;
// the passes stop after this many rounds per image.
constexpr int kAvoidancePassesPerImage = 4;

bool IsLineBreak(char32_t c)
{
    // Line feed, carriage return and the Unicode line and paragraph separators.
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

bool IsSeparator(char32_t c)
{
    // Tab, space, no-break space and the Unicode space characters; each one ends a run.
    return c == U'\t' || c == U' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u32string Decode(const UTF8String& text)
{
    // Decoded to code points so that run indexes count characters, not bytes.
    std::u32string out;
    out.reserve(text.size());
    for (UTF8Iterator it(text, 0); !it.AtEnd(); it.Advance())
        out += static_cast<char32_t>(it.CodePoint());
    return out;
}

UTF8String Encode(const std::u32string& text, int begin, int count)
{
    std::string bytes;
    for (int i = begin; i < begin + count; ++i)
        bytes += EncodeUTF8(text[i]);
    return UTF8String(std::move(bytes));
}

// The height a run asks for: its own line height, else its font's.
float RunLineHeight(const Label& run)
{
    // A negative line height means the run sets none.
    if (run.GetLineHeight() >= 0.0f)
        return run.GetLineHeight();
    return run.GetFont() ? run.GetFont()->GetLineHeight() : 0.0f;
}

// The colour of a run's box in the buffer.
Color RunColor(const Label& run)
{
    // An image-coloured font keeps its own colour; otherwise the first layer override wins, then
    // the font colour, then a default with 1 in the leading component.
    const std::shared_ptr<Font>& font = run.GetFont();
    const std::vector<Color>& overrides = run.GetLines().layerColors;
    if (font && font->IsImageColored())
        return font->GetColor();
    if (!overrides.empty())
        return overrides[0];
    return font ? font->GetColor() : Color(1.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

LabelStyle::LabelStyle()
    : Sprite(0.0f, 0.0f, 0.0f, 0.0f)
{
}

LabelStyle::~LabelStyle() = default;

void LabelStyle::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    if (!node)
        return;
    // A font is taken only when both the font name and its section are given.
    if (node->HasChild("font") && node->HasChild("section")) {
        const auto& getFont = GuiServices::Get().getSectionFont;
        m_Font = getFont ? getFont(node->GetString("section"), node->GetString("font")) : nullptr;
    }
    if (node->HasChild("wrapstyle"))
        m_WrapStyle = StyleWordIndex(node->GetString("wrapstyle"), kWrapStyleWords);
    if (node->HasChild("alignh"))
        m_AlignH = StyleWordIndex(node->GetString("alignh"), kAlignHWords);
    if (node->HasChild("autofitheight"))
        m_AutoFitHeight = node->GetBool("autofitheight");
    // Text is set last because SetText lays out at once, using the font, wrap style, alignment and
    // fit read above; text wins over textid.
    if (node->HasChild("text")) {
        SetText(node->GetString("text"));
    } else if (node->HasChild("textid")) {
        const auto& getText = SceneServices::Get().getText;
        SetText(getText ? getText(node->GetString("textid")) : std::string());
    }
}

void LabelStyle::SetupFromLua(const LuaVar& table)
{
    Sprite::SetupFromLua(table);
    if (!table.IsTable())
        return;
    const LuaVar font = table.Get("font");
    // The font may be a script Font object or a name looked up in the given section.
    if (auto* object = font.ToObject<Font>()) {
        m_Font = std::static_pointer_cast<Font>(object->shared_from_this());
    } else if (font.IsString()) {
        const LuaVar section = table.Get("section");
        const auto& getFont = GuiServices::Get().getSectionFont;
        if (section.IsString() && getFont)
            m_Font = getFont(section.ToString(), font.ToString());
    }
    // Each key is read in lower case, then in camel case; a missing or unknown word leaves the
    // current value.
    auto word = [&table](const char* first, const char* second, const std::vector<const char*>& words, int& out) {
        LuaVar value = table.Get(first);
        if (value.IsNil())
            value = table.Get(second);
        const int index = value.IsString() ? StyleWordIndex(value.ToString(), words) : -1;
        if (index >= 0)
            out = index;
    };
    word("wrapstyle", "wrapStyle", kWrapStyleWords, m_WrapStyle);
    word("alignh", "alignH", kAlignHWords, m_AlignH);
    LuaVar fit = table.Get("autofitheight");
    if (fit.IsNil())
        fit = table.Get("autoFitHeight");
    if (fit.IsBoolean())
        m_AutoFitHeight = fit.ToBool();
    const LuaVar text = table.Get("text");
    // As in the property setup, text comes last and a plain text wins over a text id.
    if (text.IsString()) {
        SetText(text.ToUTF8String());
    } else {
        LuaVar id = table.Get("textid");
        if (id.IsNil())
            id = table.Get("textId");
        const auto& getText = SceneServices::Get().getText;
        if (id.IsString() && getText)
            SetText(getText(id.ToString()));
    }
}

void LabelStyle::SetText(const UTF8String& text)
{
    UTF8String converted = text;
    // A literal backslash followed by n becomes a line break.
    converted.ReplaceAll("\\n", "\n");
    // An unchanged text, compared byte for byte, keeps its images and layout.
    if (static_cast<const std::string&>(converted) == static_cast<const std::string&>(m_Text))
        return;
    // Inline images from the old text are dropped before layout.
    DropImages();
    m_Text = converted;
    Relayout();
}

void LabelStyle::Relayout()
{
    // Layout places the runs and sizes the label; the buffer is then made at that size.
    Layout();
    RenderToBuffer();
}

void LabelStyle::DropImages()
{
    m_Images.Clear();
}

float LabelStyle::SeparatorWidth() const
{
    if (!m_Font)
        return 0.0f;
    // The measured width of one space, less the font padding twice: 12 with padding 2 gives 8.
    return m_Font->Measure(UTF8String(" "), 0.0f, PenEnd, 0, -1) - 2.0f * m_Font->GetPadding();
}

void LabelStyle::Layout()
{
    StyleParser parser;
    // All pen and line state is reset, because it lives in members shared with FlushRun, NewLine
    // and the tag handlers.
    m_PenX = m_PenY = m_LineHeight = m_NextLineHeight = 0.0f;
    m_LineExtent = 0.0f;
    m_LineFull = false;
    m_CharIndex = m_RunStart = 0;
    m_Lines.Clear();
    m_CurrentLine = std::make_shared<TextLine>();
    m_Chars = Decode(m_Text);

    while (m_CharIndex < static_cast<int>(m_Chars.size())) {
        const char32_t c = m_Chars[m_CharIndex];
        if (IsLineBreak(c)) {
            FlushRun();
            NewLine();
        } else if (IsSeparator(c)) {
            FlushRun();
            // Spaces at the start of a line add no width.
            if (m_PenX != 0.0f)
                m_PenX += SeparatorWidth();
        } else if (c == U'[') {
            // An escaped bracket is kept as text: the character before it is removed and the index
            // steps back onto the bracket, so the bracket joins the run.
            if (IsEscapedBracket(m_Chars, m_CharIndex)) {
                m_Chars.erase(m_CharIndex - 1, 1);
                --m_CharIndex;
            } else {
                FlushRun();
                // A tag ends the run before it; the run after it starts past the tag's end
                // position.
                const StyleTag tag = ReadStyleTag(m_Chars, m_CharIndex);
                parser.ApplyTag(tag.name, tag.value, *this);
                m_CharIndex = tag.end;
                m_RunStart = tag.end + 1;
            }
        }
        ++m_CharIndex;
    }
    // The last run and line are finished even without a closing line break.
    FlushRun();
    NewLine();

    const float fontHeight = m_Font ? m_Font->GetTextHeight() : 0.0f;
    // The label grows so that the last line's font height fits; a zero width or height becomes 1
    // so the buffer image has a size.
    if (m_PenY + fontHeight > GetHeight())
        SetHeight(m_PenY + fontHeight);
    if (GetHeight() == 0.0f)
        SetHeight(1.0f);
    if (GetWidth() == 0.0f)
        SetWidth(1.0f);
    // Needed only while laying out.
    m_CurrentLine.reset();
    m_Chars.clear();
}

bool LabelStyle::WrapRun(Label& run, float width, float height)
{
    // A run at the start of a line, or one wider than the whole label, stays where it is and
    // overflows.
    if (m_PenX == 0.0f || width > GetWidth())
        return false;
    // The new line starts with this run's height.
    m_NextLineHeight = height;
    NewLine();
    run.SetPosition(std::floor(m_PenX), std::floor(m_PenY));
    return true;
}

bool LabelStyle::AvoidImages(Label& run, float width, float height)
{
    // Moving off one image can land on another, so passes repeat until nothing overlaps, up to
    // four per image plus four: two images give 12 passes, and after the last pass the run is kept
    // wherever it is.
    const int maxPasses = kAvoidancePassesPerImage * (m_Images.Size() + 1);
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool moved = false;
        for (int32_t i = 0; i < m_Images.Size(); ++i) {
            Sprite& image = *m_Images[i];
            const float ix = image.GetX(), iy = image.GetY();
            const float iw = image.GetWidth(), ih = image.GetHeight();
            const float rx = run.GetX(), ry = run.GetY();
            // Boxes overlap only when they overlap on both axes; touching edges do not count.
            if (!(ix < rx + width && rx < ix + iw && iy < ry + height && ry < iy + ih))
                continue;
            moved = true;
            // The pen jumps one pixel past the image's right edge.
            m_PenX = ix + iw + 1.0f;
            run.SetX(std::floor(m_PenX));
            // Under word wrap, a run pushed past the label's edge wraps; if it cannot wrap, it is
            // dropped.
            if (m_WrapStyle == WordWrap && m_PenX + width > GetWidth() && !WrapRun(run, width, height))
                return false;
        }
        if (!moved)
            return true;
    }
    return true;
}

void LabelStyle::FlushRun()
{
    const int count = m_CharIndex - m_RunStart;
    // An empty run, as between two separators, only moves the start past the current character.
    if (count <= 0) {
        m_RunStart = m_CharIndex + 1;
        return;
    }
    // Each run is its own auto-width Label at the pen, in the current font, tinted by the top of
    // the colour stack.
    SmartPtr<Label> run(new Label(m_PenX, m_PenY, 0.0f, 0.0f, Label::AutoWidth, m_Font));
    run->SetText(Encode(m_Chars, m_RunStart, count));
    run->SetAlignV(m_AlignV);
    if (!m_ColorStack.IsEmpty())
        run->SetLayerColor(m_ColorStack.Back().first, m_ColorStack.Back().second);

    const float labelWidth = GetWidth();
    float width = run->GetWidth();
    const float height = RunLineHeight(*run);
    bool keep = true;
    if (m_WrapStyle == WordWrap) {
        if (m_PenX + width > labelWidth)
            keep = WrapRun(*run, width, height);
    } else if (m_WrapStyle == Truncate) {
        // Under truncation, the first run that overflows ends the line, and later runs on that
        // line are dropped.
        m_NextLineHeight = height;
        if (m_LineFull) {
            keep = false;
        } else if (m_PenX + width > labelWidth) {
            m_LineFull = true;
            // If the line already reaches the label width, the overflowing run is dropped
            // outright.
            if (labelWidth <= m_LineExtent) {
                keep = false;
            } else {
                // Otherwise the run becomes its first character plus an ellipsis.
                run->SetText(Encode(m_Chars, m_RunStart, 1) + "...");
                width = run->GetWidth();
                if (m_PenX + width > labelWidth) {
                    keep = false;
                    // If even that does not fit, the previous run loses its last three characters
                    // to an ellipsis: Hello becomes He..., and a run of three or fewer keeps only
                    // its first character, so Hi becomes H....
                    if (!m_CurrentLine->IsEmpty()) {
                        Label& previous = *m_CurrentLine->Back();
                        UTF8String text = previous.GetText();
                        const int length = text.Length();
                        text = length > 3 ? text.Substr(0, length - 3) : text.Substr(0, 1);
                        previous.SetText(text + "...");
                        m_LineExtent = previous.GetX() + previous.GetWidth();
                    }
                }
            }
        }
    } else {
        // In auto width, runs never wrap; only the next line's height is set.
        m_NextLineHeight = height;
    }
    if (keep && !m_Images.IsEmpty())
        keep = AvoidImages(*run, width, height);
    if (keep) {
        // Kept runs extend the line and raise its height to that of the tallest run.
        m_CurrentLine->PushBack(run);
        m_LineExtent = run->GetX() + width;
        if (height > m_LineHeight)
            m_LineHeight = height;
        m_PenX += width;
    }
    // The next run starts after the character that ended this one.
    m_RunStart = m_CharIndex + 1;
}

void LabelStyle::NewLine()
{
    const float labelWidth = GetWidth();
    // Free space is what lies right of the line's last run, less the inline images that sit in it
    // within this line's height.
    float freeSpace = labelWidth - m_LineExtent;
    const int maxPasses = m_Images.Size() + 1;
    // Passes stop when one changes nothing, when no space is left, or after one more pass than
    // there are images.
    for (int pass = 0; pass < maxPasses && freeSpace > 0.0f; ++pass) {
        bool changed = false;
        for (int32_t i = 0; i < m_Images.Size() && freeSpace > 0.0f; ++i) {
            Sprite& image = *m_Images[i];
            const float ix = image.GetX(), iy = image.GetY();
            const float iw = image.GetWidth(), ih = image.GetHeight();
            if (m_LineExtent < ix + iw && m_PenY < iy + ih && ix < m_LineExtent + freeSpace &&
                iy < m_PenY + m_LineHeight) {
                freeSpace = std::max(0.0f, freeSpace - iw);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // Centre shifts the runs by half the free space, and right shifts them by all of it only when
    // some is left: width 200 and extent 150 give 25 or 50.
    if (m_AlignH == AlignCenter || (m_AlignH == AlignRight && freeSpace > 0.0f)) {
        const float shift = m_AlignH == AlignCenter ? freeSpace / 2.0f : freeSpace;
        for (int32_t i = 0; i < m_CurrentLine->Size(); ++i) {
            Label& run = *(*m_CurrentLine)[i];
            run.SetX(std::floor(run.GetX() + shift));
        }
    }
    m_Lines.PushBack(m_CurrentLine);
    // An empty line advances by the font's line height.
    if (m_LineHeight != 0.0f)
        m_PenY += m_LineHeight;
    else if (m_Font)
        m_PenY += m_Font->GetLineHeight();
    m_PenX = 0.0f;
    // The next line starts with the height that a wrapped or truncated run asked for.
    m_LineHeight = m_NextLineHeight;
    m_CurrentLine = std::make_shared<TextLine>();
    m_LineFull = false;
    // With auto fit, the label grows but never shrinks to the lines laid out so far.
    if (m_AutoFitHeight) {
        if (m_PenY > GetHeight())
            SetHeight(m_PenY);
        if (m_LineExtent > GetWidth())
            SetWidth(m_LineExtent);
    }
    m_LineExtent = 0.0f;
}

void LabelStyle::RenderToBuffer()
{
    const std::shared_ptr<Renderer> renderer = GuiServices::Get().renderer.lock();
    // The buffer takes the label's size, truncated to whole pixels.
    const int width = static_cast<int>(GetWidth()), height = static_cast<int>(GetHeight());
    std::shared_ptr<Image> buffer =
        renderer ? renderer->CreateBufferImage("LabelStle buffer", width, height) : nullptr;
    // The image is set even when null, so a failed buffer leaves no old image.
    SetImage(buffer);
    if (!buffer)
        return;
    const std::shared_ptr<Graphics> graphics = buffer->CreateGraphics();
    if (!graphics || !graphics->Begin())
        return;
    graphics->SetColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    graphics->ClearTarget();
    graphics->SetBlendMode(5);
    // Every run's box is filled with its colour first, then all runs are drawn, then the images,
    // so no fill covers the text of an earlier run.
    for (int32_t l = 0; l < m_Lines.Size(); ++l) {
        const TextLine& line = *m_Lines[l];
        for (int32_t r = 0; r < line.Size(); ++r) {
            const Label& run = *line[r];
            graphics->SetColor(RunColor(run));
            graphics->FillRect(RectangleF(run.GetX(), run.GetY(), run.GetWidth(), run.GetHeight()));
        }
    }
    for (int32_t l = 0; l < m_Lines.Size(); ++l) {
        const TextLine& line = *m_Lines[l];
        for (int32_t r = 0; r < line.Size(); ++r)
            line[r]->Draw(*graphics);
    }
    for (int32_t i = 0; i < m_Images.Size(); ++i)
        m_Images[i]->Draw(*graphics);
    graphics->End();
}

void LabelStyle::Draw(iDrawContext& context)
{
    // Only a Graphics context can draw this label.
    auto* graphics = dynamic_cast<Graphics*>(&context);
    if (!graphics)
        return;
    graphics->PushColor(GetColor());
    // A transformed sprite pushes its full matrix, and otherwise a translation to its position is
    // enough; runs and images are placed relative to the label.
    if (HasTransform()) {
        UpdateMatrix();
        graphics->PushMatrix(GetMatrix());
    } else {
        graphics->PushTranslation(GetX(), GetY());
    }
    for (int32_t l = 0; l < m_Lines.Size(); ++l) {
        const TextLine& line = *m_Lines[l];
        for (int32_t r = 0; r < line.Size(); ++r)
            line[r]->Draw(context);
    }
    for (int32_t i = 0; i < m_Images.Size(); ++i)
        m_Images[i]->Draw(context);
    graphics->PopMatrix();
    graphics->PopColor();
    graphics->SetChangedByNode();
}

} // namespace Ov2
