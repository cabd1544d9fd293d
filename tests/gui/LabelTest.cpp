/*
 * Tests Label's text layout with the mono test font: word wrapping, truncation with an ellipsis,
 * alignment, line height, size fitting, and the padding offset that follows the anchor point. Each
 * test builds a Label with a font and sets text or properties. It then reads the laid-out lines
 * through GetLines, whose entries carry text, x, y and width, together with the per-layer colour
 * list. CountingLabel counts Rebuild calls to show which setters lay the text out again. The Lua
 * fixture checks the script bindings and building a Label from a Lua table through the object
 * factory.
 */
#include "GuiTestSupport.h"

#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/script/Property.h"
#include "scene/SceneLuaFixture.h"

#include <gtest/gtest.h>

#include <lua.h>

using namespace Ov2;
using test::MonoFont;

namespace {

// In the mono font n characters without spaces are 10 n - 2 wide.
std::vector<std::string> LinesOf(const Label& label)
{
    // Collects only the text of each laid-out line, so cases compare where lines break and leave
    // positions aside.
    std::vector<std::string> lines;
    for (const FontLine& line : label.GetLines().lines)
        lines.push_back(line.text);
    return lines;
}

// A Label that counts its Rebuild calls and still runs the real layout, so the change test can
// tell which setters lay the text out again.
class CountingLabel : public Label {
public:
    using Label::Label;
    void Rebuild() override
    {
        ++rebuilds;
        Label::Rebuild();
    }
    // Raised by every Rebuild; the test sets it to 0 before counting, so only the calls it makes
    // count.
    int rebuilds = 0;
};

} // namespace

TEST(LabelTest, WordWrapBreaksAtSpacesAndDashes)
{
    // Each case holds text, maximum width and the expected lines. At 10 n - 2 per word, "aaa" is
    // 28 wide and fits 35, while "aaa bbb" at 68 does not. "abcd" is 38 and "abcde" 48, so a width
    // of 45 cuts after four characters.
    struct Case {
        const char* text;
        float maxWidth;
        std::vector<std::string> lines;
    } cases[] = {
        {"aaa bbb", 35, {"aaa", "bbb"}},
        {"aaa   bbb", 35, {"aaa", "bbb"}},          // spaces that would start a line go
        {"aaaa-bbbb", 45, {"aaaa-", "bbbb"}},        // the hyphen stays on the line, 48 wide
        {"10-20abc", 45, {"10-2", "0abc"}},          // no break before a digit: cut at the largest fit
        {"abcdefghij", 45, {"abcd", "efgh", "ij"}},  // a word too wide is cut
        {"ab\n\ncd", 100, {"ab", "", "cd"}},         // newlines always break, empty lines kept
        {"ab c", 0, {"a", "b", "c"}},                // maxwidth 0: a character per line
        {"abc", 28, {"abc"}},                        // fits exactly
        // Bytes that are not UTF-8 count as the text counts them: stray
        // continuation bytes are no character and stay where they are.
        {"aa\x80\x80" "a bbb", 35, {"aa\x80\x80" "a", "bbb"}},
    };
    for (const Case& c : cases) {
        // A fresh label per case, so no earlier text or size carries over.
        Label label(0, 0, c.maxWidth, 0, Label::WordWrap, MonoFont(false));
        label.SetText(c.text);
        EXPECT_EQ(LinesOf(label), c.lines) << c.text << " in " << c.maxWidth;
    }
}

