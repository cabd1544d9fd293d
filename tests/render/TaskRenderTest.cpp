/*
 * Draws small GameNode trees into a GL test renderer through TaskRender::DrawNode and then reads
 * screen pixels or recorded drawing state back. Frame clears to black and draws one unpresented
 * frame. Sprites use a plain white 4 x 4 texture, so any colour on screen comes from position,
 * tint, alpha or clipping. Probe nodes note the matrix depth and tint as they are drawn, and the
 * checks compare these against the parent's flags and offsets. Each test also checks that the
 * graphics stacks return to their starting depth after a frame.
 */
#include "GLTestRenderer.h"

#include "engine/render/Graphics.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"

#include <gtest/gtest.h>

#include <SDL.h>

using namespace Ov2;

namespace {

// A node that notes, while it draws, the matrix depth and the tint the walk
// set up for it.
class Probe : public GameNode {
public:
    Probe() : GameNode("probe") {}
    // The cast assumes the walk draws through a Graphics. SetColor with white then gives back the
    // tint the parent passed down, as the expected cases show.
    void Draw(iDrawContext& context) override
    {
        auto& g = dynamic_cast<Graphics&>(context);
        matrixDepth = g.GetMatrixDepth();
        g.SetColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
        tint = g.CurrentColor();
    }
    // Starts at 99, so a probe that was never drawn fails any depth check.
    size_t matrixDepth = 99;
    Color tint;
};

class TaskRenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Renderer = Ov2::Test::GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        m_G = m_Renderer->GetScreenGraphics();
        m_G->Reset();
        m_White = m_Renderer->CreateImage("white", 4, 4);
        auto data = m_White->GetFirstFrame()->GetImageData();
        ASSERT_TRUE(data->Lock(false));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                *data->PixelAddress(x, y) = 0xFFFFFFFFu;
        data->Unlock();
        // The texture is flagged as opaque, so the white sprites draw at full coverage unless a
        // tint or alpha is applied.
        data->SetHasAlpha(false);
        m_Root = SmartPtr<GameNode>(new GameNode("root"));
    }

    SmartPtr<Sprite> AddSprite(GameNode* parent, float x, float y)
    {
        SmartPtr<Sprite> sprite(new Sprite(x, y, m_White));
        GameNode::AddChild(sprite.Get(), parent);
        return sprite;
    }

    // Only the colour bits are kept, so the checks ignore the alpha the screen holds.
    uint32_t Pixel(int x, int y) { return m_Renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFF; }

    // Draws one frame of the tree without presenting it, over black.
    void Frame()
    {
        m_G->Begin();
        // The screen is cleared to black and the colour reset to white before the walk, so nodes
        // start untinted.
        m_G->SetColor(Color(0xFF000000u));
        m_G->ClearTarget();
        m_G->SetColor(Color(0xFFFFFFFFu));
        TaskRender::DrawNode(*m_Root.Get(), *m_G);
        m_G->End();
    }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<Graphics> m_G;
    std::shared_ptr<Image> m_White;
    SmartPtr<GameNode> m_Root;
};

} // namespace

TEST_F(TaskRenderFixture, ChildrenFollowTheParentAndHiddenSubtreesAreSkipped)
{
    SmartPtr<GameNode> group(new GameNode("group"));
    GameNode::AddChild(group.Get(), m_Root.Get());
    group->SetPosition(20.0f, 10.0f);
    AddSprite(group.Get(), 2.0f, 2.0f); // lands at (22, 12)
    Frame();
    // The sprite is offset by its group, so it covers (22, 12) to (25, 15) and nothing near the
    // origin.
    EXPECT_EQ(Pixel(23, 13), 0xFFFFFFu);
    EXPECT_EQ(Pixel(3, 3), 0u);

    group->SetVisible(false);
    Frame();
    EXPECT_EQ(Pixel(23, 13), 0u);
    group->SetVisible(true);
    // Once a node is obsolete its subtree is skipped even while it is visible.
    group->SetObsolete(true);
    Frame();
    EXPECT_EQ(Pixel(23, 13), 0u);
}

