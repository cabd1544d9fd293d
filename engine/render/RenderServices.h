#pragma once

#include <memory>

namespace Ov2 {

class ObjectFactory;
class Renderer;
class ResourceManager;

// Registers the shared factories "Image" (image resources bound to the
// renderer, held weakly) and "Mask".
void RegisterImageFactories(ObjectFactory& factory, const std::weak_ptr<Renderer>& renderer);

// Fills the scene services' image and mask look-ups from the resource
// manager (held weakly; a look-up after it is gone finds nothing) and the
// reader of a frame's alpha that hit masks use.
void InstallSceneImageServices(const std::weak_ptr<ResourceManager>& manager);

} // namespace Ov2
