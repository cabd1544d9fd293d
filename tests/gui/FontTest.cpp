#include "GuiTestSupport.h"

#include "engine/core/base/Quad.h"
#include "engine/gui/BitmapFont.h"

#include <gtest/gtest.h>

using namespace Ov2;
using test::FontFromXml;
using test::MonoFont;

namespace {

std::shared_ptr<BitmapFont> KerningFont(const std::string& kerning)
{
    return FontFromXml("<Node id=\"font\" spacewidth=\"10\"><Vector id=\"chars\">"
                       "<Node c=\"A\" width=\"10\" sw=\"8\" sh=\"10\" bx=\"3\" by=\"0\"/>"
                       "<Node c=\"V\" width=\"10\" sw=\"8\" sh=\"12\" bx=\"1\" by=\"1\"/>"
                       "<Node c=\"W\" width=\"10\" sw=\"8\" sh=\"10\" bx=\"1\" by=\"0\"/>"
                       "<Node c=\"#2014\" width=\"12\" sw=\"12\" sh=\"1\" bx=\"0\" by=\"5\"/>"
                       "<Node c=\"#22\" width=\"4\" sw=\"3\" sh=\"3\" bx=\"0\" by=\"0\"/>"
                       "<Node c=\"xy\" width=\"6\" sw=\"5\" sh=\"5\" bx=\"1\" by=\"4\"/>"
                       "</Vector>" +
                       kerning + "<Vector id=\"layers\"/></Node>");
}

std::vector<FontCharPosition> Positions(BitmapFont& font, const std::string& text, int start = 0, int count = -1)
{
    FontCharPositions out;
    font.GetCharPositions(UTF8String(text), out, 0.0f, start, count);
    return out;
}

} // namespace

TEST(BitmapFontTest, GlyphTableSpacesAndCharacterCodes)
{
    auto font = KerningFont("");
    EXPECT_FLOAT_EQ(font->GetGlyph(0x20).width, 10.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0xA0).width, 10.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0x2002).width, 5.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0x2002).sw, 10.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph(0x2014).width, 12.0f); // "#2014"
    EXPECT_FLOAT_EQ(font->GetGlyph('x').width, 6.0f);     // "xy" describes x
    EXPECT_FALSE(font->IsShown('y'));
    // Glyph height: the largest by + sh (V: 1 + 12).
    EXPECT_FLOAT_EQ(font->GetGlyphHeight(), 13.0f);
    EXPECT_FLOAT_EQ(font->GetTextHeight(), 13.0f);
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 13.0f);
    // A space character the table lacks takes the plain space's glyph.
    EXPECT_FLOAT_EQ(font->GetGlyph(0x3000).width, 10.0f);
    // The missing glyph: two space advances wide, whatever the padding; bx
    // the mean of the table's; nothing else.
    for (float padding : {0.0f, 2.0f}) {
        font->SetPadding(padding);
        const FontGlyph& missing = font->GetMissingGlyph();
        EXPECT_FLOAT_EQ(missing.sw, 20.0f);
        EXPECT_FLOAT_EQ(missing.width, 20.0f);
        EXPECT_FLOAT_EQ(missing.bx, (3.0f + 1 + 1 + 0 + 0 + 1) / 9.0f);
        EXPECT_FLOAT_EQ(missing.by + missing.sh + missing.sx + missing.sy, 0.0f);
        EXPECT_EQ(&font->GetGlyph(0x2018), &missing);
    }
}

