// Styled labels laid out in the mono font: every character advances 10,
// so a run of n characters is 10 n - 2 wide, a space adds 10 and a line is
// 10 high.
#include "GuiTestSupport.h"

#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelStyle.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Ov2;
using test::FontFromXml;
using test::MonoFont;
using test::MonoGlyphs;

namespace {

std::shared_ptr<BitmapFont> TextFont()
{
    return MonoFont(false, 0.0f, MonoGlyphs("[]"));
}

// A font twice as wide as the mono font, found as "wide" in section "gui".
std::shared_ptr<BitmapFont> WideFont()
{
    std::string glyphs;
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz"))
        glyphs += std::string("<Node c=\"") + c + "\" width=\"20\" sw=\"18\" sh=\"10\" bx=\"1\" by=\"0\"/>";
    return FontFromXml("<Node id=\"font\" spacewidth=\"20\"><Vector id=\"chars\">" + glyphs +
                       "</Vector><Vector id=\"layers\"/></Node>");
}

// The runs line by line: "text@x,y", with "#" and the layer overrides
// (0xAARRGGBB, "/" between layers) when a colour tag gave any.
std::string Runs(const LabelStyle& label)
{
    std::string out;
    const auto& lines = label.GetLines();
    for (int32_t l = 0; l < lines.Size(); ++l) {
        if (l > 0)
            out += " | ";
        const TextLine& line = *lines[l];
        for (int32_t r = 0; r < line.Size(); ++r) {
            const Label& run = *line[r];
            char place[64];
            std::snprintf(place, sizeof place, "@%g,%g", run.GetX(), run.GetY());
            out += (r > 0 ? " " : "") + std::string(run.GetText()) + place;
            const auto& colors = run.GetLines().layerColors;
            for (size_t c = 0; c < colors.size(); ++c) {
                std::snprintf(place, sizeof place, "%s%08x", c == 0 ? "#" : "/", colors[c].ToARGB());
                out += place;
            }
        }
    }
    return out;
}

class LabelStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiServices::Get().getSectionFont = [this](const std::string& section, const std::string& name) {
            return section == "gui" && name == "wide" ? m_Wide : std::shared_ptr<Font>();
        };
    }
    void TearDown() override { GuiServices::Get() = GuiServices(); }

    SmartPtr<LabelStyle> Make(float width, const std::string& text)
    {
        SmartPtr<LabelStyle> label(new LabelStyle());
        label->SetSize(width, 0.0f);
        label->SetFont(TextFont());
        label->SetText(text);
        return label;
    }

    std::shared_ptr<Font> m_Wide = WideFont();
};

} // namespace

