/*
 * Checks how DialogPainter fits requested sizes to its pieces, tiles a centred piece, paints clear
 * and centre colours with no pieces, reads setup from Lua, and paints the same picture into a
 * plain image and into a render target. PieceShelf puts a section-image lookup into SceneServices
 * for as long as it lives, so each test builds a shelf before Painter() resolves names. Painter()
 * fills a property node with section "ui" and an images vector and runs SetupFromProperties on it.
 * Both paths paint through Paint, which takes a target frame and clears m_Dirty only on success.
 */
#include "engine/gui/DialogPainter.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/Property.h"
#include "render/GLTestRenderer.h"
#include "render/ImageFixtures.h"
#include "scene/SceneLuaFixture.h"
#include "tests/support/DrawScene.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <map>

using namespace Ov2;
using namespace Ov2::Test;

namespace {

// Pieces by name, made as plain-memory frames of one colour or, with
// columns set, with each pixel's blue byte its column.
class PieceShelf {
public:
    PieceShelf()
    {
        // The key is section, a colon, then name, which is the form Add stores under; a name the
        // shelf lacks yields nullptr, and the "missing" case relies on that.
        SceneServices::Get().getSectionImage = [this](const std::string& section, const std::string& name) {
            const auto it = m_Images.find(section + ":" + name);
            return it == m_Images.end() ? nullptr : it->second;
        };
    }
    // Default-constructed services replace the lookup, because the lambda captures this and would
    // point at a dead shelf once the test ends.
    ~PieceShelf() { SceneServices::Get() = SceneServices(); }

    void Add(const std::string& name, int width, int height, uint32_t color, bool columns = false)
    {
        auto data = std::make_shared<MemoryImageData>(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data->Set(x, y, columns ? (color & 0xFFFFFF00u) | uint32_t(x) : color);
        Add(name, data);
    }
    void Add(const std::string& name, const std::shared_ptr<ImageData>& data)
    {
        auto frame = std::make_shared<ImageFrame>(0, 0, int(data->GetWidth()), int(data->GetHeight()), 0.0f, 0.0f,
                                                  data, data->GetTextureWidth(), data->GetTextureHeight());
        // The "ui:" prefix matches the section that Painter() writes, so only pieces added here
        // can be found.
        m_Images["ui:" + name] = std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{frame});
    }

private:
    std::map<std::string, std::shared_ptr<Image>> m_Images;
};

// Names keep their list positions as piece slots, and an empty name leaves its slot with no image;
// the cases lay nine slots out as three rows of corner, edge, corner.
std::shared_ptr<DialogPainter> Painter(const std::vector<std::string>& names)
{
    auto node = std::make_shared<PropertyNode>("painter", "DialogPainter");
    node->AddValue(PropertyValue::FromString("section", "ui", true));
    auto images = node->AddVector("images");
    for (const std::string& name : names)
        images->AddValue(PropertyValue::FromString("", name, false));
    auto painter = std::make_shared<DialogPainter>();
    painter->SetupFromProperties(node.get());
    return painter;
}

} // namespace

// Corners add a fixed size and edge tiles are rounded up to whole tiles: for a request of 100,
// width is 40 plus 60 rounded to two 32-wide tiles, giving 104, and height is 40 plus five 12-high
// tiles, giving 100; a request of 30 falls below the corners and gives 40.
TEST(DialogPainterTest, FitsToCornersAndWholeEdgeTiles)
{
    PieceShelf shelf;
    shelf.Add("corner", 20, 20, 0xFFFF0000u);
    shelf.Add("hedge", 32, 8, 0xFF00FF00u);
    shelf.Add("vedge", 10, 12, 0xFF00FF00u);
    shelf.Add("center", 16, 16, 0xFF0000FFu);
    struct Case {
        std::vector<std::string> pieces;
        float request;
        float width, height;
    } cases[] = {
        {{"corner", "hedge", "corner", "vedge", "", "vedge", "corner", "hedge", "corner"}, 100, 104, 100},
        {{"corner", "hedge", "corner", "vedge", "", "vedge", "corner", "hedge", "corner"}, 104, 104, 112},
        {{"corner", "hedge", "corner", "vedge", "", "vedge", "corner", "hedge", "corner"}, 30, 40, 40},
        // No corners: the side edges give the fixed width, the centre the tile.
        {{"", "", "", "vedge", "center", "vedge"}, 50, 52, 60},
        // Neither edges nor centre: never narrower than the corners.
        {{"corner", "", "corner"}, 30, 40, 30},
        {{"corner", "", "corner"}, 50, 50, 50},
        {{}, 33, 33, 33},
    };
    for (const Case& c : cases) {
        auto painter = Painter(c.pieces);
        EXPECT_FLOAT_EQ(painter->FitWidth(c.request), c.width) << c.request;
        EXPECT_FLOAT_EQ(painter->FitHeight(c.request), c.height) << c.request;
    }
    // A slot past the end of the list and a slot whose name the shelf cannot find both report no
    // piece.
    auto short_ = Painter({"corner", "hedge"});
    EXPECT_TRUE(short_->GetPiece(1));
    EXPECT_FALSE(short_->GetPiece(2)); // beyond the list
    EXPECT_FALSE(Painter({"corner", "missing"})->GetPiece(1));
}

