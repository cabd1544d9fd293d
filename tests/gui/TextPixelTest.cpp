// Letter labels and styled labels in the fixture font, drawn through a real
// OpenGL context and read back. The fixture font's A has a green face over
// a box outline in the outline layer's colour; drawn like a plain label at
// (10, 10), the A's outline starts at (9, 9).
#include "GuiTestSupport.h"

#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/LabelStyle.h"
#include "engine/gui/ResourceFont.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "render/GLTestRenderer.h"
#include "tests/support/DrawScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace Ov2;

namespace {

class TextPixelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        m_Folder.emplace();
        m_Manager = ResourceManager::Create(nullptr, std::make_shared<ObjectFactory>());
        test::WriteFixtureSheets("");
        m_Resource = LoadFont("fixture.xml", test::FixtureFontXml());
        ASSERT_TRUE(m_Resource->GetFont());
        GuiServices::Get().renderer = m_Renderer;
        root = SmartPtr<GameNode>(new GameNode("root"));
    }
    void TearDown() override
    {
        root = SmartPtr<GameNode>();
        GuiServices::Get() = GuiServices();
        m_Manager->StopThread();
        m_Folder.reset();
    }

    void Frame()
    {
        auto g = m_Renderer->GetScreenGraphics();
        test::DrawOnBlack(*g, *root.Get());
        GameNode::PurgeObsolete(root.Get());
    }
    uint32_t Pixel(int x, int y) { return m_Renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFF; }
    std::shared_ptr<Font> GetFont() const { return m_Resource->GetFont(); }
    // A font of the fixture's sheets described by xml.
    std::shared_ptr<ResourceFont> LoadFont(const std::string& file, const std::string& xml)
    {
        test::WriteText(file, xml);
        auto resource = std::make_shared<ResourceFont>(m_Renderer);
        resource->SetFile(file);
        resource->SetStorageMode(0);
        resource->Load(*m_Manager);
        return resource;
    }
    // The colours of pixels in order as runs, "blue 1, white 7" (black,
    // blue, green, white, other).
    static std::string RunsOf(const std::vector<uint32_t>& pixels)
    {
        std::string runs;
        for (size_t x = 0; x < pixels.size();) {
            size_t end = x;
            while (end < pixels.size() && (pixels[end] & 0xFFFFFF) == (pixels[x] & 0xFFFFFF))
                ++end;
            const uint32_t c = pixels[x] & 0xFFFFFF;
            const char* name = c == 0 ? "black" : c == 0xFF ? "blue" : c == 0xFF00 ? "green" : c == 0xFFFFFF ? "white" : "other";
            runs += (runs.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(end - x);
            x = end;
        }
        return runs;
    }
    // A pixel row from x = 0 on.
    std::string Runs(int y, int width = 60) { return RunsOf(m_Renderer->ReadScreenPixels(0, y, width, 1)); }
    // A pixel column from y = 0 to 39.
    std::string Column(int x) { return RunsOf(m_Renderer->ReadScreenPixels(x, 0, 1, 40)); }

    SmartPtr<GameNode> root;

private:
    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<ResourceManager> m_Manager;
    std::shared_ptr<ResourceFont> m_Resource;
    std::optional<test::TempDataFolder> m_Folder;
};

} // namespace

TEST_F(TextPixelFixture, LettersAreSpritesThatLookLikeTheLabel)
{
    SmartPtr<LabelLetters> label(new LabelLetters());
    label->SetPosition(10.0f, 10.0f);
    label->SetFont(GetFont());
    label->SetText("A V");
    GameNode::AddChild(label.Get(), root.Get());
    Frame();

    // One letter per visible character, none for the space.
    ASSERT_EQ(label->GetLetters().Size(), 2);
    const auto nameOf = [&](int i) {
        const auto image = label->GetLetters()[i]->GetImage();
        return image ? image->GetFirstFrame()->GetImageData()->GetName() : std::string();
    };
    EXPECT_EQ(nameOf(0), "LabelLetters 'A'");
    EXPECT_EQ(nameOf(1), "LabelLetters 'V'");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(label->GetLetters()[i]->GetParent(), label.Get());

    // The same pixels as the label would draw: outline colour, face on top.
    EXPECT_EQ(Pixel(9 + 0, 9 + 6), 0x0000FFu);
    EXPECT_EQ(Pixel(9 + 3, 9 + 6), 0x00FF00u);
    EXPECT_EQ(Pixel(9 + 30, 9 + 6), 0u);

    // Letters move on their own; the same text again still rebuilds them.
    label->GetLetters()[0]->SetX(label->GetLetters()[0]->GetX() + 20.0f);
    Frame();
    EXPECT_EQ(Pixel(9 + 3, 9 + 6), 0u);
    const float width = label->GetWidth();
    label->SetText("A V");
    EXPECT_TRUE(label->NeedsRebuild());
    Frame();
    EXPECT_EQ(Pixel(9 + 3, 9 + 6), 0x00FF00u);
    EXPECT_EQ(label->GetWidth(), width);
}

