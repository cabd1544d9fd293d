// The software device as the reference renderer: every scene is drawn by
// both backends through the same engine code and the pictures must agree.
#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/RefCount.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Image.h"
#include "engine/scene/Sprite.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>

using namespace Ov2;

namespace {

// The window size and the area read back from each backend, so each picture holds 96 * 72 = 6912
// pixels.
constexpr int kWidth = 96;
constexpr int kHeight = 72;

// One backend with the textures every scene may use.
struct Kit {
    // GLKit and DeviceKit build the renderer on this window; if the window cannot be created it
    // stays null, the renderer stays null too, and every test stops at its renderer assertion.
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<Renderer> renderer;
    std::shared_ptr<Graphics> g;
    std::shared_ptr<ImageFrame> opaque;      // 16 x 16 smooth colours
    std::shared_ptr<ImageFrame> translucent; // the same with alpha rising to the right
    std::shared_ptr<ImageFrame> alphaOnly;   // alpha ramp, colour from the vertices
    std::shared_ptr<ImageFrame> padded;      // 12 x 12 frame at (2, 2) of a 16 x 16 texture
    std::shared_ptr<ImageData> target;       // 32 x 24 render target

    // Picks the read-back by the renderer's dynamic type: the OpenGL one if the cast succeeds,
    // otherwise the renderer is taken to be the device renderer. The whole kWidth x kHeight screen
    // is read from the origin.
    std::vector<uint32_t> Read()
    {
        if (auto* gl = dynamic_cast<RendererOpenGL*>(renderer.get()))
            return gl->ReadScreenPixels(0, 0, kWidth, kHeight);
        return static_cast<RendererD3D&>(*renderer).ReadScreenPixels(0, 0, kWidth, kHeight);
    }
};

// Packs 0xAARRGGBB with red rising along x, green along y and blue falling along both. For
// example, (3, 2) translucent gives alpha 40 + 39 = 79, red 48, green 32 and blue 255 - 40 = 215,
// which is 0x4F3020D7. In a 16 x 16 texture x + y is at most 30, so blue stays at 15 or above.
uint32_t Smooth(int x, int y, bool translucent)
{
    const uint32_t a = translucent ? 40 + 13 * x : 255;
    return (a << 24) | (uint32_t(16 * x) << 16) | (uint32_t(16 * y) << 8) | uint32_t(255 - 8 * (x + y));
}

// Creates a size x size image, locks it, writes every pixel from the callback and unlocks it. It
// then wraps a square frame at (frameX, frameY) around the data, using the texture size the data
// reports.
std::shared_ptr<ImageFrame> MakeFrame(Renderer& r, const char* name, int size, std::function<uint32_t(int, int)> pixel,
                                      int frameX = 0, int frameY = 0, int frameSize = 0)
{
    auto data = r.CreateImageData(name, size, size, false);
    // A failed creation or lock gives a null frame, which the final assertion in Prepare reports.
    if (!data || !data->Lock(false))
        return nullptr;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            *data->PixelAddress(x, y) = pixel(x, y);
    data->Unlock();
    // A frameSize of zero means the whole image, so the padded kit gets a 12-pixel frame and the
    // others get 16.
    const int side = frameSize ? frameSize : size;
    return std::make_shared<ImageFrame>(frameX, frameY, side, side, 0.0f, 0.0f, data, data->GetTextureWidth(),
                                        data->GetTextureHeight());
}

// Vertical sync is turned off before Init, and Init must return 0 before the screen graphics and
// textures are made through the renderer. An assertion failure here returns from Prepare only,
// leaving the rest of the kit unset.
void Prepare(Kit& kit)
{
    kit.renderer->SetVerticalSync(false);
    ASSERT_EQ(kit.renderer->Init(), 0);
    Renderer& r = *kit.renderer;
    kit.g = r.GetScreenGraphics();
    ASSERT_TRUE(kit.g);
    kit.opaque = MakeFrame(r, "opaque", 16, [](int x, int y) { return Smooth(x, y, false); });
    kit.translucent = MakeFrame(r, "translucent", 16, [](int x, int y) { return Smooth(x, y, true); });
    // Every colour channel is 255, so once the data is marked alpha-only the visible colour comes
    // from the draw colour.
    kit.alphaOnly = MakeFrame(r, "alpha", 16, [](int x, int y) { return uint32_t(15 * x + 8 * y) << 24 | 0xFFFFFFu; });
    kit.alphaOnly->GetImageData()->SetAlphaOnly(true);
    // The frame's border repeats its edge, as padded frames do.
    kit.padded = MakeFrame(
        r, "padded", 16, [](int x, int y) { return Smooth(std::clamp(x, 2, 13) - 2, std::clamp(y, 2, 13) - 2, false); },
        2, 2, 12);
    // The render target is drawn into by the "render target drawn back" scene and by the
    // target-only test, both reaching it through iRenderTarget.
    kit.target = r.CreateImageDataBuffer("target", 32, 24, true, true);
    ASSERT_TRUE(kit.opaque && kit.translucent && kit.alphaOnly && kit.padded && kit.target);
}

// Built once on first call as a function-local static and shared by every test, so the textures
// and the target persist from one scene to the next.
Kit& GLKit()
{
    static Kit kit = [] {
        Kit k;
        k.window = OwnRenderWindow::Create("compare gl", kWidth, kHeight);
        if (k.window) {
            k.renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), k.window);
            Prepare(k);
        }
        return k;
    }();
    return kit;
}