TEST(LabelTest, TruncateEndsCutLinesWithAnEllipsis)
{
    // With the ellipsis glyph, "abc" plus the ellipsis is four characters, 38 wide, within 45.
    // Without it three dots are drawn, so only "a" fits before them: "a..." is 38 and "ab..."
    // would be 48. One character is 8 wide, so a width of 5 holds nothing.
    struct Case {
        const char* text;
        bool fontHasEllipsis;
        float maxWidth;
        std::string line;
    } cases[] = {
        {"abcdefgh", true, 45, "abc\xE2\x80\xA6"},
        {"abcdefgh", false, 45, "a..."},
        {"abc", true, 45, "abc"},            // a line that fits gets no ellipsis
        {"ab cdef", true, 45, "ab\xE2\x80\xA6"}, // never a space before the ellipsis
        {"abcdef", true, 5, ""},             // nothing fits: an empty line
        {"ab\x80\x80" "cdefgh", true, 45, "ab\x80\x80" "c\xE2\x80\xA6"}, // stray bytes take no room
    };
    for (const Case& c : cases) {
        // The font flag decides whether a single ellipsis character or three dots end a cut line.
        Label label(0, 0, c.maxWidth, 0, Label::Truncate, MonoFont(c.fontHasEllipsis));
        label.SetText(c.text);
        EXPECT_EQ(LinesOf(label), std::vector<std::string>{c.line}) << c.text;
    }
    // The C++ escape gives a backslash followed by n, which the label treats as a line break; only
    // the first line is too wide and gets the ellipsis.
    Label two(0, 0, 45, 0, Label::Truncate, MonoFont(true));
    two.SetText("abcdefgh\\nab");
    EXPECT_EQ(LinesOf(two), (std::vector<std::string>{"abc\xE2\x80\xA6", "ab"}));
}

TEST(LabelTest, AlignmentLineHeightAndSize)
{
    // AutoWidth with a zero width: the label takes the width of its widest line.
    Label label(0, 0, 0, 0, Label::AutoWidth, MonoFont(false));
    label.SetText("abcd\\nabcdef"); // backslash n: two lines, 38 and 58 wide
    ASSERT_EQ(label.GetLines().lines.size(), 2u);
    EXPECT_FLOAT_EQ(label.GetLines().lines[0].width, 38.0f);
    EXPECT_FLOAT_EQ(label.GetWidth(), 58.0f);
    EXPECT_FLOAT_EQ(label.GetHeight(), 20.0f); // text height 10 + one line height 10
    // Each pair gives an alignment and the expected x of the 38 wide first line in the 58 wide
    // label: centred (58 - 38) / 2 = 10, right 58 - 38 = 20. The second line fills the width, so
    // its x stays 0.
    const std::pair<int, float> aligns[] = {{Label::AlignLeft, 0}, {Label::AlignCenter, 10}, {Label::AlignRight, 20}};
    for (const auto& align : aligns) {
        label.SetAlignH(align.first);
        EXPECT_FLOAT_EQ(label.GetLines().lines[0].x, align.second) << align.first;
        EXPECT_FLOAT_EQ(label.GetLines().lines[1].x, 0.0f);
    }
    // A line height of 0 puts the second line on top of the first; a negative one gives back the y
    // of 10 seen with the default spacing.
    label.SetLineHeight(0.0f);
    EXPECT_FLOAT_EQ(label.GetLines().lines[1].y, 0.0f);
    label.SetLineHeight(-1.0f);
    EXPECT_FLOAT_EQ(label.GetLines().lines[1].y, 10.0f);

    // A cut height; an empty text keeps the size.
    Label cut(0, 0, 100, 20, Label::WordWrap, MonoFont(false));
    // With auto fit off, the 20 high box keeps its height though three lines need 30. Turning it
    // on grows it to 10 + 2 × 10 = 30 and narrows it to the widest line: one character, 8 wide.
    cut.SetAutoFitHeight(false);
    cut.SetText("a\\nb\\nc");
    EXPECT_FLOAT_EQ(cut.GetHeight(), 20.0f);
    cut.SetAutoFitHeight(true);
    EXPECT_FLOAT_EQ(cut.GetHeight(), 30.0f);
    EXPECT_FLOAT_EQ(cut.GetWidth(), 8.0f);
    cut.SetText("");
    EXPECT_FLOAT_EQ(cut.GetHeight(), 30.0f);
    // maxwidth 0 keeps the previous size too.
    cut.SetText("abc");
    // Width 0 gives one character per line, hence three lines, while the width stays the 28 of
    // "abc" laid out at 100.
    cut.SetMaxWidth(0.0f);
    EXPECT_FLOAT_EQ(cut.GetWidth(), 28.0f);
    EXPECT_EQ(cut.GetLines().lines.size(), 3u);

    // Without a font: no lines, no text size, size kept.
    cut.SetFont(nullptr);
    EXPECT_TRUE(cut.GetLines().lines.empty());
    EXPECT_FLOAT_EQ(cut.GetTextWidth(), 0.0f);
    EXPECT_FLOAT_EQ(cut.GetWidth(), 28.0f);
}

