/*
 * Reads data files in a storage mode made of flags, either from a shared archive or from disk, and
 * deciphers the bytes afterwards when the enciphered flag is set. A process-wide default mode
 * stands in for any mode with the use-default flag through EffectiveMode, which each read path
 * applies. The archive pointer is set and fetched under a mutex, and readers work on their own
 * copy of it. ReadFile gathers bytes in a local buffer and hands them over only on success. The
 * ReadFileWithin variants read into caller memory through memoryFor and go through Deciphered,
 * which deciphers exactly the bytes that memoryFor gave out.
 */
#include "engine/core/base/Storage.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"

namespace Ov2 {

const char* const kEncipheredSuffix = ".!";

namespace {

// SetDefaultStorageMode strips flag 1 before storing, so EffectiveMode never returns a mode that
// asks for the default again.
std::atomic<int> gDefaultMode{0};

std::mutex gArchiveMutex;
std::shared_ptr<FileArchive> gArchive;

// Example: with the default at 6, mode 1 gives 6, and mode 5 also gives 6, because the whole
// default replaces the given flags.
int EffectiveMode(int mode)
{
    return (mode & kStorageUseDefault) ? gDefaultMode.load() : mode;
}

// The data of an archive entry of at most maxBytes.
FileRead ReadFromArchive(const std::string& name, MemoryBuffer_t<unsigned char>& buffer, size_t maxBytes)
{
    // The local shared pointer keeps the archive alive even if SetDataArchive replaces it during
    // the read.
    const std::shared_ptr<FileArchive> archive = GetDataArchive();
    if (!archive)
        return FileRead::kFailed;
    // The lock is held from locate through close because these steps all act on the archive's one
    // current entry.
    ScopedLock lock(archive->GetLock());
    if (!archive->LocateFile(name))
        return FileRead::kFailed;
    // The size is checked before the entry is opened, so an oversized entry is never inflated.
    if (archive->GetCurrentFileInfo().uncompressedSize > maxBytes)
        return FileRead::kTooLarge;
    if (!archive->OpenCurrentFile())
        return FileRead::kFailed;
    const bool read = archive->ReadWhole(buffer);
    // Closing checks the entry's checksum.
    return archive->CloseCurrentFile() && read ? FileRead::kRead : FileRead::kFailed;
}

// A whole regular file of at most maxBytes, open as a descriptor, read into
// the memory that memoryFor gives.
FileRead ReadFromDescriptor(int fd, size_t maxBytes, const std::function<unsigned char*(size_t length)>& memoryFor)
{
    if (fd < 0)
        return FileRead::kFailed;
    FileRead result = FileRead::kFailed;
    struct stat info;
    if (fstat(fd, &info) == 0) {
        // Example: with maxBytes 65536, a 70000-byte file gives kTooLarge unread. A size of 0, or
        // one past INT32_MAX, fits neither branch and stays kFailed, so an empty file never reads.
        if (info.st_size >= 1 && static_cast<uint64_t>(info.st_size) > maxBytes) {
            result = FileRead::kTooLarge;
        } else if (info.st_size >= 1 && info.st_size <= INT32_MAX) {
            const size_t length = static_cast<size_t>(info.st_size);
            unsigned char* data = memoryFor(length);
            size_t done = 0;
            // read may return fewer bytes than asked. The loop retries on EINTR and stops at end
            // of file or on an error, and a short total leaves the result kFailed.
            while (done < length) {
                const ssize_t got = read(fd, data + done, length - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<size_t>(got);
            }
            if (done == length)
                result = FileRead::kRead;
        }
    }
    return result;
}

// The same, for a file whose descriptor this closes.
FileRead ReadAndClose(int fd, size_t maxBytes, const std::function<unsigned char*(size_t length)>& memoryFor)
{
    const FileRead read = ReadFromDescriptor(fd, maxBytes, memoryFor);
    // The descriptor is closed only after the read. A negative one from a failed open is skipped.
    if (fd >= 0)
        close(fd);
    return read;
}

// Deciphers what read gave when the mode says so.
FileRead Deciphered(int mode, const std::function<unsigned char*(size_t length)>& memoryFor,
                    const std::function<FileRead(const std::function<unsigned char*(size_t length)>&)>& read)
{
    unsigned char* data = nullptr;
    size_t length = 0;
    // The wrapper records the pointer and length that memoryFor gave, so deciphering covers
    // exactly those bytes. When no memory was asked for, the result is not kRead and nothing is
    // deciphered.
    const FileRead result = read([&](size_t bytes) {
        length = bytes;
        return data = memoryFor(bytes);
    });
    if (result == FileRead::kRead && (mode & kStorageEnciphered))
        CipherBuffer(data, length);
    return result;
}

} // namespace

int GetDefaultStorageMode()
{
    return gDefaultMode;
}

void SetDefaultStorageMode(int mode)
{
    // Example: setting 7 stores 6.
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
    // The suffix follows the effective mode, so mode 1 gets ".!" only when the default mode
    // enciphers.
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
    // The name comes from the mode as given, since GetStorageFileName applies EffectiveMode
    // itself; only afterwards is mode replaced by its effective value.
    const std::string name = GetStorageFileName(NormalizePath(path), mode);
    mode = EffectiveMode(mode);
    MemoryBuffer_t<unsigned char> data;
    const auto memory = [&data](size_t length) { return data.Allocate(static_cast<int32_t>(length)); };
    const FileRead read =
        (mode & kStorageArchive) ? ReadFromArchive(name, data, SIZE_MAX)
                                 : ReadAndClose(OpenRegularFile(name), SIZE_MAX, memory);
    if (read != FileRead::kRead)
        return false;
    // Deciphering happens in the local buffer, so the caller's buffer stays as it was whenever the
    // read fails.
    if (mode & kStorageEnciphered)
        CipherBuffer(data.GetData(), static_cast<uint64_t>(data.GetSize()));
    buffer = std::move(data);
    return true;
}

FileRead ReadFileWithin(const std::string& path, int mode, size_t maxBytes,
                        const std::function<unsigned char*(size_t length)>& memoryFor)
{
    const std::string name = GetStorageFileName(NormalizePath(path), mode);
    mode = EffectiveMode(mode);
    return Deciphered(mode, memoryFor, [&](const std::function<unsigned char*(size_t length)>& memory) {
        if (!(mode & kStorageArchive))
            return ReadAndClose(OpenRegularFile(name), maxBytes, memory);
        // Entries are the game's own data: copied once more.
        MemoryBuffer_t<unsigned char> entry;
        const FileRead read = ReadFromArchive(name, entry, maxBytes);
        if (read == FileRead::kRead)
            std::memcpy(memory(static_cast<size_t>(entry.GetSize())), entry.GetData(),
                        static_cast<size_t>(entry.GetSize()));
        return read;
    });
}

FileRead ReadFileWithin(const ProfileFolder& folder, const std::string& name, int mode, size_t maxBytes,
                        const std::function<unsigned char*(size_t length)>& memoryFor)
{
    const std::string file = GetStorageFileName(name, mode);
    // The descriptor is opened outside the reader and stays open until after NoteReadWhole, which
    // receives it along with the bytes.
    const int fd = folder.OpenForReading(file);
    return Deciphered(EffectiveMode(mode), memoryFor, [&](const std::function<unsigned char*(size_t length)>& memory) {
        const unsigned char* stored = nullptr;
        size_t length = 0;
        // The pointer kept here lets NoteReadWhole see the bytes as stored, before Deciphered
        // deciphers them in place.
        const FileRead read = ReadFromDescriptor(fd, maxBytes, [&](size_t bytes) {
            length = bytes;
            unsigned char* data = memory(bytes);
            stored = data;
            return data;
        });
        // Before it is deciphered: the file read is the game's own until
        // marked, and a mark of it needs no second read.
        if (read == FileRead::kRead)
            folder.NoteReadWhole(file, fd, stored, length);
        if (fd >= 0)
            close(fd);
        return read;
    });
}

} // namespace Ov2
