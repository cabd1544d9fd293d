#pragma once

#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"

#include <functional>
#include <memory>

namespace Ov2 {

class ParticleLibrary;
class ParticleManager;

// The resource of a particle effect file ("Particle"). Its load runs on the
// loader thread or on the thread that looks it up first; the kit's atlas
// textures are made there, and uploaded on the main thread as images are.
class ResourceParticle : public ResourceObject {
public:
    // Gives the application's particle manager (none before "particlemanager").
    using ManagerSource = std::function<std::shared_ptr<ParticleManager>()>;

    explicit ResourceParticle(ManagerSource managerSource = nullptr);
    ~ResourceParticle() override;

    // A new library bound to the manager becomes the resource's library and
    // loads the file: a failed load sets error 0, a file that cannot be
    // opened error 3. The resource is marked loaded in every case.
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;

    const std::shared_ptr<ParticleLibrary>& GetLibrary() const { return m_Library; }

    class _Factory : public SharedFactory {
    public:
        explicit _Factory(ManagerSource managerSource) : m_ManagerSource(std::move(managerSource)) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        ManagerSource m_ManagerSource;
    };

private:
    ManagerSource m_ManagerSource;
    std::shared_ptr<ParticleLibrary> m_Library;
};

} // namespace Ov2
