// One picture of a 1024 x 768 clip taken the whole way the video player
// takes it: decoded, converted to 0xAARRGGBB, written into the texture and
// drawn (which uploads it) through the OpenGL renderer. The time column is
// the time per picture. The clips are written by the benchmark: textured
// pictures, MJPEG and MPEG-4. Headless machines use SDL's offscreen driver.
#include "engine/render/Graphics.h"
#include "engine/render/ImageManager.h"
#include "engine/render/LibavDecoder.h"
#include "engine/render/LibavVideo.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/scene/Image.h"
#include "tests/support/VideoClips.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Ov2;

namespace {

constexpr int kVideoWidth = 1024;
constexpr int kVideoHeight = 768;

// The window is kept next to the renderer so that it lives as long as the renderer does.
struct VideoScreen {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<RendererOpenGL> renderer;
};

VideoScreen& SharedVideoScreen()
{
    // Built once, on the first call, by an immediately invoked lambda. A failed window leaves both
    // members null, and a failed Init resets the renderer, so callers only need to test the
    // renderer.
    static VideoScreen screen = [] {
        VideoScreen s;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        s.window = OwnRenderWindow::Create("video bench", kVideoWidth, kVideoHeight);
        if (!s.window)
            return s;
        s.renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), s.window);
        s.renderer->SetVerticalSync(false);
        if (s.renderer->Init() != 0)
            s.renderer.reset();
        return s;
    }();
    return screen;
}

void BM_VideoPicture(benchmark::State& state)
{
    VideoScreen& screen = SharedVideoScreen();
    if (!screen.renderer) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    // Argument 0 writes an MJPEG clip, 1 an MPEG-4 clip.
    const bool mpeg4 = state.range(0) != 0;
    // The process id in the name keeps concurrent runs from writing the same file.
    const std::string path = "/tmp/ov-video-bench-" + std::to_string(getpid()) + (mpeg4 ? "-mpeg4" : "-mjpeg") + ".avi";
    test::VideoClip clip;
    clip.width = kVideoWidth;
    clip.height = kVideoHeight;
    clip.framesPerSecond = 30;
    clip.frames = 60;
    clip.textured = true;
    clip.mpeg4 = mpeg4;
    if (!test::WriteVideoClip(path, clip)) {
        state.SkipWithError("cannot write the clip");
        return;
    }
    LibavDecoder decoder;
    const bool opened = decoder.Open(path, false, 44100, 2);
    // The file is removed as soon as Open returns, whatever the result, so a skipped run leaves
    // nothing in /tmp.
    std::remove(path.c_str());
    if (!opened) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    std::shared_ptr<Image> image = screen.renderer->CreateImage("video", kVideoWidth, kVideoHeight);
    std::shared_ptr<ImageData> data = image->GetFirstFrame()->GetImageData();
    data->SetHasAlpha(false);
    std::shared_ptr<Graphics> context = screen.renderer->GetScreenGraphics();
    std::vector<LibavDecoder::Picture> pictures;
    std::vector<int16_t> sound;
    for (auto _ : state) {
        pictures.clear();
        // Decodes until at least one picture is available. When a step returns false without
        // pictures, the decoder seeks back to 0, so the 60-frame clip repeats for as long as the
        // benchmark runs.
        while (pictures.empty()) {
            if (!decoder.DecodeStep(pictures, sound) && pictures.empty())
                decoder.Seek(0);
        }
        // Only the first picture is written. Its pixel buffer goes back to the decoder through
        // Recycle, and any other pictures from the step are dropped by the next clear.
        LibavVideo::WritePicture(*data, pictures.front(), kVideoWidth, kVideoHeight);
        decoder.Recycle(std::move(pictures.front().pixels));
        // One textured draw of the whole screen: the frame is set as the image and the clip covers
        // the full 1024 × 768.
        context->Begin();
        context->Reset();
        context->SetImageFrame(image->GetFirstFrame());
        context->SetClipRect(RectangleF(0.0f, 0.0f, float(kVideoWidth), float(kVideoHeight)));
        context->Draw();
        context->End();
        // Waits for the upload and the draw.
        benchmark::DoNotOptimize(screen.renderer->ReadScreenPixels(kVideoWidth / 2, kVideoHeight / 2, 1, 1));
    }
    // The screen graphics is shared through SharedVideoScreen, so the state set in the loop is
    // reset before returning.
    context->Reset();
}
BENCHMARK(BM_VideoPicture)->ArgName("mpeg4")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
