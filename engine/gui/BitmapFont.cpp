/*
 * Loads a bitmap font from a property tree, then lays out and draws text with it. The constructor
 * fills m_Glyphs from the "chars" list and the two kerning lists, then derives a box for missing
 * characters. Every lookup goes through MapChar: it keeps characters that are shown, substitutes a
 * typographic character with the first member of its class that has a glyph, and otherwise gives
 * 0, the missing glyph. LayOut computes the per-character positions behind GetCharPositions and
 * Measure. Draw runs LayOut once per line, collecting glyphs in the same order, and every layer
 * then reuses that one layout.
 */
#include "engine/gui/BitmapFont.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"
#include "engine/script/Property.h"

#include <cmath>
#include <cstdlib>

namespace Ov2 {

namespace {

// Typographic characters a sheet may lack, each class led by the plain
// character that stands in for the others.
const uint32_t kDoubleQuotes[] = {0x22, 0xA8, 0xBB, 0x201C, 0x201D, 0x2033, 0x275D, 0x275E, 0x301D, 0x301E};
const uint32_t kSingleQuotes[] = {0x27, 0x60, 0xB4, 0x2BB, 0x2BC, 0x2018, 0x2019, 0x275B, 0x275C};
const uint32_t kDegreeSigns[] = {0xBA, 0xB0, 0x2DA, 0x30A, 0x2070, 0x2218};
const uint32_t kDashes[] = {0x2D, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0xFE58, 0xFE63, 0xFF0D};

// Each class becomes UTF-8 text so MapChar can test membership with FindCodePoint and then walk
// the members in order with UTF8Iterator.
template <size_t N>
UTF8String ClassText(const uint32_t (&members)[N])
{
    UTF8String text;
    for (uint32_t member : members)
        text.AppendCodePoint(member);
    return text;
}

float FloatOf(const PropertyNode& node, const char* key)
{
    return float(ParseDouble(node.GetString(key)));
}

// A kerning character: "#" and hexadecimal digits up to ";" or the group's
// end, else one character. Moves pos past it; 0 when it does not parse.
uint32_t ReadKerningChar(const UTF8String& group, int& pos)
{
    const int length = group.Length();
    if (pos >= length)
        return 0;
    UTF8Iterator it(group, pos);
    const uint32_t first = it.CodePoint();
    // A '#' that is the group's last character is taken as the character itself.
    if (first != '#' || pos + 1 >= length) {
        ++pos;
        return first;
    }
    int end = pos + 1;
    uint32_t value = 0;
    bool digits = false;
    // end tracks the character index of the iterator. For example, "#41;B" from pos 0 reads value
    // 0x41 and stops at the ';' with end 3, so pos becomes 4, the 'B'.
    for (it.Advance(); !it.AtEnd() && it.CodePoint() != ';'; it.Advance(), ++end) {
        const uint32_t c = it.CodePoint();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = int(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = int(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = int(c - 'A' + 10);
        // Stopping once value exceeds 0x10FFFF keeps the next multiplication within 32 bits. A
        // non-hexadecimal character clears digits, so the whole entry reads as 0 and the caller
        // skips it.
        if (digit < 0 || value > 0x10FFFF) {
            digits = false;
            break;
        }
        value = value * 16 + uint32_t(digit);
        digits = true;
    }
    // Skip to past the ";" (or the group's end) whatever was read.
    while (!it.AtEnd() && it.CodePoint() != ';') {
        it.Advance();
        ++end;
    }
    // At the group's end pos becomes the length, which ends the caller's loop. Either way pos
    // moves forward, so the caller's loop always progresses.
    pos = it.AtEnd() ? length : end + 1;
    return digits ? value : 0;
}

} // namespace

float FontGlyph::GetKerning(uint32_t following) const
{
    const auto it = kerning.find(following);
    return it == kerning.end() ? 0.0f : it->second;
}

// strtoul stops at the first character that is not hexadecimal. Empty text gives 0, the code
// MapChar uses for a missing glyph.
uint32_t BitmapFont::ParseCharacter(const std::string& text)
{
    if (text.empty())
        return 0;
    if (text[0] == '#')
        return uint32_t(std::strtoul(text.c_str() + 1, nullptr, 16));
    const UTF8String utf8(text);
    return UTF8Iterator(utf8, 0).CodePoint();
}

BitmapFont::BitmapFont(const PropertyNode& node, const std::shared_ptr<Image>& image)
    : m_Image(image)
    , m_SubstitutionClasses{ClassText(kDoubleQuotes), ClassText(kSingleQuotes), ClassText(kDegreeSigns),
                            ClassText(kDashes)}
    , m_ScratchQuad(std::make_shared<Quad>())
{
    if (node.HasChild("charspacing"))
        m_CharSpacing = FloatOf(node, "charspacing");
    // SetSpaceWidth runs before ReadGlyphs, so a "chars" entry for the space or the no-break space
    // overrides the width and sw set from "spacewidth".
    if (node.HasChild("spacewidth"))
        SetSpaceWidth(FloatOf(node, "spacewidth"));
    if (node.HasChild("lineheight"))
        m_LineHeight = FloatOf(node, "lineheight");
    if (node.HasChild("baseline"))
        m_Baseline = FloatOf(node, "baseline");
    ReadGlyphs(node);
    // "manualkerning" is read after "newkerning", so its width wins for a pair that both lists
    // contain.
    ReadKerning(node, "newkerning");
    ReadKerning(node, "manualkerning");

    // For example, a space width of 5 gives a missing-glyph width of 10. With no space entry,
    // GetGlyph falls back to a zero glyph and the width is 0.
    m_MissingGlyph.sw = m_MissingGlyph.width = 2.0f * GetGlyph(0x20).width;
    if (!m_Glyphs.empty()) {
        // The average bx counts every entry, including the space entries SetSpaceWidth makes and
        // entries made only for kerning.
        float sum = 0.0f;
        for (const auto& entry : m_Glyphs)
            sum += entry.second.bx;
        m_MissingGlyph.bx = sum / float(m_Glyphs.size());
    }
}

BitmapFont::~BitmapFont() = default;

void BitmapFont::SetSpaceWidth(float width)
{
    // operator[] creates the entries when absent. The en space advances half the width but is
    // drawn with the full width.
    for (uint32_t space : {0x20u, 0xA0u}) {
        FontGlyph& glyph = m_Glyphs[space];
        glyph.width = glyph.sw = width;
    }
    FontGlyph& enSpace = m_Glyphs[0x2002];
    enSpace.width = width * 0.5f;
    enSpace.sw = width;
}

void BitmapFont::ReadGlyphs(const PropertyNode& node)
{
    const std::shared_ptr<PropertyVector> chars = node.GetVector("chars");
    if (!chars)
        return;
    for (int i = 0; i < chars->GetCount(); ++i) {
        const std::shared_ptr<PropertyNode> element = chars->GetNode(i);
        if (!element)
            continue;
        // A character listed twice reuses one entry, and the later values win. ix/iy and sx/sy
        // change only when given, so a repeat without them keeps the earlier ones.
        FontGlyph& glyph = m_Glyphs[ParseCharacter(element->GetString("c"))];
        glyph.width = FloatOf(*element, "width");
        glyph.sw = FloatOf(*element, "sw");
        glyph.sh = FloatOf(*element, "sh");
        glyph.bx = FloatOf(*element, "bx");
        glyph.by = FloatOf(*element, "by");
        if (element->HasChild("ix")) {
            glyph.ix = ParseInt(element->GetString("ix"));
            glyph.iy = ParseInt(element->GetString("iy"));
        }
        if (element->HasChild("sx")) {
            glyph.sx = FloatOf(*element, "sx");
            glyph.sy = FloatOf(*element, "sy");
        }
        // m_GlyphHeight, the tallest extent by + sh, sizes the box Draw fills for a missing glyph.
        m_GlyphHeight = std::max(m_GlyphHeight, glyph.by + glyph.sh);
    }
}

void BitmapFont::ReadKerning(const PropertyNode& node, const char* listName)
{
    const std::shared_ptr<PropertyVector> list = node.GetVector(listName);
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        const std::shared_ptr<PropertyNode> element = list->GetNode(i);
        if (!element)
            continue;
        const float width = FloatOf(*element, "width");
        std::vector<UTF8String> groups;
        // Each group names a left character followed by the right characters. For example, with
        // width -2, the group "AV" sets m_Glyphs['A'].kerning['V'] to -2.
        UTF8String(element->GetString("chars")).Split(",", true, groups);
        for (const UTF8String& group : groups) {
            if (group.Length() < 2)
                continue;
            int pos = 0;
            const uint32_t left = ReadKerningChar(group, pos);
            if (left == 0)
                continue;
            FontGlyph* leftGlyph = nullptr;
            while (pos < group.Length()) {
                const uint32_t right = ReadKerningChar(group, pos);
                if (right == 0)
                    continue;
                // The left entry is created only when a right character parses. Such an entry also
                // makes the left character count as shown in IsShown.
                if (!leftGlyph)
                    leftGlyph = &m_Glyphs[left];
                leftGlyph->kerning[right] = width;
            }
        }
    }
}

bool IsSpaceCharacter(uint32_t c)
{
    return c == 0x20 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Space characters count as shown even without a table entry; GetGlyph then lends them the plain
// space's glyph.
bool BitmapFont::IsShown(uint32_t codePoint) const
{
    return IsSpaceCharacter(codePoint) || m_Glyphs.count(codePoint) != 0;
}

// For example, a font without 0x201C but with 0x22 maps 0x201C to 0x22. A character that belongs
// to no class, or to a class where no member has a glyph, gives 0.
uint32_t BitmapFont::MapChar(uint32_t codePoint) const
{
    if (IsShown(codePoint))
        return codePoint;
    for (const UTF8String& members : m_SubstitutionClasses) {
        if (members.FindCodePoint(codePoint) < 0)
            continue;
        for (UTF8Iterator it(members, 0); !it.AtEnd(); it.Advance())
            if (m_Glyphs.count(it.CodePoint()))
                return it.CodePoint();
    }
    return 0;
}

const FontGlyph& BitmapFont::GetGlyph(uint32_t codePoint) const
{
    const uint32_t mapped = MapChar(codePoint);
    if (mapped == 0)
        return m_MissingGlyph;
    auto it = m_Glyphs.find(mapped);
    if (it != m_Glyphs.end())
        return it->second;
    // A space character the table lacks borrows the plain space's glyph.
    it = m_Glyphs.find(0x20);
    static const FontGlyph kZeroGlyph;
    return it != m_Glyphs.end() ? it->second : kZeroGlyph;
}

void FontCharPositions::Add(const FontCharPosition& position)
{
    push_back(position);
    right = std::max(right, position.right);
    penEnd = std::max(penEnd, position.penEnd);
    inkEnd = std::max(inkEnd, position.inkEnd);
}

void FontCharPositions::Clear()
{
    clear();
    right = penEnd = inkEnd = 0.0f;
}

void BitmapFont::GetCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int start,
                                  int count)
{
    LayOut(text, out, extraSpacing, start, count, nullptr);
}

void BitmapFont::LayOut(const UTF8String& text, FontCharPositions& out, float extraSpacing, int start, int count,
                        std::vector<DrawGlyph>* glyphs) const
{
    const int n = text.Length();
    start = std::max(start, 0);
    if (start >= n)
        return;
    // A negative count means up to the end. For example, with a length of 5, a start of 2 and a
    // count of 10, the count becomes 3.
    if (count < 0 || count > n - start)
        count = n - start;
    if (count < 1)
        return;
    const float pad = m_Padding;
    const float spacing = m_CharSpacing + extraSpacing;
    float pen = pad;
    float previousInkEnd = 0.0f;
    // Character i starts at ByteOffset(i), the text's count and positions
    // alike, whatever bytes the text holds.
    int at = text.ByteOffset(start);
    for (int i = start; i < start + count; ++i) {
        const uint32_t c = text.CodePointAt(at);
        at = text.NextCharStart(at);
        // hasNext looks at the whole text, not the requested range, so the last character of a
        // partial range still kerns against its successor and keeps its inkEnd without padding.
        const bool hasNext = i + 1 < n;
        const FontGlyph& g = GetGlyph(c);
        // For a space, the drawn width is shifted by the gap back to the previous ink end. For
        // example, a previous ink end of 9, a pen of 10 and an sw of 4 give a drawn width of 3.
        const float drawnWidth = IsSpaceCharacter(c) ? g.sw + (previousInkEnd - pen) : g.sw;
        FontCharPosition position;
        // Only the text's first character, not the first of the range, sits at the pen without its
        // bearing. The pen then moves back by bx, so later positions and advances are measured
        // from that origin.
        if (i == 0) {
            position.x = pen;
            pen -= g.bx;
        } else {
            position.x = pen + g.bx;
        }
        position.y = g.by + pad;
        position.right = position.x + drawnWidth + pad;
        position.penEnd = pen + g.width + spacing;
        position.inkEnd = hasNext ? position.right - pad : position.right;
        out.Add(position);
        if (glyphs) {
            const bool space = IsSpaceCharacter(c);
            const uint32_t m = space ? c : MapChar(c);
            // One DrawGlyph is pushed per position, in order. Spaces keep their own code, and
            // spaces and missing glyphs carry no glyph pointer, which is how Draw tells them
            // apart.
            glyphs->push_back({m, space || m == 0 ? nullptr : &g});
        }
        // Kerning is looked up with the next character's code point as written in the text, not
        // with its mapped substitute.
        pen += g.width + spacing + (hasNext ? g.GetKerning(text.CodePointAt(at)) : 0.0f);
        previousInkEnd = position.x + g.sw;
    }
}

float BitmapFont::Measure(const UTF8String& text, float extraSpacing, int what, int start, int count)
{
    FontCharPositions positions;
    GetCharPositions(text, positions, extraSpacing, start, count);
    if (positions.empty())
        return what == PenEnd && !text.empty() ? GetPadding() : 0.0f;
    switch (what) {
    case BoxRight: return positions.right;
    case PenEnd: return positions.penEnd;
    case InkEnd: return positions.inkEnd;
    default: return 0.0f;
    }
}

const std::shared_ptr<Image>& BitmapFont::SheetOf(const FontLayer& layer) const
{
    return layer.image ? layer.image : m_Image;
}

void BitmapFont::SetupGlyphQuad(Quad& quad, uint32_t codePoint, const FontLayer& layer) const
{
    SetupGlyphQuad(quad, GetGlyph(codePoint), codePoint, layer);
}

PointF BitmapFont::GlyphSource(const FontGlyph& g, uint32_t codePoint, const FontLayer& layer)
{
    const float p = layer.padding;
    if (!layer.charPositions.empty()) {
        const auto it = layer.charPositions.find(codePoint);
        if (it != layer.charPositions.end())
            return it->second;
    }
    // For example, ix 3 with padding 2 and sx 40 gives an x of 3 * 4 + 40 = 52.
    return PointF(float(g.ix) * 2.0f * p + g.sx, float(g.iy) * 2.0f * p + g.sy);
}

void BitmapFont::SetupGlyphQuad(Quad& quad, const FontGlyph& g, uint32_t codePoint, const FontLayer& layer) const
{
    const float p = layer.padding;
    const float w = g.sw + 2.0f * p, h = g.sh + 2.0f * p;
    quad.SetRect(RectangleF(0.0f, 0.0f, w, h));
    const PointF source = GlyphSource(g, codePoint, layer);
    const std::shared_ptr<Image>& sheet = SheetOf(layer);
    const std::shared_ptr<ImageFrame> frame = sheet ? sheet->GetFirstFrame() : nullptr;
    const float sheetW = frame ? float(frame->GetWidth()) : 0.0f;
    const float sheetH = frame ? float(frame->GetHeight()) : 0.0f;
    // Without a sheet size, a zero texture rectangle avoids dividing by zero.
    if (sheetW == 0.0f || sheetH == 0.0f)
        quad.SetTextureRect(RectangleF(0.0f, 0.0f, 0.0f, 0.0f), false, false);
    else
        quad.SetTextureRect(RectangleF(source.x / sheetW, source.y / sheetH, w / sheetW, h / sheetH), false, false);
}

Color BitmapFont::GetColor()
{
    return m_Layers.empty() ? Color(1.0f, 0.0f, 0.0f, 0.0f) : m_Layers.back()->color;
}

bool BitmapFont::IsImageColored()
{
    // The result is true when no frame or image data is found; only an alpha-only sheet reports
    // false.
    const std::shared_ptr<Image>& sheet = m_Layers.empty() ? m_Image : SheetOf(*m_Layers.front());
    const std::shared_ptr<ImageFrame> frame = sheet ? sheet->GetFirstFrame() : nullptr;
    return !(frame && frame->GetImageData() && frame->GetImageData()->IsAlphaOnly());
}

void BitmapFont::Draw(Graphics& graphics, const FontLines& lines)
{
    // Every character's position and glyph, found once for all layers.
    m_DrawGlyphs.clear();
    // m_DrawPositions only grows, so its vectors are reused across draws.
    if (m_DrawPositions.size() < lines.lines.size())
        m_DrawPositions.resize(lines.lines.size());
    for (size_t k = 0; k < lines.lines.size(); ++k) {
        m_DrawPositions[k].Clear();
        LayOut(lines.lines[k].text, m_DrawPositions[k], lines.charSpacing, 0, -1, &m_DrawGlyphs);
    }
    // Glyphs snap to whole pixels like the label itself when it rounds.
    const bool round = (graphics.GetFlags() & GraphicsSettings::RoundPos) != 0;
    // ceil(v - 0.5) rounds halves down. For example, 2.5 becomes 2 and 2.6 becomes 3.
    auto snap = [round](float v) { return round ? std::ceil(v - 0.5f) : v; };
    Quad& quad = *m_ScratchQuad;
    // Layers are drawn from the last to the first, so the first layer is drawn last.
    for (int i = int(m_Layers.size()) - 1; i >= 0; --i) {
        const FontLayer& layer = *m_Layers[size_t(i)];
        const std::shared_ptr<Image>& sheet = SheetOf(layer);
        const std::shared_ptr<ImageFrame> frame = sheet ? sheet->GetFirstFrame() : nullptr;
        if (!frame)
            continue;
        graphics.SetImageFrame(frame);
        Color color(1.0f, 1.0f, 1.0f, 1.0f);
        // Only alpha-only sheets are tinted, by the lines' colour for this layer when given and
        // otherwise by the layer's own colour. Coloured sheets get white so their texels pass
        // through unchanged.
        if (frame->GetImageData() && frame->GetImageData()->IsAlphaOnly())
            color = size_t(i) < lines.layerColors.size() ? lines.layerColors[size_t(i)] : layer.color;
        Color drawColor = graphics.GetColor();
        // The current alpha of graphics is kept, and only red, green and blue come from the tint.
        drawColor.Set(drawColor.GetAlpha(), color.GetRed(), color.GetGreen(), color.GetBlue());
        graphics.SetColor(drawColor);
        graphics.SetCurrentQuad(m_ScratchQuad, false);
        const float p = layer.padding;
        const float sheetW = float(frame->GetWidth()), sheetH = float(frame->GetHeight());
        // next walks m_DrawGlyphs in the order LayOut filled it, line by line and character by
        // character. Skipped spaces must still advance it.
        size_t next = 0;
        for (size_t k = 0; k < lines.lines.size(); ++k) {
            const FontLine& line = lines.lines[k];
            const FontCharPositions& positions = m_DrawPositions[k];
            for (size_t j = 0; j < positions.size(); ++j) {
                const DrawGlyph& glyph = m_DrawGlyphs[next++];
                if (IsSpaceCharacter(glyph.code))
                    continue;
                const float x = snap(positions[j].x + line.x - p);
                const float y = snap(positions[j].y + line.y - p);
                if (!glyph.glyph) {
                    // The box for a missing glyph is inset by one pixel at the left and top, and
                    // is as tall as the tallest glyph plus padding.
                    graphics.FillRect(RectangleF(x + 1.0f, y + 1.0f, m_MissingGlyph.width + 2.0f * p - 1.0f,
                                                 m_GlyphHeight + 2.0f * p - 1.0f));
                    continue;
                }
                // The glyph's cell as SetupGlyphQuad cuts it, placed at (x, y).
                // The sheet's sub-rectangle goes through the tile rectangle,
                // which maps it into the frame whatever the texture's size;
                // the quad itself keeps unit texture coordinates.
                const FontGlyph& g = *glyph.glyph;
                const float w = g.sw + 2.0f * p, h = g.sh + 2.0f * p;
                const PointF source = GlyphSource(g, glyph.code, layer);
                graphics.SetTileRect(RectangleF(source.x / sheetW, source.y / sheetH, w / sheetW, h / sheetH));
                quad.SetRect(RectangleF(x, y, w, h));
                graphics.Draw();
            }
        }
    }
    // Resetting the full tile rectangle keeps later drawing through graphics from being cut to the
    // last glyph's cell.
    graphics.SetTileRect(RectangleF(0.0f, 0.0f, 1.0f, 1.0f));
}

} // namespace Ov2
