/*
 * Owns the particle kit library and the device it draws through, and wraps kit files and emitters
 * so that their own Destroy calls free them. Init must run before any load, since LoadFile,
 * LoadFromMemory and GetLastError give null or empty results without the kit library, and all
 * three hold one mutex. ParticleLibrary loads a file through the manager and creates its device
 * objects after a successful load. It releases them again on destruction while the manager still
 * exists.
 */
#include "engine/render/ParticleManager.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/ParticleDevice.h"
#include "engine/render/ParticleMemFile.h"

namespace Ov2 {

namespace {

// The engine's image decoder, giving the kit its pixel order.
bool DecodeParticleImage(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int& width, int& height)
{
    // The encoded bytes are copied into the loader's own vector.
    ImageLoader loader("particle image", std::vector<uint8_t>(data, data + size));
    if (!loader.Open() || !loader.Decode() || !loader.GetDimensions(width, height) || !loader.ReadPixels(pixels))
        return false;
    // The engine's order is turned into the kit's: 0xFF112233 becomes 0xFF332211.
    for (uint32_t& pixel : pixels)
        pixel = SwapRedBlue(pixel);
    return true;
}

} // namespace

ParticleManager::ParticleManager() = default;

ParticleManager::~ParticleManager()
{
    m_Device.reset();
    if (m_KitLibrary)
        m_KitLibrary->Shutdown();
}

bool ParticleManager::Init(const std::shared_ptr<Renderer>& renderer)
{
    m_KitLibrary = std::make_unique<ParticleKit::Library>(&DecodeParticleImage);
    // shared_from_this needs the manager to be owned by a shared pointer before Init is called.
    m_Device = std::make_shared<ParticleDevice>(std::static_pointer_cast<ParticleManager>(shared_from_this()),
                                                renderer);
    return m_KitLibrary->Init(m_Device.get());
}

std::shared_ptr<ParticleKit::IFile> ParticleManager::Adopt(ParticleKit::IFile* file)
{
    if (!file)
        return nullptr;
    // The deleter calls the kit's Destroy instead of delete, so the kit frees its own object.
    return std::shared_ptr<ParticleKit::IFile>(file, [](ParticleKit::IFile* f) { f->Destroy(); });
}

std::shared_ptr<ParticleKit::IFile> ParticleManager::LoadFile(const std::string& name)
{
    // The lock is held for the whole kit load, so loads from both threads run one at a time.
    std::lock_guard<std::mutex> hold(m_LoadMutex);
    return m_KitLibrary ? Adopt(m_KitLibrary->LoadFile(name)) : nullptr;
}

std::shared_ptr<ParticleKit::IFile> ParticleManager::LoadFromMemory(
    const std::shared_ptr<MemoryBuffer_t<unsigned char>>& buffer)
{
    std::lock_guard<std::mutex> hold(m_LoadMutex);
    if (!m_KitLibrary)
        return nullptr;
    // The adapter lives only for the length of the LoadFile call.
    ParticleMemFile io(buffer);
    return Adopt(m_KitLibrary->LoadFile(io));
}

std::string ParticleManager::GetLastError()
{
    std::lock_guard<std::mutex> hold(m_LoadMutex);
    return m_KitLibrary ? m_KitLibrary->GetLastError() : std::string();
}

ParticleLibrary::ParticleLibrary(const std::shared_ptr<ParticleManager>& manager) : m_Manager(manager) {}

ParticleLibrary::ParticleLibrary(const std::shared_ptr<ParticleManager>& manager,
                                 std::shared_ptr<ParticleKit::IFile> file)
    : m_Manager(manager), m_File(std::move(file))
{
}

ParticleLibrary::~ParticleLibrary()
{
    // Once the manager is gone its destructor has shut the kit library down, so the release is
    // skipped.
    if (m_File && !m_Manager.expired())
        m_File->ReleaseDeviceObjects();
}

int ParticleLibrary::Load(const std::string& fileName, int storageMode)
{
    // A library loads once; a second Load returns -1 without touching the loaded file.
    if (m_File)
        return -1;
    std::shared_ptr<ParticleManager> manager = m_Manager.lock();
    if (!manager)
        return -2;
    if (storageMode & kStorageUseDefault)
        storageMode = GetDefaultStorageMode();
    if (storageMode == 0) {
        // Data made on systems that ignore case names files loosely.
        m_File = manager->LoadFile(FindFileIgnoringCase(NormalizePath(fileName)));
    } else {
        auto buffer = std::make_shared<MemoryBuffer_t<unsigned char>>();
        // A failed read leaves m_File null, and Load returns -3.
        if (ReadFile(fileName, *buffer, storageMode))
            m_File = manager->LoadFromMemory(buffer);
    }
    if (!m_File)
        return -3;
    // The name is recorded only on success, and device objects are made once for each loaded file.
    m_FileName = fileName;
    m_File->CreateDeviceObjects();
    return 0;
}

int ParticleLibrary::GetEmitterCount() const
{
    return m_File ? m_File->GetEmitterCount() : 0;
}

std::string ParticleLibrary::GetEmitterName(int index) const
{
    const ParticleKit::IEmitterTemplate* tpl = m_File ? m_File->GetEmitterTemplate(index) : nullptr;
    return tpl ? tpl->GetName() : std::string();
}

bool ParticleLibrary::HasEmitter(const std::string& name) const
{
    return m_File && m_File->GetEmitterTemplate(name);
}

std::shared_ptr<ParticleKit::IEmitter> ParticleLibrary::CreateEmitter(const std::string& name) const
{
    ParticleKit::IEmitter* emitter = m_File ? m_File->CreateEmitter(name) : nullptr;
    if (!emitter)
        return nullptr;
    return std::shared_ptr<ParticleKit::IEmitter>(emitter, [](ParticleKit::IEmitter* e) { e->Destroy(); });
}

std::string ParticleLibrary::ToString() const
{
    // Appends text such as "\"a\" 3 emitters; " to the base string.
    return ToStringable::ToString() + "\"" + m_FileName + "\" " + std::to_string(GetEmitterCount()) + " emitters; ";
}

} // namespace Ov2