TEST(LabelTest, PadOffsetFollowsTheAnchor)
{
    const struct {
        int anchor;
        PointF offset;
    } cases[] = {
        {AnchorPoint::TopLeft, {-3, -3}}, {AnchorPoint::Top, {0, -3}},     {AnchorPoint::TopRight, {3, -3}},
        {AnchorPoint::Left, {-3, 0}},     {AnchorPoint::Center, {0, 0}},   {AnchorPoint::Right, {3, 0}},
        {AnchorPoint::BottomLeft, {-3, 3}}, {AnchorPoint::Bottom, {0, 3}}, {AnchorPoint::BottomRight, {3, 3}},
    };
    // The offsets below all have size 3, the value passed as MonoFont's second argument. They
    // point toward the anchor's sides: left anchors shift x by -3, right ones by +3, top ones
    // shift y by -3, bottom ones by +3, and the centre not at all.
    Label label(0, 0, 0, 0, Label::AutoWidth, MonoFont(false, 3.0f));
    label.SetText("ab");
    for (const auto& c : cases) {
        label.SetAnchorPoint(c.anchor);
        EXPECT_EQ(label.GetPadOffset(), c.offset) << c.anchor;
    }
    label.SetAnchorPoint(4.0f, 4.0f); // a custom anchor: no offset
    EXPECT_EQ(label.GetPadOffset(), PointF());
    label.SetAnchorPoint(AnchorPoint::TopLeft);
    // A padstyle of none removes the offset even with the top left anchor; Rebuild runs before the
    // offset is read, since the setup only stores values.
    auto node = std::make_shared<PropertyNode>("label", "Label");
    node->AddValue(PropertyValue::FromString("padstyle", "none", true));
    label.SetupFromProperties(node);
    label.Rebuild();
    EXPECT_EQ(label.GetPadOffset(), PointF());
}

TEST(LabelTest, ChangesRebuildOnceAndOverridesGrow)
{
    CountingLabel label(0, 0, 0, 0, Label::AutoWidth, MonoFont(false));
    // Cleared after construction so only the calls below count. The second SetText repeats the
    // text, and left alignment and width 0 are what the label already has, so only the first
    // SetText rebuilds.
    label.rebuilds = 0;
    label.SetText("ab");
    label.SetText("ab");
    label.SetAlignH(Label::AlignLeft);
    label.SetMaxWidth(0.0f);
    EXPECT_EQ(label.rebuilds, 1);

    // Colouring layer 1 grows the colour list to two entries and fills layer 0 with opaque black.
    label.SetLayerColor(Color(0xFF112233u), 1);
    const auto& colors = label.GetLines().layerColors;
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].ToARGB(), 0xFF000000u);
    EXPECT_EQ(colors[1].ToARGB(), 0xFF112233u);
    // Only red, green and blue are taken; the alpha stays.
    label.SetLayerColor(Color(0x80112233u), 1);
    EXPECT_EQ(colors[1].ToARGB(), 0xFF112233u);
    // Each SetLayerColor call rebuilt once, even the second, which left the stored colour
    // unchanged: 1 + 2 = 3.
    EXPECT_EQ(label.rebuilds, 3);
}

TEST(LabelTest, PropertySetupStoresWithoutRebuilding)
{
    auto node = std::make_shared<PropertyNode>("label", "Label");
    // All values are strings, as read from a declaration file; the keys are lower case here,
    // unlike the camel case Lua keys in SetupFromLuaTable.
    for (const auto& kv : std::vector<std::pair<const char*, const char*>>{
             {"width", "45"}, {"height", "30"}, {"wrapstyle", "truncate"}, {"alignh", "right"},
             {"color0", "0xFF00FF00"}, {"charspacing", "1"}, {"lineheight", "14"}, {"text", "abcdefgh"}})
        node->AddValue(PropertyValue::FromString(kv.first, kv.second, true));
    Label label;
    label.SetFont(MonoFont(true));
    label.SetupFromProperties(node);
    // The width property becomes the maximum width, and the setup also sets the RoundPos flag.
    EXPECT_FLOAT_EQ(label.GetMaxWidth(), 45.0f);
    EXPECT_EQ(label.GetWrapStyle(), Label::Truncate);
    EXPECT_EQ(label.GetAlignH(), Label::AlignRight);
    EXPECT_TRUE(label.GetFlags() & GraphicsSettings::RoundPos);
    // Spacing 1: "abc" + ellipsis is 40 wide.
    EXPECT_EQ(LinesOf(label), std::vector<std::string>{"abc\xE2\x80\xA6"});
    EXPECT_EQ(label.GetLines().layerColors.at(0).ToARGB(), 0xFF00FF00u);

    // A second node with a wrap style name the label does not know: it is stored as -1, and the
    // text then yields no lines.
    auto unknown = std::make_shared<PropertyNode>("label", "Label");
    unknown->AddValue(PropertyValue::FromString("wrapstyle", "sideways", true));
    unknown->AddValue(PropertyValue::FromString("text", "ab", true));
    label.SetupFromProperties(unknown);
    EXPECT_EQ(label.GetWrapStyle(), -1);
    EXPECT_TRUE(label.GetLines().lines.empty());
}

