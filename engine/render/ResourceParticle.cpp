/*
 * Loads a particle effect file into a particle library bound to the application's particle
 * manager, and builds the resource from Lua tables or property nodes through its factory. Load
 * makes a new library on every call, checks that the file can be opened before loading it, records
 * a not-found or unspecified error, and marks the resource loaded whatever the outcome. Unload
 * drops the library before the base unload, and the manager's particle lookup hands out the
 * library of a found resource.
 */
#include "engine/render/ResourceParticle.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/render/ParticleManager.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

namespace {

// Whether the file can be read in its storage mode. An archive entry shows
// only when it is read, so archive modes count as openable here.
bool CanOpen(const std::string& file, int mode)
{
    // The default mode replaces the whole value, so the archive bit tested next is the default
    // mode's own.
    if (mode & kStorageUseDefault)
        mode = GetDefaultStorageMode();
    if (mode & kStorageArchive)
        return true;
    // An empty name never counts as openable outside an archive; otherwise the path is normalized
    // and mapped to its storage file name before the existence check.
    return !file.empty() && FileExists(GetStorageFileName(NormalizePath(file), mode));
}

} // namespace

ResourceParticle::ResourceParticle(ManagerSource managerSource) : m_ManagerSource(std::move(managerSource)) {}

ResourceParticle::~ResourceParticle() = default;

void ResourceParticle::Load(ResourceManager&)
{
    // With an empty source the library gets a null manager; the library is made before the check,
    // so after a not-found or failed load GetLibrary still returns it.
    m_Library = std::make_shared<ParticleLibrary>(m_ManagerSource ? m_ManagerSource() : nullptr);
    if (!CanOpen(GetFile(), GetStorageMode()))
        SetError(kResourceErrorFileNotFound);
    else if (m_Library->Load(GetFile(), GetStorageMode()) < 0)
        SetError(kResourceErrorUnspecified);
    // Callers must read the error code, since the loaded mark is set on failure too.
    MarkLoaded();
}

std::shared_ptr<ResourceObject> ResourceParticle::GetShared()
{
    // shared_from_this needs the object to be owned by a shared_ptr, which the factories below
    // give through make_shared.
    return std::static_pointer_cast<ResourceParticle>(shared_from_this());
}

void ResourceParticle::Unload()
{
    m_Library.reset();
    ResourceObject::Unload();
}

std::shared_ptr<BaseObject> ResourceParticle::_Factory::CreateFromLua(const LuaVar& table)
{
    auto resource = std::make_shared<ResourceParticle>(m_ManagerSource);
    resource->SetupFromLua(table);
    return resource;
}

std::shared_ptr<BaseObject> ResourceParticle::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto resource = std::make_shared<ResourceParticle>(m_ManagerSource);
    // A property that is not a PropertyNode reaches SetupFromProperties as a null node.
    resource->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
    return resource;
}

// Declared with the resource manager; defined here, beside the class it returns.
std::shared_ptr<ParticleLibrary> ResourceManager::GetParticleLibrary(const std::string& section,
                                                                     const std::string& item)
{
    std::shared_ptr<ResourceParticle> resource = GetResourceAs<ResourceParticle>(section, item);
    // Null when no resource of this type matches, and also before its first Load, when its library
    // is still empty.
    return resource ? resource->GetLibrary() : nullptr;
}

} // namespace Ov2
