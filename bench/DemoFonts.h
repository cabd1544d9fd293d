// The demo's two fonts on an OpenGL window, shared by the text benchmarks.
// Headless machines use SDL's offscreen driver.
#pragma once

#include "engine/gui/ResourceFont.h"
#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace Ov2 {
namespace bench {

struct DemoFonts {
    std::shared_ptr<OwnRenderWindow> window;
    std::shared_ptr<RendererOpenGL> renderer;
    std::shared_ptr<Font> title;
    std::shared_ptr<Font> text;
};

inline std::shared_ptr<Font> LoadDemoFont(const std::shared_ptr<RendererOpenGL>& renderer,
                                          ResourceManager& manager, const std::string& file)
{
    ResourceFont font(renderer);
    font.SetFile(file);
    font.SetStorageMode(0);
    font.Load(manager);
    return font.GetFont();
}

// A window of the given size with its renderer, and the demo's title and text
// fonts from the data folder beside this source; what fails stays empty.
inline DemoFonts OpenDemoFonts(const char* windowTitle, int width, int height)
{
    DemoFonts f;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    f.window = OwnRenderWindow::Create(windowTitle, width, height);
    if (!f.window)
        return f;
    f.renderer = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), f.window);
    f.renderer->SetVerticalSync(false);
    if (f.renderer->Init() != 0) {
        f.renderer.reset();
        return f;
    }
    const std::string source = __FILE__;
    const std::string data = source.substr(0, source.rfind('/')) + "/../data";
    char cwd[4096];
    const std::string previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (chdir(data.c_str()) == 0) {
        auto manager = ResourceManager::Create(nullptr, std::make_shared<ObjectFactory>());
        f.title = LoadDemoFont(f.renderer, *manager, "fonts/title.xml");
        f.text = LoadDemoFont(f.renderer, *manager, "fonts/text.xml");
        manager->StopThread();
        if (chdir(previous.c_str()) != 0) {
            f.title.reset();
            f.text.reset();
        }
    }
    return f;
}

} // namespace bench
} // namespace Ov2
