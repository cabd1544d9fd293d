// The demo runs on the software device when its manifest does not ask for
// OpenGL, and the room looks the same on both backends.
#include "AppTestSupport.h"

#include "engine/core/base/StringUtils.h"
#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/GameTree.h"
#include "tests/support/PixelCompare.h"

#include <filesystem>
#include <set>

using namespace apptest;

namespace {

constexpr int kRoomWidth = 1024;
constexpr int kRoomHeight = 768;

// The demo data in the test's folder, its manifest with or without the
// OpenGL key.
void CopyDemo(const std::string& base, bool openGL)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(OV_TEST_SOURCE_DIR) / ".." / "data";
    fs::copy(data, base, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const std::string manifest = base + "/properties/application.xml";
    std::string xml = test::ReadText(manifest);
    ASSERT_NE(xml.find(" win_opengl=\"true\""), std::string::npos);
    if (!openGL)
        Ov2::ReplaceAll(xml, " win_opengl=\"true\"", "");
    test::WriteText(manifest, xml);
}

} // namespace

TEST_F(AppFixture, TheDemoRoomLooksTheSameOnBothBackends)
{
    std::vector<uint32_t> pictures[2];
    std::string backends[2];
    for (int run = 0; run < 2; ++run) {
        const bool openGL = run == 0;
        CopyDemo(base, openGL);
        auto app = MakeDemoApplication(base);
        AttachDemoRoom(*app);
        auto capture = [&] {
            // Every moving thing at one fixed place, the effects (which follow
            // the frame times) hidden, then one frame drawn.
            app->GetLuaState()->DoString(
                "local tree = gameTree "
                "tree:child('flame'):setFrame(0) tree:child('glow'):setAlpha(0.5) "
                "local f = tree:child('firefly') f:setX(300) f:setY(200) f:setFrame(0) "
                "for _, name in ipairs({'mist', 'embers', 'smoke', 'sparkle'}) do "
                "  local effect = tree:child(name) if effect then effect:setVisible(false) end end");
            TaskRender(app->GetRenderer(), app->GetGameTree()).Update(0);
            if (auto* gl = dynamic_cast<RendererOpenGL*>(app->GetRenderer().get())) {
                backends[run] = "OpenGL";
                pictures[run] = gl->ReadScreenPixels(0, 0, kRoomWidth, kRoomHeight);
            } else if (auto* device = dynamic_cast<RendererD3D*>(app->GetRenderer().get())) {
                backends[run] = "device";
                pictures[run] = device->ReadScreenPixels(0, 0, kRoomWidth, kRoomHeight);
            }
        };
        app->steps = {[] {}, [] {}, capture};
        const int status = app->Run();
        for (const auto& box : boxes)
            if (openGL && box.second == "Graphics initialization failed")
                GTEST_SKIP() << "no OpenGL here: " << box.first;
        ASSERT_EQ(status, Application::kExitNormal) << (boxes.empty() ? "" : boxes[0].first);
    }
    EXPECT_EQ(backends[0], "OpenGL");
    ASSERT_EQ(backends[1], "device") << "a manifest without win_opengl runs on the software device";
    // The room was there: pictures, not an empty screen.
    EXPECT_GT(std::set<uint32_t>(pictures[1].begin(), pictures[1].end()).size(), 500u);
    const test::PixelDifference diff =
        test::ComparePixels(pictures[0], pictures[1], kRoomWidth, kRoomHeight, 2, false, 0x00FFFFFFu);
    EXPECT_TRUE(diff.same) << diff.Describe() << "; pictures in "
                           << test::WriteComparison(test::TempPath("demo-room"), pictures[0], pictures[1], kRoomWidth,
                                                    kRoomHeight)
                           << "-*.png";
}