// Same as GLKit but with the device renderer, which takes one extra null argument.
Kit& DeviceKit()
{
    static Kit kit = [] {
        Kit k;
        k.window = OwnRenderWindow::Create("compare device", kWidth, kHeight);
        if (k.window) {
            k.renderer = std::make_shared<RendererD3D>(std::make_shared<ImageManager>(nullptr), k.window, nullptr);
            Prepare(k);
        }
        return k;
    }();
    return kit;
}

// ---- Drawing helpers ---------------------------------------------------------

void Background(Graphics& g, uint32_t color)
{
    // The clear uses the current colour, so the colour is set first and put back to opaque white
    // afterwards for whatever draws next.
    g.SetColor(Color(color));
    g.ClearTarget();
    g.SetColor(Color(0xFFFFFFFFu));
}

// The frame, draw mode, colour and blend mode are all set on each call before the quad is set and
// drawn. This means no setting from an earlier draw carries over. The default colour is opaque
// white, which leaves the texture untinted.
void DrawImage(Graphics& g, const std::shared_ptr<ImageFrame>& frame, float x, float y, float w, float h,
           uint32_t color = 0xFFFFFFFFu, int blend = 0)
{
    g.SetImageFrame(frame);
    g.SetDrawMode(GraphicsSettings::DrawImage);
    g.SetColor(Color(color));
    g.SetBlendMode(blend);
    g.SetCurrentQuad(std::make_shared<Quad>(RectangleF(x, y, w, h)), true);
    g.Draw();
}

// Pushes a rotation (and scale) about the centre of the rectangle.
void PushTurn(Graphics& g, const RectangleF& r, float radians, float scale = 1.0f)
{
    Matrix3x3 m;
    // The transform is set about the rectangle's centre. For (6, 20, 16, 16) that centre is (14,
    // 28), so the picture turns in place.
    m.SetTransform(PointF(r.x + r.width / 2, r.y + r.height / 2), 0.0f, 0.0f, radians, scale, scale, 0.0f, 0.0f);
    // The matrix applies to later draws until the caller pops it.
    g.PushMatrix(m);
}

void Fill(Graphics& g, const RectangleF& r, uint32_t color, int blend = 0)
{
    g.SetDrawMode(GraphicsSettings::DrawColor);
    g.SetColor(Color(color));
    g.SetBlendMode(blend);
    g.FillRect(r);
}

void Outline(Graphics& g, const RectangleF& r, uint32_t color)
{
    // Draw mode is set to lines, so the quad's edges are drawn rather than its fill, always with
    // blend mode 0.
    g.SetDrawMode(GraphicsSettings::DrawLines);
    g.SetColor(Color(color));
    g.SetBlendMode(0);
    g.SetCurrentQuad(std::make_shared<Quad>(r), true);
    g.Draw();
}

// A strip or fan of coloured vertices written straight into the buffers.
void Primitive(Kit& kit, int form, const std::vector<std::pair<PointF, uint32_t>>& points)
{
    // Reserves one vertex for each point and, from the zero passed, no indices. If no vertex
    // buffer comes back, nothing is drawn.
    VertexBufferSlice& batch = kit.g->ReserveBatch(static_cast<int>(points.size()), 0);
    if (!batch.vertexBuffer)
        return;
    batch.kind = VertexBufferSlice::kTriangles;
    batch.form = form;
    batch.blendMode = 0;
    batch.blending = true;
    // The batch shares its buffer with other batches, so writing starts at firstVertex.
    auto* v = reinterpret_cast<Vertex*>(batch.vertexBuffer->GetData()) + batch.firstVertex;
    for (size_t i = 0; i < points.size(); ++i)
        v[i] = {points[i].first.x - 0.5f, points[i].first.y - 0.5f, 0.0f, points[i].second, 0.0f, 0.0f};
}

