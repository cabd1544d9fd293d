// One OpenGL renderer on a hidden 64 x 48 window, shared by the tests of
// this program, and one software-device renderer likewise.
#pragma once

#include "engine/render/ImageManager.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/RendererD3D.h"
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

// The same on the software device.
inline std::shared_ptr<RendererD3D> DeviceTestRenderer()
{
    static std::shared_ptr<OwnRenderWindow> window = OwnRenderWindow::Create("device test", 64, 48);
    static std::shared_ptr<RendererD3D> renderer = [] {
        if (!window)
            return std::shared_ptr<RendererD3D>();
        auto r = std::make_shared<RendererD3D>(std::make_shared<ImageManager>(nullptr), window, nullptr);
        r->SetVerticalSync(false);
        return r->Init() == 0 ? r : nullptr;
    }();
    return renderer;
}

} // namespace Ov2::Test
