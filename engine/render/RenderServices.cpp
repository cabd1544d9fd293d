/*
 * Connects image and mask resources to the rest of the engine. Factories for both are registered
 * with the object factory, and the scene services get look-up callbacks that go through the
 * resource manager. Each callback holds the manager weakly and locks it on every call.
 */
#include "engine/render/RenderServices.h"

#include "engine/render/Mask.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

void RegisterImageFactories(ObjectFactory& factory, const std::weak_ptr<Renderer>& renderer)
{
    // The factory holds the renderer weakly.
    factory.RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(renderer));
    factory.RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
}

void InstallSceneImageServices(const std::weak_ptr<ResourceManager>& manager)
{
    SceneServices& services = SceneServices::Get();
    // Looks up by name alone. A missing manager, a missing resource or a resource of another type
    // gives null.
    services.getImage = [manager](const std::string& name) -> std::shared_ptr<Image> {
        auto resources = manager.lock();
        auto image = resources ? resources->GetResourceByNameAs<ResourceImage>(name) : nullptr;
        return image ? image->GetImage() : nullptr;
    };
    // Looks up by section and name, with the same null results.
    services.getSectionImage = [manager](const std::string& section,
                                         const std::string& name) -> std::shared_ptr<Image> {
        auto resources = manager.lock();
        auto image = resources ? resources->GetResourceAs<ResourceImage>(section, name) : nullptr;
        return image ? image->GetImage() : nullptr;
    };
    services.getMask = [manager](const std::string& section, const std::string& name) -> std::shared_ptr<MaskData> {
        auto resources = manager.lock();
        auto mask = resources ? resources->GetResourceAs<Mask>(section, name) : nullptr;
        return mask ? mask->GetMaskData() : nullptr;
    };
    // Needs no manager, so it captures nothing.
    services.readFrameAlpha = [](const ImageFrame& frame) { return ReadFrameAlpha(frame); };
}

} // namespace Ov2