TEST_F(TextPixelFixture, StyledRunsDrawInTheirColoursAtTheLabelsPlace)
{
    SmartPtr<LabelStyle> label(new LabelStyle());
    label->SetPosition(10.0f, 10.0f);
    label->SetSize(60.0f, 0.0f);
    label->SetFont(GetFont());
    label->SetText("A [color=#ffff00,1]A");
    GameNode::AddChild(label.Get(), root.Get());
    Frame();
    // The buffer of the laid-out text exists at the label's size.
    ASSERT_TRUE(label->GetImage());
    EXPECT_EQ(label->GetImage()->GetFirstFrame()->GetImageData()->GetName(), "LabelStle buffer");

    // First A as a plain label draws it; the second has a yellow outline.
    const auto& lines = label->GetLines();
    ASSERT_EQ(lines.Size(), 1);
    ASSERT_EQ(lines[0]->Size(), 2);
    const int second = 10 + int((*lines[0])[1]->GetX()) - 1;
    EXPECT_EQ(Pixel(9 + 0, 9 + 6), 0x0000FFu);
    EXPECT_EQ(Pixel(9 + 3, 9 + 6), 0x00FF00u);
    EXPECT_EQ(Pixel(second + 0, 9 + 6), 0xFFFF00u);
    EXPECT_EQ(Pixel(second + 3, 9 + 6), 0x00FF00u);
}

// Text that is not UTF-8 (a name another program wrote in Latin-1) draws
// one glyph for each character the text counts (each byte outside
// 0x80..0xBF), at its code point as decoded: one the font lacks as a
// missing-glyph box, every letter in its place.
TEST_F(TextPixelFixture, TextThatIsNotUTF8DrawsAsTheTextCountsIt)
{
    const struct {
        const char* what;
        std::string text;
        int boxes;
        int letters;
    } cases[] = {
        {"a Latin-1 byte", "A\xE9" "A", 1, 2},
        {"a Latin-1 byte cut short by the end", "A\xE9", 1, 1},
        {"an overlong copyright sign", "A\xE0\x82\xA9" "A", 1, 2},
        {"an overlong A", "\xE0\x81\x81", 0, 1},
        {"a surrogate", "\xED\xA0\x80" "A", 1, 1},
        {"past U+10FFFF", "A\xF4\x90\x80\x80", 1, 1},
        {"F7 and three continuation bytes", "\xF7\xBF\xBF\xBF" "A", 1, 1},
        {"lone FF and C0", "\xFF" "A\xC0", 2, 1},
        {"stray continuation bytes", "\x80\x80" "A\x82", 0, 1},
        {"a well-formed character the font lacks", "A\xC3\xA9" "A", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<Label> label(new Label());
        label->SetPosition(10.0f, 10.0f);
        label->SetFont(GetFont());
        label->SetText(c.text);
        GameNode::AddChild(label.Get(), root.Get());
        Frame();
        ASSERT_LT(label->GetWidth(), 110.0f);
        const std::string runs = Runs(9 + 6, 120);
        const auto count = [&runs](const std::string& run) {
            int n = 0;
            for (size_t at = runs.find(run); at != std::string::npos; at = runs.find(run, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("white 7"), c.boxes) << runs;
        EXPECT_EQ(count("green 6"), c.letters) << runs;
        EXPECT_EQ(label->GetText().Length(), c.boxes + c.letters);
        GameNode::RemoveAllChildren(root.Get());
    }
}

// A character without a glyph advances two spaces (8) and draws as a box
// filled in each layer's colour, 1 pixel inside its padded cell: the
// outline's blue box 8 + 2 - 1 wide from the character's left, the face's
// white box 7 wide inside it, 10 + 2 - 1 and 9 high. The letter after it
// starts a missing glyph's advance on; where the font's spacing pulls it
// closer, the box reaches over its outline.
TEST_F(TextPixelFixture, AMissingGlyphIsABoxTwoSpacesWide)
{
    const struct {
        const char* spacing;
        const char* runs;
    } cases[] = {
        {"0", "black 10, blue 1, white 7, blue 1, green 6, blue 1, black 34"},
        {"-2", "black 10, blue 1, white 6, green 6, blue 1, black 36"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("charspacing ") + c.spacing);
        const auto font = LoadFont(std::string("spaced") + c.spacing + ".xml",
                                   test::FixtureFontXml("", std::string("charspacing=\"") + c.spacing + "\""));
        ASSERT_TRUE(font->GetFont());
        SmartPtr<Label> label(new Label());
        label->SetPosition(10.0f, 10.0f);
        label->SetFont(font->GetFont());
        label->SetText("\xE9" "A");
        GameNode::AddChild(label.Get(), root.Get());
        Frame();
        EXPECT_EQ(Runs(9 + 6), c.runs);
        EXPECT_EQ(Column(11), "black 10, blue 1, white 9, blue 1, black 19");
        EXPECT_EQ(Column(10), "black 10, blue 11, black 19");
        GameNode::RemoveAllChildren(root.Get());
    }
}
