/*
 * Checks how a TarnwoodPainter paints a nine-piece frame into a target image. The fixture builds
 * each piece as pixels in memory and serves them through the SceneServices image hook. It then
 * sets up a painter from a property node and paints an opaque white target. Each test reads single
 * target pixels and compares them with the colour of the piece expected there. The centre piece
 * stores its own coordinates in every pixel, so a target pixel shows exactly which source pixel
 * was copied and cut offsets can be checked by arithmetic.
 */
#include "dialogs/TarnwoodPainter.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "tests/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace Ov2;
using Ov2::Test::MemoryImageData;

namespace {

// Only the alpha byte is set here; the tests tell cleared target pixels from painted ones by a
// zero top byte.
constexpr uint32_t kOpaque = 0xFF000000u;

// Opaque pieces made in memory and served by name from the section "frame";
// piece k is filled with colour 0x10 * (k + 1), the centre piece encodes
// each pixel's position as (x << 8) | y.
class PainterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures this, so it is valid only while the fixture lives; a section other
        // than "frame" or an unknown name yields nullptr.
        SceneServices::Get().getSectionImage = [this](const std::string& section, const std::string& name) {
            const auto found = images.find(name);
            return section == "frame" && found != images.end() ? found->second : nullptr;
        };
    }
    // Cleared so that no later test calls into a destroyed fixture through the captured pointer.
    void TearDown() override { SceneServices::Get().getSectionImage = nullptr; }

    void AddImage(const std::string& name, int w, int h, uint32_t fill)
    {
        auto data = std::make_shared<MemoryImageData>(w, h, 0, 0, fill);
        images[name] = std::make_shared<Image>(
            std::vector{std::make_shared<ImageFrame>(0, 0, w, h, 0.0f, 0.0f, data, w, h)});
        // Kept beside the Image so tests can write the centre's pixels and afterwards check that
        // no piece was left locked.
        pixels[name] = data;
    }

    // Nine pieces: corners and edges side x side, the centre centre x centre.
    void AddFrame(int side, int centre)
    {
        for (int k = 0; k < 9; ++k)
            if (k != 4)
                AddImage("p" + std::to_string(k), side, side, kOpaque | (0x10u * (k + 1)));
        // Made with fill 0 and then overwritten pixel by pixel; (x << 8) | y stays unique while
        // both coordinates are below 256.
        AddImage("p4", centre, centre, 0);
        for (int y = 0; y < centre; ++y)
            for (int x = 0; x < centre; ++x)
                pixels["p4"]->Set(x, y, kOpaque | (uint32_t(x) << 8) | uint32_t(y));
    }

    std::shared_ptr<TarnwoodPainter> MakePainter()
    {
        PropertyNode node("painter", "TarnwoodPainter");
        node.AddValue(PropertyValue::FromString("section", "frame", true));
        auto painter = std::make_shared<TarnwoodPainter>();
        painter->SetupFromProperties(&node);
        painter->SetSection("frame");
        // Names go in row order: p0 top-left, p1 top, p2 top-right, p3 left, p4 centre, p5 right,
        // and p6 to p8 the bottom row, as the corner and edge cases below rely on.
        painter->SetImageNames({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"});
        return painter;
    }

    // Paints a target of that size, first filled with opaque white.
    std::shared_ptr<MemoryImageData> Paint(TarnwoodPainter& painter, int w, int h)
    {
        // No piece uses opaque white, so a pixel the painter never touched fails every colour
        // comparison.
        auto data = std::make_shared<MemoryImageData>(w, h, 0, 0, 0xFFFFFFFFu);
        ImageFrame frame(0, 0, w, h, 0.0f, 0.0f, data, w, h);
        painter.PaintPixels(frame);
        return data;
    }

    std::map<std::string, std::shared_ptr<Image>> images;
    std::map<std::string, std::shared_ptr<MemoryImageData>> pixels;
};

uint32_t Centre(int x, int y)
{
    return kOpaque | (uint32_t(x) << 8) | uint32_t(y);
}

uint32_t PieceColour(int k)
{
    return kOpaque | (0x10u * (k + 1));
}

} // namespace

