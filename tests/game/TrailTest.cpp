// The ribbon behind a moving node: its points over frames, its faults, and
// its picture in both backends.
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/script/Property.h"
#include "game/Trail.h"
#include "tests/support/DrawScene.h"
#include "tests/support/PixelCompare.h"

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

TrailSettings Ribbon(const std::string& blend = "blend")
{
    TrailSettings s;
    s.timePoll = 0.02f;
    s.timeLife = 0.2f;
    s.radiusStart = 6.0f;
    s.radiusEnd = 2.0f;
    s.alphaStart = 0.9f;
    s.alphaEnd = 0.1f;
    s.blend = blend;
    s.colorStart = Color(0xFFFF8040u);
    s.colorEnd = Color(0xFF4080FFu);
    return s;
}

// A followed node and its trail, both owned here.
struct Follow
{
    // node is declared before trail, so it is constructed first and node.Get() is valid when the
    // trail is built.
    explicit Follow(const TrailSettings& settings) : node(new GameNode("node")), trail(new Trail(settings, node.Get()))
    {
    }
    // One frame: the node moves by (dx, dy), then the trail updates.
    void Frame(float dx, float dy, int ms = 16)
    {
        // The node moves before the update, so each Update sees this frame's position.
        node->SetPosition(node->GetX() + dx, node->GetY() + dy);
        trail->Update(ms);
    }
    SmartPtr<GameNode> node;
    SmartPtr<Trail> trail;
};

} // namespace

TEST(Trail, RecordsOnTheFirstFrameOfMotionThenEverySecondFrame)
{
    Follow f(Ribbon());
    f.Frame(0, 0);
    EXPECT_TRUE(f.trail->GetPoints().IsEmpty()); // a node that stays records nothing
    std::vector<int> counts;
    for (int frame = 1; frame <= 6; ++frame) {
        f.Frame(10, 0);
        counts.push_back(f.trail->GetPoints().Size());
    }
    // Points on frames 1, 3 and 5 (the 20 ms poll needs two 16 ms frames).
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2, 3, 3}));
    const TrailPoint& first = f.trail->GetPoints()[0];
    EXPECT_FLOAT_EQ(first.x, 10.0f);
    EXPECT_FLOAT_EQ(first.nx, 0.0f); // moving right: the normal points up
    EXPECT_FLOAT_EQ(first.ny, -1.0f);
    // Points are recorded on frames 1, 3 and 5, where the node stands at x = 10, 30 and 50.
    EXPECT_FLOAT_EQ(f.trail->GetPoints()[2].x, 50.0f);
    // The first point has been aged through six 16 ms updates counted from its own frame: 0.2 -
    // 0.096 leaves 0.104.
    EXPECT_NEAR(first.life, 0.2f - 6 * 0.016f, 1e-5f);

    // Stopped, the poll records where the node came to rest; then the strip
    // ages away from its old end within its life.
    std::vector<int> left;
    for (int frame = 0; frame < 13; ++frame) {
        f.Frame(0, 0);
        left.push_back(f.trail->GetPoints().Size());
    }
    // The first frame at rest adds a fourth point where the node stopped; 13 frames of 16 ms, 208
    // ms, pass the 200 ms life, so every point is gone by the last.
    EXPECT_EQ(left.front(), 4);
    EXPECT_EQ(left.back(), 0);
    EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()));
}

TEST(Trail, JitterBelowAThousandthRecordsNothingButACreepDoes)
{
    Follow f(Ribbon());
    // Moves of 0.0004 each way leave the node back where it started after 20 frames.
    for (int i = 0; i < 20; ++i)
        f.Frame(i % 2 ? 0.0004f : -0.0004f, 0);
    EXPECT_TRUE(f.trail->GetPoints().IsEmpty());
    // Each 0.0006 step is also under a thousandth, yet three of them carry the node 0.0018 and the
    // test expects one point, so motion is judged over more than one frame.
    for (int i = 0; i < 3; ++i)
        f.Frame(0.0006f, 0);
    EXPECT_EQ(f.trail->GetPoints().Size(), 1);
}

TEST(Trail, BlendTextsPickTheirModes)
{
    // Expected modes: additive 1, multiply 3, and both "blend" and any unknown text 0.
    const std::pair<const char*, int> cases[] = {{"additive", 1}, {"multiply", 3}, {"blend", 0}, {"other", 0}};
    for (const auto& [text, mode] : cases) {
        // A trail may be built with no followed node.
        SmartPtr<Trail> trail(new Trail(Ribbon(text), nullptr));
        EXPECT_EQ(trail->GetBlendMode(), mode) << text;
        EXPECT_EQ(trail->GetDrawMode(), GraphicsSettings::DrawColor);
    }
}

TEST(Trail, AMissingSetupKeyKeepsItsValueAndTheFollowedNodeIsHeldWeakly)
{
    SmartPtr<GameNode> node(new GameNode("node"));
    SmartPtr<Trail> trail(new Trail(node.Get()));
    auto setup = std::make_shared<PropertyNode>("TRAIL", "Node");
    setup->AddValue(PropertyValue::FromFloat("timeLife", 0.5f));
    setup->AddValue(PropertyValue::FromString("colorStart", "#FF00FF00", true));
    trail->SetupFromProperties(setup);
    // A null setup is expected to change nothing: the values from the first setup stay.
    trail->SetupFromProperties(nullptr);
    node->SetX(5.0f);
    trail->Update(16); // timePoll absent: 0, a point at once
    ASSERT_EQ(trail->GetPoints().Size(), 1);
    // The life is timeLife 0.5 less one 16 ms update.
    EXPECT_NEAR(trail->GetPoints()[0].life, 0.5f - 0.016f, 1e-5f);

    // The followed node goes first: the trail only ages its points.
    node = SmartPtr<GameNode>();
    // Forty updates of 16 ms, 640 ms, exceed the 0.5 s life, so the single point is gone.
    for (int i = 0; i < 40; ++i)
        trail->Update(16);
    EXPECT_TRUE(trail->GetPoints().IsEmpty());
}

