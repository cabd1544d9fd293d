#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {

class Font;
class PropertyNode;
class Renderer;
class ResourceManager;

// The services that dialogs, widgets and labels reach. The application
// fills them in as it creates the services; tests fill in what they need.
// Every member may be empty: the widgets then do without.
struct GuiServices
{
    std::weak_ptr<Renderer> renderer;
    // Loads images made by code (link buttons) and is waited for by scene
    // transitions.
    std::weak_ptr<ResourceManager> resourceManager;
    // Font by resource name: "section:item", or an item searched in every section.
    std::function<std::shared_ptr<Font>(const std::string& name)> getFont;
    // Font by section and item name.
    std::function<std::shared_ptr<Font>(const std::string& section, const std::string& name)> getSectionFont;
    // An object description of the data (a blueprint, else a setup) by name.
    std::function<std::shared_ptr<PropertyNode>(const std::string& name)> getObjectDescription;
    // Width and height of the game area; false without a game window.
    std::function<bool(int& width, int& height)> getGameAreaSize;

    static GuiServices& Get();
};

} // namespace Ov2
