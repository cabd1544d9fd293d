#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/MemoryBuffer.h"
#include "engine/core/base/ToStringable.h"
#include "engine/platform/particles/ParticleKit.h"

#include <memory>
#include <mutex>
#include <string>

namespace Ov2 {

class ParticleDevice;
class Renderer;

// Owns the particle kit's library and the device it draws through; made by
// the manifest command "particlemanager".
class ParticleManager : public BaseObject {
public:
    ParticleManager();
    // The device goes first, then the kit library is shut down.
    ~ParticleManager() override;

    // Makes the kit library (with the engine's image decoder) and a device
    // bound to this manager and the renderer; the kit's answer to Init.
    bool Init(const std::shared_ptr<Renderer>& renderer);
    // The kit opens and reads the file itself; null on failure.
    std::shared_ptr<ParticleKit::IFile> LoadFile(const std::string& name);
    std::shared_ptr<ParticleKit::IFile> LoadFromMemory(const std::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer);

    const std::shared_ptr<ParticleDevice>& GetDevice() const { return m_Device; }
    // The reason of the last failed load.
    std::string GetLastError();

private:
    std::shared_ptr<ParticleKit::IFile> Adopt(ParticleKit::IFile* file);

    std::shared_ptr<ParticleDevice> m_Device;
    std::unique_ptr<ParticleKit::Library> m_KitLibrary;
    // Loads run on the loader thread and on the main thread.
    std::mutex m_LoadMutex;
};

// One loaded effect file.
class ParticleLibrary : public BaseObject, public ToStringable {
public:
    explicit ParticleLibrary(const std::shared_ptr<ParticleManager>& manager);
    // A library over a kit file loaded elsewhere.
    ParticleLibrary(const std::shared_ptr<ParticleManager>& manager, std::shared_ptr<ParticleKit::IFile> file);
    // Releases the file's device objects while the manager lives.
    ~ParticleLibrary() override;

    // 0 when loaded; -1 when a file is loaded already, -2 without a manager,
    // -3 when the kit gave no file. Storage mode flag 1 takes the default
    // mode; mode 0 lets the kit open the file, other modes read it here.
    int Load(const std::string& fileName, int storageMode);
    int GetEmitterCount() const;
    // Empty without a file or for an index out of range.
    std::string GetEmitterName(int index) const;
    bool HasEmitter(const std::string& name) const;
    // A new emitter instance from time 0; null without a file or emitter of that name.
    std::shared_ptr<ParticleKit::IEmitter> CreateEmitter(const std::string& name) const;

    std::weak_ptr<ParticleManager> GetManager() const { return m_Manager; }
    bool IsLoaded() const { return m_File != nullptr; }
    std::string ToString() const override;

private:
    std::weak_ptr<ParticleManager> m_Manager;
    std::shared_ptr<ParticleKit::IFile> m_File;
    std::string m_FileName;
};

} // namespace Ov2
