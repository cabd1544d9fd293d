// The markup tag handlers: each changes the layout state of the styled
// label being laid out.
#include "engine/gui/Font.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/LabelStyle.h"
#include "engine/gui/StyleParser.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"

namespace Ov2 {

namespace {

// Opening: push the setting and set it when the value is one of the words.
// Closing: restore the last pushed setting.
void ApplyStacked(int nameIndex, const std::string& value, const std::vector<const char*>& words, int& setting,
                  OvVector<int>& stack)
{
    // A nameIndex of 0 is the opening form (names[0]); any other index is treated as the closing
    // form. The old setting is pushed even when the word is unknown, so every opening tag matches
    // exactly one pop by its closing tag.
    if (nameIndex == 0) {
        stack.PushBack(setting);
        // For example, "[alignh=center]" with kAlignHWords gives index 1 and sets the setting to
        // 1, while "[alignh=middle]" gives -1 and leaves it unchanged.
        const int index = StyleWordIndex(value, words);
        if (index >= 0)
            setting = index;
    } else if (!stack.IsEmpty()) {
        setting = stack.Back();
        stack.Erase(stack.end() - 1);
    }
}

} // namespace

FormatNewLine::FormatNewLine()
{
    AddName("br");
}

void FormatNewLine::Apply(int, const std::string&, LabelStyle& target)
{
    target.NewLine();
}

FormatColor::FormatColor()
{
    AddName("color");
    AddName("/color");
}

void FormatColor::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    // Each opening tag pushes one (colour, layer) pair, and the closing tag drops the most recent
    // one. An unmatched closer does nothing.
    if (nameIndex == 0) {
        Color color;
        int layer = 0;
        // An unreadable value still pushes a pair: ParseStyleColor then gives a colour of all zero
        // components and layer 0.
        ParseStyleColor(value, color, layer);
        target.m_ColorStack.PushBack(std::make_pair(color, layer));
    } else if (!target.m_ColorStack.IsEmpty()) {
        target.m_ColorStack.Erase(target.m_ColorStack.end() - 1);
    }
}

FormatFont::FormatFont()
{
    AddName("font");
    AddName("/font");
}

void FormatFont::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    if (nameIndex == 0) {
        // An unknown font keeps the current one, so that the closing tag
        // still restores the right font.
        target.m_FontStack.PushBack(target.m_Font);
        // The value is split at its first comma. The text after the comma is passed as the first
        // argument and the text before it as the second, so "a,b" calls getFont("b", "a").
        const size_t comma = value.find(',');
        const auto& getFont = GuiServices::Get().getSectionFont;
        // Without a comma or a registered getter, the push above stays and the font is unchanged.
        if (comma == std::string::npos || !getFont)
            return;
        if (std::shared_ptr<Font> font = getFont(value.substr(comma + 1), value.substr(0, comma)))
            target.SetFont(font);
    } else if (!target.m_FontStack.IsEmpty()) {
        // The pushed font is restored before it is popped, so nested font tags unwind in reverse
        // order.
        target.SetFont(target.m_FontStack.Back());
        target.m_FontStack.Erase(target.m_FontStack.end() - 1);
    }
}

FormatImage::FormatImage()
{
    AddName("image");
}

void FormatImage::Apply(int, const std::string& value, LabelStyle& target)
{
    // As the header describes, parts holds name, section, placement and flow; the lookup passes
    // the section first. A value without a comma leaves all four empty.
    const std::array<std::string, 4> parts = SplitStyleImageValue(value);
    const auto& getImage = SceneServices::Get().getSectionImage;
    const std::shared_ptr<Image> image = getImage ? getImage(parts[1], parts[0]) : nullptr;
    if (!image)
        return;
    // The sprite starts at the pen position, and the placement and flow below may move it.
    SmartPtr<Sprite> sprite(new Sprite(target.m_PenX, target.m_PenY, image));
    const float width = sprite->GetWidth(), height = sprite->GetHeight();
    const float labelWidth = target.GetWidth();
    // Only "left", "center" and "right" move the sprite horizontally, measured against the label's
    // width. Any other word keeps the pen's x.
    if (parts[2] == "left")
        sprite->SetX(0.0f);
    else if (parts[2] == "center")
        sprite->SetX((labelWidth - width) / 2.0f);
    else if (parts[2] == "right")
        sprite->SetX(labelWidth - width);
    // With "none" the image gets its own band. If the pen is not at the start of a line, a line
    // break comes first; the pen then moves down by the image height, so text continues below the
    // image.
    if (parts[3] == "none") {
        if (target.m_PenX != 0.0f)
            target.NewLine();
        sprite->SetY(target.m_PenY);
        target.m_PenY += height;
    } else if (parts[3] == "single") {
        if (height > target.m_LineHeight)
            target.m_LineHeight = height;
    }
    target.m_Images.PushBack(sprite);
    // The label grows to at least the image's height, but it never shrinks here.
    if (height > target.GetHeight())
        target.SetHeight(height);
}

