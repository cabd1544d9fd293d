#pragma once
// Read access to one ZIP file, the data archive. Entry names are found
// without regard to case. Every operation takes the archive's lock; a
// caller that needs several steps on one entry (locate, open, read, close)
// holds GetLock() around them, since the archive has one current entry and
// both the main thread and the resource loader read it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/core/base/Lock.h"
#include "engine/core/base/MemoryBuffer.h"
#include "engine/core/base/OvVector.h"

namespace Ov2 {

class FileArchive {
public:
    // Taken from the ZIP file's record of the current entry.
    struct FileInfo {
        uint32_t versionMadeBy = 0;
        uint32_t versionNeeded = 0;
        uint32_t flags = 0;
        uint32_t compressionMethod = 0;
        uint32_t dosDate = 0;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
        uint32_t internalAttributes = 0;
        uint32_t externalAttributes = 0;
    };

    // An empty file name picks "data.dat" in the current folder when it
    // exists, and then the storage mode gains the archive flag. The archive
    // is opened by the first lookup.
    FileArchive(const std::string& fileName, int storageMode);
    virtual ~FileArchive();

    FileArchive(const FileArchive&) = delete;
    FileArchive& operator=(const FileArchive&) = delete;

    void AddFile(const std::string& name);
    const OvVector<std::string>& GetFileList() const { return m_FileList; }

    // Closes the archive, then sets its path.
    void SetArchivePath(const std::string& path);
    std::string GetArchivePath() const;
    // The storage mode given to the constructor (with the archive flag when
    // "data.dat" was picked).
    int GetStorageMode() const { return m_StorageMode; }

    // True when the archive is open. A failed open is not remembered, so
    // the next lookup tries again.
    bool Open();
    void Close();

    bool GoToFirstFile();
    bool GoToNextFile();
    // Makes the entry of that (normalised) name the current one.
    bool LocateFile(const std::string& name);
    bool OpenFile(const std::string& name);
    // Opens the current entry for reading; a failure closes the archive.
    bool OpenCurrentFile();
    bool ReadCurrentFileInfo();
    // A failure (also a bad checksum after a whole read) closes the archive.
    bool CloseCurrentFile();
    FileInfo GetCurrentFileInfo() const;
    std::string GetCurrentFileName() const;

    // The next byte of the open entry, or -1.
    int ReadByte();
    // The library's result: bytes read, 0 at the end, below 0 on an error
    // (which closes the archive).
    int Read(void* buffer, uint32_t length);
    // Reads the whole open entry; true only when every byte was read. An
    // empty entry gives false.
    bool ReadWhole(MemoryBuffer_t<unsigned char>& buffer);
    bool IsEndOfFile();
    bool IsOpen() const;
    bool IsCurrentFileOpen() const;

    Mutex& GetLock() const { return *m_Lock; }

private:
    void BuildIndex();

    OvVector<std::string> m_FileList;
    void* m_Handle = nullptr;
    std::string m_Path;
    bool m_ArchiveOpen = false;
    bool m_EntryOpen = false;
    FileInfo m_Info;
    std::string m_EntryName;
    int m_StorageMode = 0;
    // Where each entry is, by its name in ASCII lower case (the first of
    // entries whose names differ only in case), so that a lookup does not
    // walk the whole archive. Built when the archive opens.
    std::unordered_map<std::string, std::pair<unsigned long, unsigned long>> m_Index;
    std::unique_ptr<Mutex> m_Lock;
};

} // namespace Ov2