struct Scene {
    const char* name;
    // Edges of rotated primitives may fall one pixel apart.
    bool rotatedEdges;
    // Called on the graphics after Begin, except in the room scene, which runs its own frame.
    std::function<void(Kit&)> draw;
};

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes;
    // Seven scenes with the same name, one per mode from 0 to 6. Each lambda captures its mode by
    // value, and the test names tell them apart by their index suffix.
    for (int mode = 0; mode <= 6; ++mode)
        scenes.push_back({"blend mode", false, [mode](Kit& k) {
                              Background(*k.g, 0xFF4080C0u);
                              Fill(*k.g, RectangleF(0, 40, 96, 32), 0xFFE0A020u);
                              DrawImage(*k.g, k.translucent, 4, 4, 16, 16, 0xFFFFFFFFu, mode);
                              // The 16 x 16 texture is stretched four times with a translucent
                              // tint, so filtering and blending are compared together.
                              DrawImage(*k.g, k.translucent, 24, 4, 64, 64, 0xC0FFD080u, mode);
                              DrawImage(*k.g, k.opaque, 4, 44, 16, 16, 0x80FFFFFFu, mode);
                          }});
    scenes.push_back({"tint and alpha", false, [](Kit& k) {
                          Background(*k.g, 0xFF202020u);
                          // The tints range from opaque red down to 0x10 alpha, which leaves the
                          // texture barely visible.
                          const uint32_t tints[] = {0xFFFF0000u, 0x80FFFFFFu, 0x4000FF80u, 0xFF8080FFu, 0x10FFFFFFu};
                          for (int i = 0; i < 5; ++i)
                              DrawImage(*k.g, k.opaque, 2.0f + 18 * i, 8, 16, 16, tints[i]);
                          for (int i = 0; i < 5; ++i)
                              DrawImage(*k.g, k.translucent, 2.0f + 18 * i, 40, 16, 24, tints[i]);
                      }});
    scenes.push_back({"alpha-only texture", false, [](Kit& k) {
                          Background(*k.g, 0xFF103050u);
                          DrawImage(*k.g, k.alphaOnly, 4, 4, 16, 16, 0xFFFFC040u);
                          DrawImage(*k.g, k.alphaOnly, 28, 4, 60, 60, 0xA080FF80u);
                      }});
    scenes.push_back({"rotated and scaled sprites", true, [](Kit& k) {
                          Background(*k.g, 0xFF000000u);
                          // Scales come out as 0.8, 1.1, 1.4 and 1.7, and 3.14159 turns the last
                          // sprite about half a turn.
                          const float turns[] = {0.3f, 1.2f, -0.7f, 3.14159f};
                          for (int i = 0; i < 4; ++i) {
                              const RectangleF r(6.0f + 22 * i, 20, 16, 16);
                              PushTurn(*k.g, r, turns[i], 0.8f + 0.3f * i);
                              DrawImage(*k.g, i % 2 ? k.translucent : k.opaque, r.x, r.y, r.width, r.height);
                              k.g->PopMatrix();
                          }
                      }});
    scenes.push_back({"rotated clips", true, [](Kit& k) {
                          Background(*k.g, 0xFF302010u);
                          const RectangleF clip(20, 12, 56, 48);
                          // The matrix stays pushed only while the clip is pushed, so the clip is
                          // turned by 0.5 about its centre. The image and fill drawn after
                          // PopMatrix are not turned, only clipped.
                          PushTurn(*k.g, clip, 0.5f);
                          k.g->PushClip(Quad(clip));
                          k.g->PopMatrix();
                          DrawImage(*k.g, k.opaque, 8, 4, 80, 64);
                          Fill(*k.g, RectangleF(0, 30, 96, 10), 0x80FF00FFu);
                          k.g->PopClip();
                      }});
    scenes.push_back({"outlines and lines", false, [](Kit& k) {
                          Background(*k.g, 0xFF000000u);
                          Outline(*k.g, RectangleF(4, 4, 40, 30), 0xFFFFFFFFu);
                          // A one-pixel-wide outline, where the two backends are most likely to
                          // rasterise differently.
                          Outline(*k.g, RectangleF(50, 10, 1, 20), 0xFF00FF00u);
                          Outline(*k.g, RectangleF(10, 50, 70, 12), 0x80FF8000u);
                      }});
    scenes.push_back({"colour fills", false, [](Kit& k) {
                          Background(*k.g, 0xFF808080u);
                          Fill(*k.g, RectangleF(4, 4, 40, 30), 0xFFFF0000u);
                          Fill(*k.g, RectangleF(20, 20, 40, 30), 0x800000FFu);
                          Fill(*k.g, RectangleF(50, 40, 40, 28), 0x4000FF00u, 1);
                          // Fractional edges test how each backend rounds partly covered pixels.
                          Fill(*k.g, RectangleF(0.5f, 60.25f, 30.5f, 8.5f), 0xFFFFFF00u);
                      }});
    scenes.push_back({"strips and fans", true, [](Kit& k) {
                          Background(*k.g, 0xFF000020u);
                          // Five strip vertices make three triangles; the last vertex is half
                          // transparent.
                          Primitive(k, VertexBufferSlice::kStrip,
                                    {{{4, 4}, 0xFFFF0000u}, {{4, 30}, 0xFF00FF00u}, {{30, 4}, 0xFF0000FFu},
                                     {{40, 30}, 0xFFFFFFFFu}, {{60, 6}, 0x80FFFF00u}});
                          // The fan also has five vertices, giving three triangles around the
                          // first, white vertex at (60, 50).
                          Primitive(k, VertexBufferSlice::kFan,
                                    {{{60, 50}, 0xFFFFFFFFu}, {{40, 40}, 0xFFFF0000u}, {{80, 36}, 0xFF00FF00u},
                                     {{90, 64}, 0xFF0000FFu}, {{44, 68}, 0xC0FF00FFu}});
                      }});
    scenes.push_back({"render target drawn back", false, [](Kit& k) {
                          auto target = std::dynamic_pointer_cast<iRenderTarget>(k.target);
                          // The drawing goes to the target's own graphics, with its own Begin and
                          // End, before the screen scene is drawn.
                          auto g = target->CreateGraphics();
                          g->Begin();
                          // A fully transparent clear, so the target's alpha decides how it shows
                          // when drawn back.
                          Background(*g, 0x00000000u);
                          DrawImage(*g, k.translucent, 0, 0, 16, 16);
                          DrawImage(*g, k.opaque, 16, 4, 16, 16, 0x80FFFFFFu, 6);
                          Fill(*g, RectangleF(4, 18, 24, 4), 0xFF00FFFFu);
                          g->End();
                          // A frame over the whole 32 x 24 target lets its contents be drawn like
                          // any other image.
                          auto frame = std::make_shared<ImageFrame>(0, 0, 32, 24, 0.0f, 0.0f, k.target,
                                                                    k.target->GetTextureWidth(),
                                                                    k.target->GetTextureHeight());
                          Background(*k.g, 0xFF6060A0u);
                          DrawImage(*k.g, frame, 4, 4, 32, 24);
                          DrawImage(*k.g, frame, 40, 8, 48, 56, 0xC0FFFFFFu);
                      }});
    scenes.push_back({"padded frames", false, [](Kit& k) {
                          Background(*k.g, 0xFF000000u);
                          // Drawn once at its natural 12 x 12 size and twice stretched. Because
                          // the border repeats the frame's edge, filtering at the frame's rim
                          // samples the same colours.
                          DrawImage(*k.g, k.padded, 4, 4, 12, 12);
                          DrawImage(*k.g, k.padded, 20, 4, 36, 30);
                          DrawImage(*k.g, k.padded, 60, 20, 30, 48, 0x90FFFFFFu);
                      }});
    scenes.push_back({"room through the per-frame draw", true, [](Kit& k) {
                          SmartPtr<GameNode> root(new GameNode("root"));
                          auto image = [](const std::shared_ptr<ImageFrame>& f) {
                              return std::make_shared<Ov2::Image>(std::vector<std::shared_ptr<ImageFrame>>{f});
                          };
                          SmartPtr<Sprite> back(new Sprite(0, 0, image(k.opaque)));
                          // 16 * 6 = 96 and 16 * 4.5 = 72, so the background sprite covers the
                          // window exactly.
                          back->SetScaleX(6.0f);
                          back->SetScaleY(4.5f);
                          GameNode::AddChild(back.Get(), root.Get());
                          for (int i = 0; i < 6; ++i) {
                              // Sprites sit at x = 10, 24, ..., 80 and cycle y through 20, 27 and
                              // 34, alternating translucent and padded pictures.
                              SmartPtr<Sprite> s(new Sprite(10.0f + 14 * i, 20.0f + 7 * (i % 3),
                                                            image(i % 2 ? k.translucent : k.padded)));
                              s->SetRotation(0.25f * i);
                              s->SetColor(Color(1.0f, 0.8f, 0.6f + 0.08f * i, 0.9f));
                              GameNode::AddChild(s.Get(), root.Get());
                          }
                          // TaskRender draws the whole node tree itself, which is why the test
                          // does not wrap this scene in Begin and End.
                          TaskRender(k.renderer, root).Update(16);
                      }});
    return scenes;
}