TEST(BitmapFontTest, KerningGroupsAndOverrides)
{
    struct Case {
        const char* kerning;
        uint32_t left, right;
        float expected;
    } cases[] = {
        {"<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"AVW\"/></Vector>", 'A', 'V', -2.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"AVW\"/></Vector>", 'A', 'W', -2.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"AVW\"/></Vector>", 'V', 'W', 0.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-3\" chars=\"#41;V\"/></Vector>", 'A', 'V', -3.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-3\" chars=\"W#41\"/></Vector>", 'W', 'A', -3.0f},
        {"<Vector id=\"newkerning\"><Node width=\"1\" chars=\"A,VW, W\"/></Vector>", 'V', 'W', 1.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"AV\"/></Vector>"
         "<Vector id=\"manualkerning\"><Node width=\"-5\" chars=\"AV\"/></Vector>",
         'A', 'V', -5.0f},
        {"<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"#zz;V\"/></Vector>", 'A', 'V', 0.0f},
    };
    for (const Case& c : cases) {
        auto font = KerningFont(c.kerning);
        EXPECT_FLOAT_EQ(font->GetGlyph(c.left).GetKerning(c.right), c.expected) << c.kerning;
    }
    // A left character without a glyph gets an empty one.
    auto font = KerningFont("<Vector id=\"newkerning\"><Node width=\"-1\" chars=\"QA\"/></Vector>");
    EXPECT_TRUE(font->IsShown('Q'));
    EXPECT_FLOAT_EQ(font->GetGlyph('Q').width, 0.0f);
}

TEST(BitmapFontTest, SubstitutesTypographicCharacters)
{
    auto font = KerningFont("");
    EXPECT_EQ(font->MapChar(0x201C), 0x22u);    // a curly quote becomes the plain one
    EXPECT_TRUE(font->HasChar(0x201D));
    EXPECT_EQ(font->MapChar(0x2013), 0x2014u);  // en dash: the class's first member the table holds
    EXPECT_EQ(font->MapChar(0x2019), 0u);       // no single quote at all
    EXPECT_FALSE(font->HasChar(0x2019));
    EXPECT_EQ(font->MapChar(0x2003), 0x2003u);  // spaces are always shown
}

TEST(BitmapFontTest, CharacterPositionsAndMeasure)
{
    auto font = KerningFont("<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"#41;V\"/></Vector>");
    font->SetPadding(2.0f);
    // A's bx of 3 is cancelled: its box starts at the padding.
    auto av = Positions(*font, "AV");
    ASSERT_EQ(av.size(), 2u);
    EXPECT_FLOAT_EQ(av[0].x, 2.0f);
    EXPECT_FLOAT_EQ(av[0].y, 2.0f);
    EXPECT_FLOAT_EQ(av[0].right, 12.0f);
    EXPECT_FLOAT_EQ(av[0].inkEnd, 10.0f); // another character follows
    // pen: 2 - 3 + 10 - 2 (kerning) = 7; V at pen + bx.
    EXPECT_FLOAT_EQ(av[1].x, 8.0f);
    EXPECT_FLOAT_EQ(av[1].y, 3.0f);
    EXPECT_FLOAT_EQ(av[1].right, 18.0f);
    EXPECT_FLOAT_EQ(av[1].inkEnd, 18.0f);
    EXPECT_FLOAT_EQ(av[1].penEnd, 17.0f);
    // Starting inside the text, V's bx is not cancelled and no kerning applies.
    auto v = Positions(*font, "AV", 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FLOAT_EQ(v[0].x, 3.0f);

    struct Case {
        const char* text;
        int what, start, count;
        float expected;
    } cases[] = {
        {"", PenEnd, 0, -1, 0.0f},
        {"AV", PenEnd, 5, -1, 2.0f},   // a range that selects nothing: the padding ...
        {"AV", BoxRight, 5, -1, 0.0f}, // ... for PenEnd only
        {"AV", BoxRight, 0, -1, 18.0f},
        {"AV", InkEnd, 0, 1, 10.0f},
        {"AV", PenEnd, 0, 1, 9.0f},  // the advance, kerning not included
        {"A V", BoxRight, 0, -1, 30.0f},
        // A missing glyph advances two spaces; as first character its mean
        // bx is cancelled and its box starts at the padding.
        {"\xE2\x80\x98", PenEnd, 0, -1, 2.0f - 6.0f / 9.0f + 20.0f},
        {"\xE2\x80\x98", BoxRight, 0, -1, 2.0f + 20.0f + 2.0f},
        // The letter after it starts from that advance.
        {"\xE2\x80\x98" "A", BoxRight, 0, -1, 2.0f - 6.0f / 9.0f + 20.0f + 3.0f + 8.0f + 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(font->Measure(UTF8String(c.text), 0.0f, c.what, c.start, c.count), c.expected)
            << c.text << " " << c.what << " " << c.start;
    // Extra spacing widens every advance.
    EXPECT_FLOAT_EQ(font->Measure(UTF8String("AV"), 1.5f, PenEnd, 0, -1), 20.0f);
}

// One position for each character the text counts, at its code point as
// decoded, whatever bytes it holds: each text lays out as the well-formed
// text beside it.
TEST(BitmapFontTest, TextThatIsNotUTF8IsLaidOutAsTheTextCountsIt)
{
    auto font = KerningFont("<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"#41;V\"/></Vector>");
    font->SetPadding(2.0f);
    const struct {
        const char* what;
        std::string text;
        std::string laidOutAs;
    } cases[] = {
        {"stray continuation bytes are no character", "A\x80\xBF" "V", "AV"},
        {"continuation bytes alone", "\x80\x80", ""},
        {"a Latin-1 byte between letters", "A\xE9V", "A\xE2\x80\x98V"},
        {"a lead byte cut short by the end", "V\xE9", "V\xE2\x80\x98"},
        {"F7 and three continuation bytes", "\xF7\xBF\xBF\xBF" "A", "\xE2\x80\x98" "A"},
        {"an overlong A", "\xE0\x81\x81" "V", "AV"},
    };
    const auto same = [](const FontCharPosition& a, const FontCharPosition& b) {
        return a.x == b.x && a.y == b.y && a.right == b.right && a.penEnd == b.penEnd && a.inkEnd == b.inkEnd;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto positions = Positions(*font, c.text);
        const auto expected = Positions(*font, c.laidOutAs);
        ASSERT_EQ(positions.size(), static_cast<size_t>(UTF8String(c.text).Length()));
        ASSERT_EQ(positions.size(), expected.size());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_TRUE(same(positions[i], expected[i])) << i;
        // From a character inside the text too.
        const auto rest = Positions(*font, c.text, 1);
        const auto expectedRest = Positions(*font, c.laidOutAs, 1);
        ASSERT_EQ(rest.size(), expectedRest.size());
        for (size_t i = 0; i < rest.size(); ++i)
            EXPECT_TRUE(same(rest[i], expectedRest[i])) << i;
    }
}

TEST(BitmapFontTest, GlyphQuadsCutPaddedCells)
{
    auto font = test::FontFromXml("<Node id=\"font\"><Vector id=\"chars\">"
                                  "<Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"0\" by=\"0\" sx=\"8\" sy=\"4\" ix=\"1\" iy=\"2\"/>"
                                  "</Vector><Vector id=\"layers\"/></Node>");
    FontLayer layer;
    layer.padding = 2.0f;
    Quad quad;
    font->SetupGlyphQuad(quad, 'A', layer);
    EXPECT_FLOAT_EQ(quad.GetBoundingRect().width, 10.0f);
    EXPECT_FLOAT_EQ(quad.GetBoundingRect().height, 12.0f);
    // No sheet: all texture coordinates are 0.
    EXPECT_FLOAT_EQ(quad[2].u, 0.0f);
    EXPECT_FLOAT_EQ(quad[2].v, 0.0f);
    EXPECT_FLOAT_EQ(font->GetColor().GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(font->GetColor().GetRed(), 0.0f);
    EXPECT_TRUE(font->IsImageColored());
}