class LabelLuaFixture : public test::SceneLuaFixture {
protected:
    // Registers the Label factory and replaces the text and font lookups. Text ID HELLO gives
    // Hello and any other key an empty string; font mono gives the test font and any other name
    // null. The label's Lua self is bound to the global label that the scripts below call.
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        factory->RegisterFactory("Label", std::make_shared<Label::_Factory>());
        SceneServices::Get().getText = [](const std::string& key) { return key == "HELLO" ? "Hello" : ""; };
        GuiServices::Get().getFont = [](const std::string& name) {
            return name == "mono" ? MonoFont(false) : nullptr;
        };
        label = SmartPtr<Label>(new Label());
        label->GetLuaSelf().Push();
        lua_setglobal(state->GetInterpreter(), "label");
    }
    void TearDown() override
    {
        // The label is dropped and the GUI services go back to their defaults before the base
        // fixture tears down, so no later test sees this font lookup.
        label = SmartPtr<Label>();
        GuiServices::Get() = GuiServices();
        SceneLuaFixture::TearDown();
    }
    SmartPtr<Label> label;
};

TEST_F(LabelLuaFixture, MethodsAndTheirErrors)
{
    // setText turns the number 12 into the string "12"; setTextID looks its key up through the
    // getText set in SetUp.
    EXPECT_EQ(Text("label:setText('one') return label:text()"), "one");
    EXPECT_EQ(Text("label:setText(12) return label:text()"), "12");
    EXPECT_EQ(Text("label:setTextID('HELLO') return label:text()"), "Hello");
    // Each call must fail with an error containing the given text. A dot call passes no self, so
    // text(5) finds a number where the label table belongs, and an empty table has no C++ object
    // behind it.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"label.text(5)", "table expected, got number"},
        {"label.text({})", "not a C++ object"},
        {"label:text(1)", "too many arguments"},
        {"label:setText('a', 'b')", "too many arguments"},
        {"label:setText({})", "string expected, got table"},
        {"label:setTextID(nil)", "string expected, got nil"},
    };
    // gtest evaluates the streamed message only on failure, so Error runs a second time only then,
    // to show the full text.
    for (const Case& c : cases)
        EXPECT_NE(Error(c.code).find(c.error), std::string::npos) << c.code << ": " << Error(c.code);
}

TEST_F(LabelLuaFixture, SetupFromLuaTable)
{
    // The font name goes through the getFont lookup from SetUp, which only knows mono.
    LuaVar table = state->DoString("return {font = 'mono', text = 'abcdefgh', wrapStyle = 'wordwrap', "
                                   "maxWidth = 45, align = 'center', color1 = 0xFF0000FF, lineHeight = 12}");
    SmartPtr<GameNode> node = factory->CreateNodeByTypeFromLua("Label", table);
    auto* made = dynamic_cast<Label*>(node.Get());
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->GetFont());
    // Width 45 wraps "abcdefgh" after four characters (38 wide; five would be 48), and line height
    // 12 sets the second line's y.
    EXPECT_EQ(LinesOf(*made), (std::vector<std::string>{"abcd", "efgh"}));
    EXPECT_FLOAT_EQ(made->GetLines().lines[1].y, 12.0f);
    EXPECT_EQ(made->GetLines().layerColors.size(), 0u); // color0 absent: the list stops there
}