FormatWrapStyle::FormatWrapStyle()
{
    AddName("wrapstyle");
    AddName("/wrapstyle");
}

void FormatWrapStyle::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    ApplyStacked(nameIndex, value, kWrapStyleWords, target.m_WrapStyle, target.m_WrapStyleStack);
}

FormatAlignV::FormatAlignV()
{
    AddName("alignv");
    AddName("/alignv");
}

void FormatAlignV::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    ApplyStacked(nameIndex, value, kAlignVWords, target.m_AlignV, target.m_AlignVStack);
}

FormatAlignH::FormatAlignH()
{
    AddName("alignh");
    AddName("/alignh");
}

void FormatAlignH::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    ApplyStacked(nameIndex, value, kAlignHWords, target.m_AlignH, target.m_AlignHStack);
}

FormatTab::FormatTab()
{
    AddName("tabs");
    AddName("tab");
}

void FormatTab::Apply(int nameIndex, const std::string& value, LabelStyle& target)
{
    // "tabs" (index 0) replaces every stop, while "tab" (index 1) moves the pen.
    OvVector<int>& stops = target.m_TabStops;
    if (nameIndex == 0) {
        stops.Clear();
        for (const int stop : ParseTabStops(value))
            stops.PushBack(stop);
        return;
    }
    // "[tab=N]" jumps to the N-th stop, counted from 1, and may move the pen backwards; with stops
    // 40,80, "[tab=2]" sets the pen's x to 80. A number outside 1..Size is ignored.
    if (!value.empty()) {
        int number = 0;
        if (ScanStyleInteger(value, number) && number >= 1 && number <= stops.Size())
            target.m_PenX = static_cast<float>(stops[number - 1]);
        return;
    }
    // A bare "[tab]" goes to the first stop at or after the pen. With stops 40,80, a pen at 50
    // moves to 80; a pen at 90 finds no such stop, falls back to the last stop (80), and the check
    // below keeps it at 90.
    if (stops.IsEmpty())
        return;
    int chosen = stops.Back();
    for (int32_t i = 0; i < stops.Size(); ++i) {
        if (static_cast<float>(stops[i]) >= target.m_PenX) {
            chosen = stops[i];
            break;
        }
    }
    if (target.m_PenX < static_cast<float>(chosen))
        target.m_PenX = static_cast<float>(chosen);
}

FormatWidth::FormatWidth()
{
    AddName("width");
}

void FormatWidth::Apply(int, const std::string& value, LabelStyle& target)
{
    int width = 0;
    // A zero, negative or unreadable width is ignored.
    if (ScanStyleInteger(value, width) && width > 0)
        target.SetWidth(static_cast<float>(width));
}

StyleParser::StyleParser()
{
    // ApplyTag searches the handlers in this order and uses the first one whose names hold the
    // tag.
    m_Formats.PushBack(std::make_shared<FormatNewLine>());
    m_Formats.PushBack(std::make_shared<FormatColor>());
    m_Formats.PushBack(std::make_shared<FormatFont>());
    m_Formats.PushBack(std::make_shared<FormatImage>());
    m_Formats.PushBack(std::make_shared<FormatWrapStyle>());
    m_Formats.PushBack(std::make_shared<FormatAlignV>());
    m_Formats.PushBack(std::make_shared<FormatAlignH>());
    m_Formats.PushBack(std::make_shared<FormatTab>());
    m_Formats.PushBack(std::make_shared<FormatWidth>());
}

bool StyleParser::ApplyTag(const std::string& name, const std::string& value, LabelStyle& target)
{
    for (int32_t i = 0; i < m_Formats.Size(); ++i) {
        StyleFormat& format = *m_Formats[i];
        for (int32_t n = 0; n < format.names.Size(); ++n) {
            if (format.names[n] == name) {
                // The position n within names is passed on, so a handler can tell its opening form
                // from its closing form.
                format.Apply(n, value, target);
                return true;
            }
        }
    }
    return false;
}

} // namespace Ov2
