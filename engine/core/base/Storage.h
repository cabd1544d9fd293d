#pragma once
// Storage modes and reading data files. A storage mode is made of flags:
//   1  use the default storage mode instead
//   2  the file is an entry of the data archive
//   4  the file is enciphered and its name ends in ".!"
// Data files name them "file" (0), "zip" (2), "encryptfile" (4) and
// "encryptzip" (6).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/base/MemoryBuffer.h"

namespace Ov2 {

class FileArchive;
class ProfileFolder;

enum StorageFlags : int {
    kStoragePlainFile = 0,  // a plain file on disk
    kStorageUseDefault = 1,
    kStorageArchive = 2,
    kStorageEnciphered = 4,
};

// The suffix of enciphered files.
extern const char* const kEncipheredSuffix;

// The process-wide default mode, 0 at start; set at start-up only.
int GetDefaultStorageMode();
void SetDefaultStorageMode(int mode);

// The mode of a name ("file", "zip", "encryptfile", "encryptzip"); false
// for any other text, leaving mode unchanged.
bool StorageModeFromName(const std::string& name, int& mode);

// The name a file is stored under: with ".!" when the mode (or the default
// mode, for flag 1) enciphers.
std::string GetStorageFileName(const std::string& name, int mode);

// The archive that archive modes read from; none at start.
void SetDataArchive(std::shared_ptr<FileArchive> archive);
std::shared_ptr<FileArchive> GetDataArchive();

// Reads a whole data file in the given storage mode: from the data archive
// or from disk (found without regard to case when it does not exist as
// written), deciphered for flag 4. False for a missing, unreadable or
// empty file; the buffer is then left as it was. Safe on any thread.
bool ReadFile(const std::string& path, MemoryBuffer_t<unsigned char>& buffer, int mode);

enum class FileRead { kRead, kFailed, kTooLarge };
// ReadFile of a file of at most maxBytes (a larger one is not read:
// kTooLarge) into the memory that memoryFor gives once the length is known;
// that memory holds the file when the result is kRead.
FileRead ReadFileWithin(const std::string& path, int mode, size_t maxBytes,
                        const std::function<unsigned char*(size_t length)>& memoryFor);
// The same for a file of the profile folder, named relative to it (its
// storage name is taken as the mode says; the archive flag means nothing
// there). A file read whole is noted for its mark
// (ProfileFolder::NoteReadWhole).
FileRead ReadFileWithin(const ProfileFolder& folder, const std::string& name, int mode, size_t maxBytes,
                        const std::function<unsigned char*(size_t length)>& memoryFor);

} // namespace Ov2
