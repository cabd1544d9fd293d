#include "engine/core/base/Storage.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <sys/types.h>

#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"

namespace Ov2 {

const char* const kEncipheredSuffix = ".!";

namespace {

std::atomic<int> gDefaultMode{0};

std::mutex gArchiveMutex;
std::shared_ptr<FileArchive> gArchive;

int EffectiveMode(int mode)
{
    return (mode & kStorageUseDefault) ? gDefaultMode.load() : mode;
}

bool ReadFromArchive(const std::string& name, MemoryBuffer_t<unsigned char>& buffer)
{
    const std::shared_ptr<FileArchive> archive = GetDataArchive();
    if (!archive)
        return false;
    ScopedLock lock(archive->GetLock());
    if (!archive->LocateFile(name) || !archive->OpenCurrentFile())
        return false;
    const bool read = archive->ReadWhole(buffer);
    // Closing checks the entry's checksum.
    return archive->CloseCurrentFile() && read;
}

bool ReadFromDisk(const std::string& name, MemoryBuffer_t<unsigned char>& buffer)
{
    FILE* file = OpenFile(name, "rb");
    if (!file)
        return false;
    bool ok = false;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t size = ftello(file);
        if (size >= 1 && size <= INT32_MAX && fseeko(file, 0, SEEK_SET) == 0) {
            const int32_t length = static_cast<int32_t>(size);
            ok = std::fread(buffer.Allocate(length), 1, length, file) == static_cast<size_t>(length);
        }
    }
    std::fclose(file);
    return ok;
}

} // namespace

int GetDefaultStorageMode()
{
    return gDefaultMode;
}

void SetDefaultStorageMode(int mode)
{
    gDefaultMode = mode & ~kStorageUseDefault;
}

bool StorageModeFromName(const std::string& name, int& mode)
{
    static const struct {
        const char* name;
        int mode;
    } kModes[] = {{"file", 0},
                  {"zip", kStorageArchive},
                  {"encryptfile", kStorageEnciphered},
                  {"encryptzip", kStorageArchive | kStorageEnciphered}};
    for (const auto& entry : kModes) {
        if (name == entry.name) {
            mode = entry.mode;
            return true;
        }
    }
    return false;
}

std::string GetStorageFileName(const std::string& name, int mode)
{
    return (EffectiveMode(mode) & kStorageEnciphered) ? name + kEncipheredSuffix : name;
}

void SetDataArchive(std::shared_ptr<FileArchive> archive)
{
    std::lock_guard<std::mutex> lock(gArchiveMutex);
    gArchive = std::move(archive);
}

std::shared_ptr<FileArchive> GetDataArchive()
{
    std::lock_guard<std::mutex> lock(gArchiveMutex);
    return gArchive;
}

bool ReadFile(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, int mode)
{
    const std::string name = GetStorageFileName(NormalizePath(path), mode);
    mode = EffectiveMode(mode);
    MemoryBuffer_t<unsigned char> data;
    const bool read = (mode & kStorageArchive) ? ReadFromArchive(name, data)
                                               : ReadFromDisk(name, data);
    if (!read)
        return false;
    if (mode & kStorageEnciphered)
        CipherBuffer(data.GetData(), static_cast<uint64_t>(data.GetSize()));
    buffer = std::move(data);
    return true;
}

} // namespace Ov2