TEST_F(PainterFixture, CentreIsCutFromTheMiddleAndEdgesAndCornersFrameIt)
{
    AddFrame(3, 10);
    auto painter = MakePainter();
    // The corners take 3 px on each side, which leaves 12 - 6 = 6 for the inner area; the 10 px
    // centre is cut from (10 - 6) / 2 = 2, so target (3, 3) reads source (2, 2).
    const auto target = Paint(*painter, 12, 12);  // inner area (3, 3, 6, 6), cut from (2, 2)
    EXPECT_EQ(target->At(3, 3), Centre(2, 2));
    EXPECT_EQ(target->At(8, 8), Centre(7, 7));
    struct Case {
        int x, y, piece;
    } cases[] = {{0, 0, 0}, {5, 1, 1}, {11, 0, 2}, {1, 6, 3}, {10, 6, 5}, {0, 11, 6}, {6, 10, 7}, {11, 11, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(target->At(c.x, c.y), PieceColour(c.piece)) << c.x << "," << c.y;
    // With these pieces the fit methods return the asked size unchanged.
    EXPECT_EQ(painter->FitWidth(333), 333);
    EXPECT_EQ(painter->FitHeight(47), 47);
}

TEST_F(PainterFixture, SidesOffsetLetsTheCentreRunUnderTheEdges)
{
    AddFrame(3, 20);
    auto painter = MakePainter();
    painter->m_SidesOffsetX = 2;  // L = R = 1, IW = 10, cx = 5
    const auto target = Paint(*painter, 12, 12);
    EXPECT_EQ(target->At(1, 6), PieceColour(3));  // the left edge keeps its width over the centre
    // For x, target 3 minus L = 1 gives 2 into the inner area, plus cx = 5 gives 7. For y, an
    // inner height of 6 cuts from (20 - 6) / 2 = 7, and row 6 is 3 rows in, which gives 10.
    EXPECT_EQ(target->At(3, 6), Centre(5 + 2, (20 - 6) / 2 + 3));
}

TEST_F(PainterFixture, SmallCentrePieceAndOversizedInsetsReadNothingOutside)
{
    AddFrame(3, 4);
    auto painter = MakePainter();
    auto target = Paint(*painter, 12, 12);  // IW = 6 > 4: the piece lands at (4, 4), the rest is cleared
    // The offset (12 - 4) / 2 = 4 centres the 4 px piece in the 6 px inner area, and the piece is
    // copied whole from its origin.
    EXPECT_EQ(target->At(4, 4), Centre(0, 0));
    EXPECT_EQ(target->At(7, 7), Centre(3, 3));
    EXPECT_EQ(target->At(3, 3) >> 24, 0u);
    EXPECT_EQ(target->At(8, 8) >> 24, 0u);

    // Insets larger than the dialog and negative offsets: no piece is read or
    // written outside its pixels.
    painter->m_SidesOffsetX = -40;
    // These offsets go far past the 4 x 4 target, yet the top-left corner still owns its first
    // pixel.
    painter->m_SidesOffsetY = -40;
    target = Paint(*painter, 4, 4);
    EXPECT_EQ(target->At(0, 0), PieceColour(0));
    // Each piece's pixel data must be unlocked again once painting returns.
    for (auto& piece : pixels)
        EXPECT_FALSE(piece.second->IsLocked()) << piece.first;
}

TEST_F(PainterFixture, HeaderAndFooterAreCentredFromTheirNodes)
{
    AddFrame(3, 10);
    AddImage("head", 4, 2, kOpaque | 0xAAu);
    AddImage("foot", 5, 1, kOpaque | 0xBBu);
    PropertyNode node("painter", "TarnwoodPainter");
    node.AddValue(PropertyValue::FromString("section", "frame", true));
    node.AddValue(PropertyValue::FromString("sides_offset_y", "1", true));
    const auto header = node.AddNode("HEADER", "Node");
    header->AddValue(PropertyValue::FromString("offset_y", "1", true));
    header->AddValue(PropertyValue::FromString("image", "head", true));
    header->AddValue(PropertyValue::FromString("section", "frame", true));
    const auto footer = node.AddNode("FOOTER", "Node");
    footer->AddValue(PropertyValue::FromString("offset_y", "2", true));
    footer->AddValue(PropertyValue::FromString("image", "foot", true));
    footer->AddValue(PropertyValue::FromString("section", "frame", true));
    TarnwoodPainter painter;
    painter.SetupFromProperties(&node);
    painter.SetImageNames({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"});
    // The string value of sides_offset_y is read into the integer field.
    EXPECT_EQ(painter.m_SidesOffsetY, 1);
    ASSERT_TRUE(painter.m_HeaderImage);
    ASSERT_TRUE(painter.m_FooterImage);

    const auto target = Paint(painter, 13, 12);
    EXPECT_EQ(target->At(4, 1), kOpaque | 0xAAu);  // 13 / 2 - 4 / 2 = 4
    // The top edge piece shows just left of the header, so the header covers only its own 4
    // columns.
    EXPECT_EQ(target->At(3, 1), PieceColour(1));
    // The header spans x 4 to 7 and y 1 to 2, so (7, 2) is its last column and second row.
    EXPECT_EQ(target->At(7, 2), kOpaque | 0xAAu);
    EXPECT_EQ(target->At(4, 9), kOpaque | 0xBBu);  // x = 6 - 2, y = 12 - 2 - 1
    EXPECT_EQ(target->At(3, 9), PieceColour(7));

    // Setup with no node leaves no header image and does not fail.
    TarnwoodPainter plain;
    plain.SetupFromProperties(nullptr);
    EXPECT_FALSE(plain.m_HeaderImage);
}