TEST_F(LabelStyleTest, MarkupLaysOutRunsLineByLine)
{
    struct Case {
        const char* text;
        float width;
        const char* runs;
    };
    const Case cases[] = {
        {"ab cd", 100, "ab@0,0 cd@28,0"},
        {"ab  cd", 100, "ab@0,0 cd@38,0"},                        // each separator adds a space
        {"  ab", 100, "ab@0,0"},                                  // none at the start of a line
        {"ab\\ncd", 100, "ab@0,0 | cd@0,10"},                     // backslash-n is a line break
        {"ab\r\ncd", 100, "ab@0,0 |  | cd@0,20"},                 // CR LF: two breaks
        {"[color=#ff0000]ab[/color] cd", 100, "ab@0,0#ffff0000 cd@28,0"},
        {"[color=0xff0000]ab", 100, "ab@0,0#ffff0000"},
        {"[color=#00ff00,1]ab", 100, "ab@0,0#ff000000/ff00ff00"}, // layer 1 only; 0 stays black
        {"[color=zz]ab", 100, "ab@0,0#ff000000"},
        {"[/color][/font][/alignh]ab", 100, "ab@0,0"},
        {"ab[br", 100, "ab@0,0 | "},                              // an unclosed tag still applies
        {"[Br]ab", 100, "ab@0,0"},                                // names are case-sensitive
        {"x\\[ab] cd", 100, "x[ab]@0,0 cd@58,0"},                 // an escaped bracket is text
        {"[ab]x", 100, "x@0,0"},                                  // unknown tags are not shown
        {"[tabs=100,200]a[tab]b[tab]c", 300, "a@0,0 b@100,0 c@200,0"},
        {"[tabs=100,200]a[tab=2]b", 300, "a@0,0 b@200,0"},
        {"[tabs=100,200]a[tab=3]b", 300, "a@0,0 b@8,0"},
        {"[tabs=010][tab]a", 300, "a@8,0"},
        {"[tabs=10,x,30]aaaa[tab]b", 300, "aaaa@0,0 b@38,0"},     // the bad piece is skipped
        {"[font=wide,gui]ab[/font] ab", 200, "ab@0,0 ab@48,0"},   // 38 wide, then a mono space
        {"[font=nothing,gui]ab[/font]ab", 200, "ab@0,0 ab@18,0"}, // an unknown font is ignored
        {"[font=wide]ab", 200, "ab@0,0"},                         // so is one without a section
        {"[wrapstyle=wordwrap]aaa bbb ccc", 50, "aaa@0,0 | bbb@0,10 | ccc@0,20"},
        {"[wrapstyle=wordwrap]aaaaaaa bb", 30, "bb@0,0"},         // a word wider than the label goes
        {"[wrapstyle=bogus]aaa bbb[/wrapstyle] ccc", 50, "aaa@0,0 bbb@38,0 ccc@76,0"},
        {"[wrapstyle=truncate]aaaaa bbbbb ccc[br]ddd", 100, "aaaaa@0,0 b...@58,0 | ddd@0,10"},
        {"[wrapstyle=truncate]aaa bbb ccc", 45, "a...@0,0"},      // no room for "b...": cut the one before
        {"[alignh=center]ab", 100, "ab@41,0"},
        {"[alignh=right]ab[br]abc", 100, "ab@82,0 | abc@72,10"},
        {"[alignh=center]abc", 10, "abc@-9,0"},                   // wider than the label: half the excess left
        {"[width=50][alignh=right]ab", 100, "ab@32,0"},
        {"[width=0][alignh=right]ab", 100, "ab@82,0"},
        {"[width=x][alignh=right]ab", 100, "ab@82,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SmartPtr<LabelStyle> label = Make(c.width, c.text);
        EXPECT_EQ(Runs(*label), c.runs);
    }
}

TEST_F(LabelStyleTest, SizeFollowsTheTextOnlyWhereItMust)
{
    // An empty text: no runs; a width of one pixel and the height of an
    // empty line.
    SmartPtr<LabelStyle> empty = Make(0.0f, "");
    empty->Relayout();
    EXPECT_EQ(Runs(*empty), "");
    EXPECT_EQ(empty->GetWidth(), 1.0f);
    EXPECT_EQ(empty->GetHeight(), 20.0f);

    // The height grows to the pen's last line plus one text height; the
    // width stays.
    SmartPtr<LabelStyle> twoLines = Make(100.0f, "ab[br]cd");
    EXPECT_EQ(twoLines->GetWidth(), 100.0f);
    EXPECT_EQ(twoLines->GetHeight(), 30.0f);

    // With autofitheight a long line widens the label to its right edge;
    // a truncated line does not, and the later lines are laid out normally.
    PropertyStore store;
    ASSERT_TRUE(PropertyStore::LoadText(store, "<x><Node id=\"l\" width=\"30\" autofitheight=\"true\"/>"
                                               "<Node id=\"w\" width=\"100\" autofitheight=\"true\"/></x>"));
    SmartPtr<LabelStyle> fitted(new LabelStyle());
    fitted->SetFont(TextFont());
    fitted->SetupFromProperties(store.GetNode("l"));
    fitted->SetText("abcdef gh");
    EXPECT_EQ(fitted->GetWidth(), 86.0f);
    SmartPtr<LabelStyle> truncated(new LabelStyle());
    truncated->SetFont(TextFont());
    truncated->SetupFromProperties(store.GetNode("w"));
    truncated->SetText("[wrapstyle=truncate]aaaaa bbbbb ccc ddd[br]aa");
    EXPECT_EQ(truncated->GetWidth(), 100.0f);
    EXPECT_EQ(Runs(*truncated), "aaaaa@0,0 b...@58,0 | aa@0,10");
}

TEST_F(LabelStyleTest, UnbalancedTagsCarryOverToTheNextLayoutAndEqualTextChangesNothing)
{
    SmartPtr<LabelStyle> label = Make(100.0f, "[color=#ff0000]ab");
    label->SetText("cd");
    EXPECT_EQ(Runs(*label), "cd@0,0#ffff0000");
    const TextLine* before = label->GetLines()[0].get();
    label->SetText("cd");
    EXPECT_EQ(label->GetLines()[0].get(), before);
}

// A colour tag's layer number colours that font layer up to the last a label
// colours; a larger one (a fuzzer's text asked for billions) colours nothing
// and grows no list, and the tag still pairs with its "/color".
TEST_F(LabelStyleTest, ColourTagLayersAreBounded)
{
    const int last = Label::kLayerColorCount - 1;
    const std::string beyond[] = {std::to_string(last + 1), "2147483647", "99999999999999999999", "-1"};
    for (const std::string& layer : beyond) {
        SCOPED_TRACE(layer);
        SmartPtr<LabelStyle> label = Make(100.0f, "[color=#ff0000]a [color=#00ff00," + layer + "]b[/color] c");
        EXPECT_EQ(Runs(*label), "a@0,0#ffff0000 b@18,0 c@36,0#ffff0000");
    }

    SmartPtr<LabelStyle> label = Make(100.0f, "[color=#00ff00," + std::to_string(last) + "]ab");
    ASSERT_EQ(label->GetLines().Size(), 1);
    const auto& colors = (*label->GetLines()[0])[0]->GetLines().layerColors;
    ASSERT_EQ(colors.size(), size_t(Label::kLayerColorCount));
    EXPECT_EQ(colors[0].ToARGB(), 0xFF000000u);
    EXPECT_EQ(colors.back().ToARGB(), 0xFF00FF00u);
}

TEST_F(LabelStyleTest, PropertyAndScriptSetupsReadTheirKeys)
{
    PropertyStore store;
    ASSERT_TRUE(PropertyStore::LoadText(store, "<x><Node id=\"l\" width=\"50\" font=\"wide\" section=\"gui\" "
                                               "wrapstyle=\"wordwrap\" alignh=\"nonsense\" text=\"ab cd\"/></x>"));
    SmartPtr<LabelStyle> label(new LabelStyle());
    label->SetupFromProperties(store.GetNode("l"));
    EXPECT_EQ(label->GetFont(), m_Wide);
    EXPECT_EQ(label->GetWrapStyle(), LabelStyle::WordWrap);
    EXPECT_EQ(label->GetAlignH(), -1); // laid out as left
    EXPECT_EQ(Runs(*label), "ab@0,0 | cd@0,10");
}
