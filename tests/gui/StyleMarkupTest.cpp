// Reading markup tags and tag values, without a label.
#include "engine/gui/StyleParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace Ov2;

namespace {

// Widens each byte to its own code point without UTF-8 decoding. The unsigned char cast keeps
// bytes above 0x7F from sign-extending. Every text here is ASCII, so the indices in the cases are
// byte and character positions alike.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (const char c : text)
        out += static_cast<char32_t>(static_cast<unsigned char>(c));
    return out;
}

} // namespace

TEST(StyleMarkupTest, TagNamesAndValuesAreSplitAtTheFirstEqualsAndEndAtTheClosingBracket)
{
    // Each case gives the index of the opening bracket and the expected end. The end is the
    // closing bracket's index, or the text's length when nothing closes it, as with "tail[br"
    // ending at 7. Names and values keep their spaces, and a later '=' or '[' stays in the value.
    struct Case {
        const char* text;
        int open;
        const char* name;
        const char* value;
        int end;
    };
    const Case cases[] = {
        {"[br]x", 0, "br", "", 3},
        {"ab[color=#ff0000]red", 2, "color", "#ff0000", 16},
        {"[image=a=b,[c]", 0, "image", "a=b,[c", 13},
        {"[ font = x ]", 0, " font ", " x ", 11},
        {"[/color]", 0, "/color", "", 7},
        {"tail[br", 4, "br", "", 7},
        {"tail[tab=", 4, "tab", "", 9},
        {"[x=1", 0, "x", "1", 4},
        {"[]", 0, "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StyleTag tag = ReadStyleTag(Decode(c.text), c.open);
        EXPECT_EQ(tag.name, c.name);
        EXPECT_EQ(tag.value, c.value);
        EXPECT_EQ(tag.end, c.end);
    }
}

TEST(StyleMarkupTest, OnlyABackslashRightBeforeTheBracketEscapesIt)
{
    EXPECT_TRUE(IsEscapedBracket(Decode("a\\[b]"), 2));
    EXPECT_FALSE(IsEscapedBracket(Decode("[b]"), 0));
    EXPECT_FALSE(IsEscapedBracket(Decode("\\ [b]"), 2));
    // Each '[' gains a backslash, while backslashes already in the text and closing brackets stay
    // as they are.
    EXPECT_EQ(EscapeMarkup("[Bob] the \\ builder [br]"), "\\[Bob] the \\ builder \\[br]");
}

TEST(StyleMarkupTest, ColourValuesReadAsHexadecimalWithAnOptionalLayer)
{
    struct Case {
        const char* value;
        uint32_t argb;
        int layer;
    };
    const Case cases[] = {
        {"#ff0000", 0x00FF0000, 0},   {"ff0000", 0x00FF0000, 0},  {"0xff0000", 0x00FF0000, 0},
        {"0Xff0000", 0x00FF0000, 0},  {"#80ff0000", 0x80FF0000, 0}, {"#00ff00,1", 0x0000FF00, 1},
        {"#00ff00,x", 0x0000FF00, 0}, {"zz", 0, 0},               {"", 0, 0},
        {",2", 0, 2},                 {",-3", 0, -3},
        {",99999999999999999999", 0, INT_MAX},                      {",-99999999999999999999", 0, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Colour and layer start at values no case expects, so each case proves the parser writes
        // both, even for "zz" or an empty value. Six digits give a zero alpha byte. A layer that
        // does not scan stays 0, and one outside int's range clamps to its limit.
        Color color(1, 1, 1, 1);
        int layer = -1;
        ParseStyleColor(c.value, color, layer);
        EXPECT_EQ(color.ToARGB(), c.argb);
        EXPECT_EQ(layer, c.layer);
    }
}

TEST(StyleMarkupTest, IntegersReadLikePercentI)
{
    struct Case {
        const char* text;
        bool read;
        int value;
    };
    // The base follows the prefix as with %i: "010" is octal 8 and "0x10" is hex 16. Text after
    // the digits is ignored, and text with no digits fails.
    const Case cases[] = {{"100", true, 100}, {"010", true, 8}, {"0x10", true, 16}, {"-5", true, -5},
                          {"12px", true, 12}, {"", false, 0},   {"abc", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(ScanStyleInteger(c.text, value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(ParseTabStops("100,200"), (std::vector<int>{100, 200}));
    EXPECT_EQ(ParseTabStops("010"), (std::vector<int>{8}));
    // Entries that do not scan are dropped, so three entries give two stops.
    EXPECT_EQ(ParseTabStops("50,x,70"), (std::vector<int>{50, 70}));
    EXPECT_TRUE(ParseTabStops("").empty());
}

TEST(StyleMarkupTest, ImageValuesSplitAtTheFirstThreeCommas)
{
    using Parts = std::array<std::string, 4>;
    EXPECT_EQ(SplitStyleImageValue("pic,gui,right,none"), (Parts{"pic", "gui", "right", "none"}));
    EXPECT_EQ(SplitStyleImageValue("pic,gui"), (Parts{"pic", "gui", "", ""}));
    // The fourth part keeps any further commas, and with no comma at all every part is empty.
    EXPECT_EQ(SplitStyleImageValue("pic,gui,left,single,extra"), (Parts{"pic", "gui", "left", "single,extra"}));
    EXPECT_EQ(SplitStyleImageValue("pic"), (Parts{"", "", "", ""}));
    EXPECT_EQ(StyleWordIndex("wordwrap", kWrapStyleWords), 1);
    // Lookup is case-sensitive, and a word not in the list gives -1.
    EXPECT_EQ(StyleWordIndex("WordWrap", kWrapStyleWords), -1);
    EXPECT_EQ(StyleWordIndex("baseline", kAlignVWords), 2);
}
