/*
 * Reads the "renderer" manifest settings, builds the renderer they select (RendererOpenGL when
 * "win_opengl" is true, RendererD3D otherwise), applies the padding, wide-screen and
 * vertex-capacity flags and starts it, and formats the text shown when start-up fails.
 */
#include "engine/render/RendererSetup.h"

#include "engine/render/RendererD3D.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/script/Property.h"

namespace Ov2 {

const char* const kGraphicsInitFailedCaption = "Graphics initialization failed";

RendererSettings RendererSettings::FromNode(const PropertyNode& node)
{
    RendererSettings settings;
    settings.openGL = node.GetBool("win_opengl");
    // A missing "alwayspad" counts as true, so only an explicit false turns padding off.
    settings.alwaysPad = !node.HasChild("alwayspad") || node.GetBool("alwayspad");
    if (auto vertices = node.GetValue("vertices")) {
        settings.hasVertexCapacity = true;
        settings.vertexCapacity = vertices->GetInt();
    }
    return settings;
}

std::shared_ptr<Renderer> CreateRenderer(const RendererSettings& settings,
                                         const std::shared_ptr<ImageManager>& imageManager,
                                         const std::weak_ptr<GameWindow>& gameWindow,
                                         const std::shared_ptr<MessageSender>& sender, bool wideScreenContent,
                                         int& code)
{
    std::shared_ptr<Renderer> renderer;
    if (settings.openGL)
        renderer = std::make_shared<RendererOpenGL>(imageManager, gameWindow);
    else
        renderer = std::make_shared<RendererD3D>(imageManager, gameWindow, sender);
    // The flags are applied before Init runs.
    renderer->SetAlwaysPad(settings.alwaysPad);
    renderer->SetWideScreenContent(wideScreenContent);
    if (settings.hasVertexCapacity)
        renderer->SetVertexCapacity(settings.vertexCapacity);
    // The renderer is returned even when Init fails, so the caller must check code.
    code = renderer->Init();
    return renderer;
}

std::string RendererStartupErrorText(int code)
{
    // A code of 1 gives the error text for 1 followed by " [1].".
    return std::string(Renderer::GetErrorText(code)) + " [" + std::to_string(code) + "].";
}

} // namespace Ov2
