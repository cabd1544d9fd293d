#pragma once

#include "engine/render/Renderer.h"

#include <memory>
#include <string>

namespace Ov2 {

class GameWindow;
class ImageManager;
class MessageSender;
class PropertyNode;

// The settings of the manifest command "renderer".
struct RendererSettings {
    bool openGL = false;           // "win_opengl"
    bool alwaysPad = true;         // "alwayspad"
    bool hasVertexCapacity = false; // "vertices" present
    int vertexCapacity = Renderer::kDefaultVertexCapacity;

    static RendererSettings FromNode(const PropertyNode& node);
};

// Caption of the message box that a failed start shows.
extern const char* const kGraphicsInitFailedCaption;

// Makes the renderer the settings choose ("win_opengl" true: OpenGL,
// otherwise the software device), sets its flags and starts it. code
// receives the start-up code (0: started).
std::shared_ptr<Renderer> CreateRenderer(const RendererSettings& settings,
                                         const std::shared_ptr<ImageManager>& imageManager,
                                         const std::weak_ptr<GameWindow>& gameWindow,
                                         const std::shared_ptr<MessageSender>& sender, bool wideScreenContent,
                                         int& code);

// The text of the start-up error box: the error text, " [", the code, "].".
std::string RendererStartupErrorText(int code);

} // namespace Ov2
