// The resource manager's typed lookups of the resource classes of this
// library; declared with the manager in engine/script/ResourceManager.h.
#include "engine/render/Mask.h"
#include "engine/render/ResourceImage.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

std::shared_ptr<Image> ResourceManager::GetImage(const std::string& name)
{
    const auto resource = GetResourceByNameAs<ResourceImage>(name);
    return resource ? resource->GetImage() : nullptr;
}

std::shared_ptr<Image> ResourceManager::GetSectionImage(const std::string& section, const std::string& item)
{
    const auto resource = GetResourceAs<ResourceImage>(section, item);
    return resource ? resource->GetImage() : nullptr;
}

std::shared_ptr<Mask> ResourceManager::GetMask(const std::string& section, const std::string& item)
{
    return GetResourceAs<Mask>(section, item);
}

} // namespace Ov2
