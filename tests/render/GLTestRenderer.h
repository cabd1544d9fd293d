// One OpenGL renderer on a hidden 64 x 48 window, shared by the tests of
// this program.
#pragma once

#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererOpenGL.h"

#include <memory>

namespace Ov2::Test {

inline std::shared_ptr<RendererOpenGL> GLTestRenderer()
{
    static std::shared_ptr<OwnRenderWindow> window = OwnRenderWindow::Create("render test", 64, 48);
    static std::shared_ptr<RendererOpenGL> renderer = [] {
        if (!window)
            return std::shared_ptr<RendererOpenGL>();
        auto r = std::make_shared<RendererOpenGL>(std::make_shared<ImageManager>(nullptr), window);
        return r->Init() == 0 ? r : nullptr;
    }();
    return renderer;
}

} // namespace Ov2::Test