// The parameter is an index into the list returned by Scenes().
class BackendComparison : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(BackendComparison, BothBackendsDrawTheSamePicture)
{
    Kit& gl = GLKit();
    Kit& device = DeviceKit();
    ASSERT_TRUE(gl.renderer && device.renderer) << SDL_GetError();
    // Scenes() is rebuilt on each call, so the scene is copied out of the temporary list.
    const Scene scene = Scenes()[static_cast<size_t>(GetParam())];
    std::vector<uint32_t> pictures[2];
    Kit* kits[2] = {&gl, &device};
    for (int i = 0; i < 2; ++i) {
        Kit& k = *kits[i];
        // Reset runs before each backend draws, so both start the scene the same way.
        k.g->Reset();
        // Matched by name because this scene runs its own per-frame draw.
        if (std::string(scene.name) == "room through the per-frame draw") {
            scene.draw(k);
        } else {
            ASSERT_TRUE(k.g->Begin());
            scene.draw(k);
            k.g->End();
        }
        pictures[i] = k.Read();
    }
    const test::PixelDifference diff =
        test::ComparePixels(pictures[0], pictures[1], kWidth, kHeight, 2, scene.rotatedEdges, 0x00FFFFFFu);
    if (!diff.same) {
        // On a mismatch both pictures are written under a temporary stem named by the scene's
        // index, and the first differing pixel is shown in hex.
        const std::string stem = test::TempPath("compare-" + std::to_string(GetParam()));
        test::WriteComparison(stem, pictures[0], pictures[1], kWidth, kHeight);
        ADD_FAILURE() << scene.name << ": " << diff.Describe() << "; OpenGL " << std::hex
                      << pictures[0][size_t(diff.y) * kWidth + diff.x] << ", device "
                      << pictures[1][size_t(diff.y) * kWidth + diff.x] << std::dec << "; pictures in " << stem
                      << "-*.png";
    }
}