// The 32-wide piece has each pixel's low byte set to its column, so every target pixel shows which
// column of the tile landed there.
TEST(DialogPainterTest, CentredTilesOverhangEquallyOnBothSides)
{
    PieceShelf shelf;
    shelf.Add("center", 32, 4, 0xFF000000u, true);
    auto painter = Painter({"", "", "", "", "center"});
    painter->SetCenterImages(true);
    auto target = std::make_shared<MemoryImageData>(100, 4);
    auto frame = std::make_shared<ImageFrame>(0, 0, 100, 4, 0.0f, 0.0f, target, 100, 4);
    ASSERT_TRUE(painter->Paint(frame));
    // A successful paint clears the dirty flag.
    EXPECT_FALSE(painter->m_Dirty);
    // Overhang 28: the first tile starts 14 left of the area, so both
    // partial tiles show 18 pixels.
    EXPECT_EQ(target->At(0, 0) & 0xFF, 14u);
    EXPECT_EQ(target->At(17, 0) & 0xFF, 31u);
    EXPECT_EQ(target->At(18, 0) & 0xFF, 0u);
    // After the first partial tile, 81 pixels remain: two whole tiles reach x = 81, and x = 82 to
    // 99 show columns 0 to 17.
    EXPECT_EQ(target->At(99, 0) & 0xFF, 17u);
    // The alpha byte stays opaque, as in the piece.
    EXPECT_EQ(target->At(99, 0) >> 24, 0xFFu);

    painter->SetCenterImages(false);
    ASSERT_TRUE(painter->Paint(frame));
    EXPECT_EQ(target->At(0, 0) & 0xFF, 0u);
    // Without centring, tiles start at x = 0, and 99 is 3 * 32 + 3.
    EXPECT_EQ(target->At(99, 0) & 0xFF, 3u);
}

// The target starts as opaque white, so every pixel that Paint leaves untouched would still read
// 0xFFFFFFFF.
TEST(DialogPainterTest, ClearColourAndCentreColourWithoutPieces)
{
    PieceShelf shelf;
    auto node = std::make_shared<PropertyNode>("painter", "DialogPainter");
    node->AddValue(PropertyValue::FromString("clearcolor", "#123456", true));
    node->AddValue(PropertyValue::FromString("centercolor", "0x00FF00", true));
    node->AddValue(PropertyValue::FromString("centeralpha", "0.5", true));
    node->AddValue(PropertyValue::FromString("offsetleft", "2", true));
    DialogPainter painter;
    painter.SetupFromProperties(node.get());
    // Any offset key creates insets, and offsets that are not given stay 0.
    ASSERT_TRUE(painter.GetInsets());
    EXPECT_EQ(painter.GetInsets()->top, 0);
    auto target = std::make_shared<MemoryImageData>(6, 3, 0, 0, 0xFFFFFFFFu);
    auto frame = std::make_shared<ImageFrame>(0, 0, 6, 3, 0.0f, 0.0f, target, 6, 3);
    ASSERT_TRUE(painter.Paint(frame));
    EXPECT_EQ(target->At(1, 1), 0x00123456u); // cleared with alpha 0
    // Alpha 0.5 becomes 0x80 in the top byte, and the centre begins at x = 2 because of
    // offsetleft.
    EXPECT_EQ(target->At(2, 1), 0x8000FF00u); // the centre area starts at the inset
    // When the lock fails, Paint fails and leaves the painter dirty, so a later paint tries again.
    target->failLock = true;
    painter.m_Dirty = true;
    EXPECT_FALSE(painter.Paint(frame));
    EXPECT_TRUE(painter.m_Dirty);
}

class PainterLuaFixture : public test::SceneLuaFixture {};