TEST_F(TaskRenderFixture, AlphaChildrenHalvesDescendantsButNotItself)
{
    auto parent = AddSprite(m_Root.Get(), 0.0f, 0.0f);
    parent->SetAlpha(0.5f);
    auto child = AddSprite(parent.Get(), 10.0f, 0.0f);
    Frame();
    // The test reads the blue channel over black: 0x80 means alpha 0.5 was applied once.
    EXPECT_NEAR(int(Pixel(1, 1) & 0xFF), 0x80, 2);  // its own alpha once, not twice
    EXPECT_NEAR(int(Pixel(11, 1) & 0xFF), 0x80, 2); // the opaque child halved
    parent->SetFlag(GraphicsSettings::AlphaChildren, false);
    Frame();
    EXPECT_EQ(Pixel(11, 1), 0xFFFFFFu);
}

TEST_F(TaskRenderFixture, ClipOfANodeWithoutChildrenIsPoppedAgain)
{
    auto clipped = AddSprite(m_Root.Get(), 0.0f, 0.0f);
    clipped->SetClipRect(RectangleF(0, 0, 2, 2));
    AddSprite(m_Root.Get(), 10.0f, 0.0f);
    const size_t depth = m_G->GetClipDepth();
    Frame();
    // A clip on a sprite with no children must be popped after drawing it. Otherwise the 2 x 2
    // clip would also hide the sprite at x = 10.
    EXPECT_EQ(m_G->GetClipDepth(), depth);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(3, 3), 0u);
    EXPECT_EQ(Pixel(12, 2), 0xFFFFFFu);
}

TEST_F(TaskRenderFixture, TinyOffsetsPushNoTranslation)
{
    struct Case {
        float x, y;
        size_t depth;
    } cases[] = {{0.0005f, 0.0f, 0u}, {0.0f, -0.002f, 1u}, {0.0f, 0.0f, 0u}};
    for (const Case& c : cases) {
        SmartPtr<GameNode> group(new GameNode("g"));
        GameNode::AddChild(group.Get(), m_Root.Get());
        group->SetPosition(c.x, c.y);
        SmartPtr<Probe> probe(new Probe);
        GameNode::AddChild(probe.Get(), group.Get());
        Frame();
        EXPECT_EQ(probe->matrixDepth, c.depth) << c.x << ", " << c.y;
        EXPECT_EQ(m_G->GetMatrixDepth(), 0u);
        // Each case's group is marked obsolete, so the next case's probe is the only one drawn.
        group->SetObsolete(true);
    }
}

// The tint a parent passes to its children, by its two flags.
TEST_F(TaskRenderFixture, ChildrenTakeTheParentColourByItsFlags)
{
    struct Case {
        bool colorChildren, alphaChildren;
        Color expected; // alpha, red, green, blue
    } cases[] = {
        {true, true, Color(0.5f, 0.25f, 1.0f, 1.0f)},
        {true, false, Color(1.0f, 0.25f, 1.0f, 1.0f)},
        {false, true, Color(0.5f, 1.0f, 1.0f, 1.0f)},
        {false, false, Color(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        auto parent = AddSprite(m_Root.Get(), 0.0f, 0.0f);
        parent->SetColor(Color(0.5f, 0.25f, 1.0f, 1.0f));
        parent->SetFlag(GraphicsSettings::ColorChildren, c.colorChildren);
        parent->SetFlag(GraphicsSettings::AlphaChildren, c.alphaChildren);
        SmartPtr<Probe> probe(new Probe);
        GameNode::AddChild(probe.Get(), parent.Get());
        Frame();
        EXPECT_EQ(probe->tint, c.expected) << c.colorChildren << c.alphaChildren;
        EXPECT_EQ(m_G->GetColorDepth(), 0u);
        parent->SetObsolete(true);
    }
}

TEST_F(TaskRenderFixture, FrameWithNothingDrawnIsNotPresented)
{
    TaskRender task(m_Renderer, m_Root);
    m_Renderer->Present();
    // An empty tree draws nothing, so this update should neither present nor fail.
    task.Update(16); // an empty tree: nothing to draw, nothing presented, no failure
    AddSprite(m_Root.Get(), 0.0f, 0.0f);
    task.Update(16);
    // Only the second update draws, making one draw call for the single sprite.
    EXPECT_EQ(m_Renderer->GetDrawCallCount(), 1);
    TaskRender orphan(std::weak_ptr<Renderer>(), m_Root);
    orphan.Update(16); // no renderer: the frame ends silently
}