// One test per scene. Characters that are not letters or digits become underscores and the index
// is appended, so mode 3 is named "blend_mode_3".
INSTANTIATE_TEST_SUITE_P(Scenes, BackendComparison, ::testing::Range(0, static_cast<int>(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Scenes()[static_cast<size_t>(info.param)].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name + "_" + std::to_string(info.param);
                         });

// The render target's own pixels (alpha included) agree as well.
TEST(BackendComparisonTarget, RenderTargetPixelsAgreeWithAlpha)
{
    Kit& gl = GLKit();
    Kit& device = DeviceKit();
    ASSERT_TRUE(gl.renderer && device.renderer);
    std::vector<uint32_t> pixels[2];
    Kit* kits[2] = {&gl, &device};
    for (int i = 0; i < 2; ++i) {
        Kit& k = *kits[i];
        // Only the target is drawn to here; the screen is left untouched.
        auto g = std::dynamic_pointer_cast<iRenderTarget>(k.target)->CreateGraphics();
        g->Begin();
        // The clear colour has 0x20 alpha, so the target's alpha channel is exercised by the clear
        // as well as by the draws.
        Background(*g, 0x20102030u);
        DrawImage(*g, k.translucent, 0, 0, 16, 16);
        DrawImage(*g, k.translucent, 16, 4, 16, 16, 0x80FFFFFFu, 6);
        DrawImage(*g, k.opaque, 4, 12, 12, 12, 0xFFFFFFFFu, 4);
        g->End();
        // The target is locked and read row by row, 32 * 24 = 768 pixels per backend.
        ASSERT_TRUE(k.target->Lock(true));
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[i].push_back(*k.target->PixelAddress(x, y));
        k.target->Unlock();
    }
    const test::PixelDifference diff = test::ComparePixels(pixels[0], pixels[1], 32, 24, 2, false);
    // gtest builds this message only when the expectation fails, so the comparison pictures are
    // written only then.
    EXPECT_TRUE(diff.same) << diff.Describe() << " " << std::hex << pixels[0][size_t(diff.y) * 32 + diff.x] << " "
                           << pixels[1][size_t(diff.y) * 32 + diff.x] << " in "
                           << test::WriteComparison(test::TempPath("compare-target"), pixels[0], pixels[1], 32, 24);
}