// ---- The picture in both backends --------------------------------------------

namespace {

// Both backends draw and read back this same rectangle, so their pixel vectors compare index by
// index.
constexpr int kWidth = 96;
constexpr int kHeight = 64;

struct Backend
{
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<Renderer> renderer;

    std::vector<uint32_t> Draw(GameNode& root)
    {
        std::shared_ptr<Graphics> g = renderer->GetScreenGraphics();
        test::DrawOnBlack(*g, root);
        // MakeBackend builds only these two renderer types, so a failed OpenGL cast means the D3D
        // renderer.
        if (auto* gl = dynamic_cast<RendererOpenGL*>(renderer.get()))
            return gl->ReadScreenPixels(0, 0, kWidth, kHeight);
        return static_cast<RendererD3D&>(*renderer).ReadScreenPixels(0, 0, kWidth, kHeight);
    }
};

Backend MakeBackend(bool openGL)
{
    Backend b;
    b.window = OwnRenderWindow::Create(openGL ? "trail gl" : "trail device", kWidth, kHeight);
    // A null window leaves the renderer empty, which the tests take as an unavailable backend.
    if (!b.window)
        return b;
    auto images = std::make_shared<ImageManager>(nullptr);
    if (openGL)
        b.renderer = std::make_shared<RendererOpenGL>(images, b.window);
    else
        b.renderer = std::make_shared<RendererD3D>(images, b.window, nullptr);
    b.renderer->SetVerticalSync(false);
    // A nonzero Init result drops the renderer, so the tests' ASSERT_TRUE on it stops them.
    if (b.renderer->Init() != 0)
        b.renderer.reset();
    return b;
}

} // namespace

TEST(Trail, TheRibbonLooksTheSameInBothBackendsForEveryBlendText)
{
    Backend gl = MakeBackend(true);
    Backend device = MakeBackend(false);
    ASSERT_TRUE(gl.renderer && device.renderer);
    for (const char* blend : {"blend", "additive", "multiply"}) {
        SCOPED_TRACE(blend);
        SmartPtr<GameNode> root(new GameNode("root"));
        // A grey field under the ribbon, so that multiply shows.
        auto* field = new Sprite(0, 0, kWidth, kHeight);
        field->SetDrawMode(GraphicsSettings::DrawColor);
        field->SetColor(Color(0xFF808080u));
        GameNode::AddChild(field, root.Get());
        auto* node = new GameNode("moving");
        node->SetPosition(8.0f, 16.0f);
        GameNode::AddChild(node, root.Get());
        auto* trail = new Trail(Ribbon(blend), node);
        GameNode::AddChild(trail, root.Get());
        for (int frame = 0; frame < 10; ++frame) {
            // Ten steps of (8, 3) from (8, 16) end at (88, 46), inside the 96 x 64 window.
            node->SetPosition(node->GetX() + 8.0f, node->GetY() + 3.0f);
            trail->Update(16);
        }
        ASSERT_GE(trail->GetPoints().Size(), 2);

        const std::vector<uint32_t> a = gl.Draw(*root);
        const std::vector<uint32_t> b = device.Draw(*root);
        const test::PixelDifference d = test::ComparePixels(a, b, kWidth, kHeight, 3, true, 0x00FFFFFFu);
        EXPECT_TRUE(d.same) << d.Describe() << " "
                            << test::WriteComparison(std::string("trail-") + blend, a, b, kWidth, kHeight);
        // The ribbon is there: some pixels differ from the grey field.
        int changed = 0;
        for (uint32_t p : b)
            changed += (p & 0xFFFFFFu) != 0x808080u;
        EXPECT_GT(changed, 50);
    }
}

TEST(Trail, ALifeOfZeroDrawsNothing)
{
    Backend device = MakeBackend(false);
    ASSERT_TRUE(device.renderer);
    TrailSettings settings = Ribbon();
    SmartPtr<GameNode> root(new GameNode("root"));
    auto* node = new GameNode("moving");
    GameNode::AddChild(node, root.Get());
    auto* trail = new Trail(settings, node);
    GameNode::AddChild(trail, root.Get());
    for (int frame = 0; frame < 6; ++frame) {
        node->SetPosition(node->GetX() + 8.0f, 20.0f);
        trail->Update(16);
    }
    const std::vector<uint32_t> drawn = device.Draw(*root);
    // The same points with no life left to divide by.
    auto zero = std::make_shared<PropertyNode>("TRAIL", "Node");
    zero->AddValue(PropertyValue::FromFloat("timeLife", 0.0f));
    // timeLife is set to 0 with no further updates, so the points stay and only the draw changes.
    trail->SetupFromProperties(zero);
    const std::vector<uint32_t> empty = device.Draw(*root);
    // The first draw must differ, so the empty result cannot be an empty scene drawn twice.
    EXPECT_NE(drawn, empty);
    // No field sprite is in this scene, so every pixel is expected to stay black.
    for (uint32_t p : empty)
        ASSERT_EQ(p & 0xFFFFFFu, 0u);
}