// In Lua setup, clearColor's a is dropped while centerAlpha 0.25 replaces centerColor's 0x80 alpha
// with 0x40.
TEST_F(PainterLuaFixture, LuaSetupTakesColourChannelsAndInsets)
{
    DialogPainter painter;
    painter.SetupFromLua(state->DoString("return {section = 'ui', images = {'a', 'b'}, clearColor = {a = 0.5, r = 1, g = 0, b = 0},"
                                         " centerColor = 0x8000FF00, centerAlpha = 0.25, offsetTop = 3}"));
    EXPECT_EQ(painter.GetImageNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(painter.GetClearColor().ToARGB(), 0xFFFF0000u); // only the colour; its alpha stays
    EXPECT_EQ(painter.GetCenterColor().ToARGB(), 0x4000FF00u);
    ASSERT_TRUE(painter.GetInsets());
    EXPECT_EQ(painter.GetInsets()->top, 3);
    DialogPainter plain;
    // A table with no offset keys leaves the painter without insets.
    plain.SetupFromLua(state->DoString("return {section = 'ui'}"));
    EXPECT_FALSE(plain.GetInsets());
    // Insets can also come from a bounds subtable with lowercase keys, read on a second setup of
    // the same painter.
    plain.SetupFromLua(state->DoString("return {bounds = {offsetright = 4}}"));
    ASSERT_TRUE(plain.GetInsets());
    EXPECT_EQ(plain.GetInsets()->right, 4);
}

// A background painted pixel by pixel and one painted through a drawing
// context on a render target look the same on screen.
TEST(DialogPainterTest, BothPathsPaintTheSamePicture)
{
    auto renderer = GLTestRenderer();
    // The GL renderer can fail to start, for example with no display; SDL's error text then
    // explains why.
    ASSERT_TRUE(renderer) << SDL_GetError();
    PieceShelf shelf;
    auto piece = [&](const std::string& name, int w, int h, uint32_t color) {
        auto data = renderer->CreateImageData(name, w, h, false);
        ASSERT_TRUE(data->Lock(false));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *data->PixelAddress(x, y) = (x + y) % 2 ? color : (color | 0xFF000000u);
        data->Unlock();
        data->SetHasAlpha(true);
        shelf.Add(name, data);
    };
    piece("corner", 5, 5, 0xC0FF4000u);
    piece("edge", 3, 5, 0x8000FF00u);
    piece("side", 5, 3, 0x800080FFu);
    auto painter = Painter({"corner", "edge", "corner", "side", "", "side", "corner", "edge", "corner"});
    auto node = std::make_shared<PropertyNode>("p", "DialogPainter");
    node->AddValue(PropertyValue::FromString("centercolor", "0x4060A0", true));
    node->AddValue(PropertyValue::FromString("centeralpha", "0.75", true));
    // A second setup, from a node holding only the centre colour and alpha, runs on the painter
    // that already has its pieces.
    painter->SetupFromProperties(node.get());

    // The edge span is 27 - 10 = 17 wide and 20 - 10 = 10 high, and neither is a multiple of 3, so
    // both paths must clip partial tiles.
    const int W = 27, H = 20;
    auto software = renderer->CreateImage("soft", W, H);
    auto buffer = renderer->CreateBufferImage("target", W, H);
    ASSERT_TRUE(software && buffer);
    ASSERT_TRUE(painter->Paint(software->GetFirstFrame()));
    ASSERT_TRUE(painter->Paint(buffer->GetFirstFrame()));

    SmartPtr<GameNode> root(new GameNode("root"));
    // The copies sit at x = 0 and x = 32, so one 64-wide read covers both.
    SmartPtr<Sprite> left(new Sprite(0, 0, software)), right(new Sprite(32, 0, buffer));
    GameNode::AddChild(left.Get(), root.Get());
    GameNode::AddChild(right.Get(), root.Get());
    auto g = renderer->GetScreenGraphics();
    test::DrawOnBlack(*g, *root.Get());
    const std::vector<uint32_t> screen = renderer->ReadScreenPixels(0, 0, 64, H);
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t a = screen[size_t(y) * 64 + x], b = screen[size_t(y) * 64 + 32 + x];
            // Only the three colour bytes are compared, and each may differ by up to 3 to allow
            // for blending rounding.
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) {
                    // Only the first 12 differing pixels are reported, but all of them are
                    // counted.
                    if (differing < 12) ADD_FAILURE() << x << "," << y << " " << std::hex << a << " " << b;
                    ++differing;
                    break;
                }
        }
    EXPECT_EQ(differing, 0);
    // The centre colour shows in the middle, a corner in the corner.
    EXPECT_NE(screen[size_t(10) * 64 + 13] & 0xFFFFFF, 0u);
    EXPECT_NE(screen[0] & 0xFFFFFF, screen[size_t(10) * 64 + 13] & 0xFFFFFF);
}
