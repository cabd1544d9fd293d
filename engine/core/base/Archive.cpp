/*
 * Reads entries of a zip archive through minizip, or names a plain-file storage mode, under one
 * mutex per archive. The archive opens lazily on the first lookup, and on opening every entry's
 * lower-cased name is indexed to its directory position, so LocateFile jumps straight to an entry.
 * Only one entry is current: LocateFile or GoToFirstFile/GoToNextFile select it and fill its info,
 * OpenCurrentFile opens it, and Read or ReadWhole consume it. Any minizip failure while opening,
 * reading or closing an entry closes the whole archive, and the next lookup reopens it and
 * rebuilds the index. Methods call each other while holding the lock, so the same thread takes it
 * again.
 */
#include "engine/core/base/Archive.h"

#include <climits>
#include <minizip/unzip.h>
#include <new>
#include <vector>

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"

namespace Ov2 {
namespace {

// The handle is kept as void* and cast back here for each minizip call.
unzFile Zip(void* handle)
{
    return static_cast<unzFile>(handle);
}

// Entry names compare as minizip does without regard to case: ASCII only.
std::string IndexKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace

FileArchive::FileArchive(const std::string& fileName, int storageMode)
    : m_StorageMode(storageMode), m_Lock(Mutex::Create("FileArchive"))
{
    std::string name = fileName;
    // An empty name with data.dat present selects that file and forces the archive mode bit on.
    if (name.empty() && FileExists("data.dat")) {
        name = "data.dat";
        m_StorageMode |= kStorageArchive;
    }
    SetArchivePath(name);
}

FileArchive::~FileArchive()
{
    Close();
}

void FileArchive::AddFile(const std::string& name)
{
    ScopedLock lock(*m_Lock);
    m_FileList.PushBack(name);
}

void FileArchive::SetArchivePath(const std::string& path)
{
    ScopedLock lock(*m_Lock);
    // Changing the path drops any open archive; the new one opens on the next lookup.
    Close();
    m_Path = path;
}

std::string FileArchive::GetArchivePath() const
{
    ScopedLock lock(*m_Lock);
    return m_Path;
}

bool FileArchive::Open()
{
    ScopedLock lock(*m_Lock);
    if (!m_ArchiveOpen) {
        // The path is matched on disk without regard to case before opening.
        m_Handle = unzOpen(FindFileIgnoringCase(m_Path).c_str());
        m_ArchiveOpen = m_Handle != nullptr;
        if (m_ArchiveOpen)
            BuildIndex();
    }
    return m_ArchiveOpen;
}

// Walks every entry once. Entries whose info or position cannot be read are left out of the index,
// so LocateFile cannot find them.
void FileArchive::BuildIndex()
{
    m_Index.clear();
    for (int status = unzGoToFirstFile(Zip(m_Handle)); status == UNZ_OK;
         status = unzGoToNextFile(Zip(m_Handle))) {
        unz_file_pos position;
        if (!ReadCurrentFileInfo() || unzGetFilePos(Zip(m_Handle), &position) != UNZ_OK)
            continue;
        m_Index.emplace(IndexKey(m_EntryName),
                        std::make_pair(position.pos_in_zip_directory, position.num_of_file));
    }
    // The walk leaves the cursor past the last entry, so the info and name from the last entry
    // read are cleared.
    m_Info = FileInfo();
    m_EntryName.clear();
}

void FileArchive::Close()
{
    ScopedLock lock(*m_Lock);
    if (!m_ArchiveOpen)
        return;
    if (m_EntryOpen)
        unzCloseCurrentFile(Zip(m_Handle));
    unzClose(Zip(m_Handle));
    m_Index.clear();
    m_Handle = nullptr;
    m_ArchiveOpen = false;
    m_EntryOpen = false;
}

bool FileArchive::GoToFirstFile()
{
    ScopedLock lock(*m_Lock);
    if (!Open())
        return false;
    CloseCurrentFile();
    // m_ArchiveOpen is tested again because a failing CloseCurrentFile closes the archive.
    return m_ArchiveOpen && unzGoToFirstFile(Zip(m_Handle)) == UNZ_OK && ReadCurrentFileInfo();
}

bool FileArchive::GoToNextFile()
{
    ScopedLock lock(*m_Lock);
    if (!m_ArchiveOpen)
        return false;
    CloseCurrentFile();
    return m_ArchiveOpen && unzGoToNextFile(Zip(m_Handle)) == UNZ_OK && ReadCurrentFileInfo();
}

bool FileArchive::LocateFile(const std::string& name)
{
    ScopedLock lock(*m_Lock);
    // The name is normalized, then lower-cased for the lookup; for example, "Img.PNG" looks up the
    // key "img.png".
    const std::string entry = NormalizePath(name);
    if (!Open())
        return false;
    CloseCurrentFile();
    if (!m_ArchiveOpen)
        return false;
    const auto found = m_Index.find(IndexKey(entry));
    if (found == m_Index.end())
        return false;
    unz_file_pos position;
    position.pos_in_zip_directory = found->second.first;
    position.num_of_file = found->second.second;
    // Restores the recorded directory position instead of scanning the archive, then reloads that
    // entry's info.
    return unzGoToFilePos(Zip(m_Handle), &position) == UNZ_OK && ReadCurrentFileInfo();
}

bool FileArchive::OpenFile(const std::string& name)
{
    ScopedLock lock(*m_Lock);
    return LocateFile(name) && OpenCurrentFile();
}

bool FileArchive::OpenCurrentFile()
{
    ScopedLock lock(*m_Lock);
    // Any entry still open is closed first; if that close fails, the archive is already closed and
    // nothing opens.
    if (!m_ArchiveOpen || !CloseCurrentFile())
        return false;
    if (unzOpenCurrentFile(Zip(m_Handle)) != UNZ_OK) {
        Close();
        return false;
    }
    m_EntryOpen = true;
    return true;
}

bool FileArchive::ReadCurrentFileInfo()
{
    ScopedLock lock(*m_Lock);
    if (!m_ArchiveOpen)
        return false;
    unz_file_info info;
    if (unzGetCurrentFileInfo(Zip(m_Handle), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The first call only learns the name's length; the second fills a buffer one byte longer,
    // which is assigned with the exact length.
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo(Zip(m_Handle), &info, name.data(), static_cast<uLong>(name.size()),
                              nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    m_Info.versionMadeBy = static_cast<uint32_t>(info.version);
    m_Info.versionNeeded = static_cast<uint32_t>(info.version_needed);
    m_Info.flags = static_cast<uint32_t>(info.flag);
    m_Info.compressionMethod = static_cast<uint32_t>(info.compression_method);
    m_Info.dosDate = static_cast<uint32_t>(info.dosDate);
    m_Info.crc = static_cast<uint32_t>(info.crc);
    m_Info.compressedSize = static_cast<uint32_t>(info.compressed_size);
    m_Info.uncompressedSize = static_cast<uint32_t>(info.uncompressed_size);
    m_Info.internalAttributes = static_cast<uint32_t>(info.internal_fa);
    m_Info.externalAttributes = static_cast<uint32_t>(info.external_fa);
    m_EntryName.assign(name.data(), info.size_filename);
    return true;
}

bool FileArchive::CloseCurrentFile()
{
    ScopedLock lock(*m_Lock);
    if (!m_EntryOpen)
        return true;
    // The flag is cleared before the close, so a failing close never leaves the entry marked open.
    m_EntryOpen = false;
    if (unzCloseCurrentFile(Zip(m_Handle)) != UNZ_OK) {
        Close();
        return false;
    }
    return true;
}

FileArchive::FileInfo FileArchive::GetCurrentFileInfo() const
{
    ScopedLock lock(*m_Lock);
    return m_Info;
}

std::string FileArchive::GetCurrentFileName() const
{
    ScopedLock lock(*m_Lock);
    return m_EntryName;
}

int FileArchive::ReadByte()
{
    unsigned char byte = 0;
    // Gives the byte as 0 to 255, and -1 at the end of the entry or on error.
    return Read(&byte, 1) == 1 ? byte : -1;
}

int FileArchive::Read(void* buffer, uint32_t length)
{
    ScopedLock lock(*m_Lock);
    // Without an open entry this returns minizip's negative parameter error, and the archive stays
    // open.
    if (!m_EntryOpen)
        return UNZ_PARAMERROR;
    const int result = unzReadCurrentFile(Zip(m_Handle), buffer, length);
    // 0 means the end of the entry. A negative result closes the archive, so the caller must
    // locate the entry again.
    if (result < 0)
        Close();
    return result;
}

bool FileArchive::ReadWhole(MemoryBuffer_t<unsigned char>& buffer)
{
    ScopedLock lock(*m_Lock);
    // The size recorded when the entry was located. Zero is refused, so an empty entry gives
    // false, and sizes above INT32_MAX are refused because Allocate takes an int32_t.
    const uint32_t size = m_Info.uncompressedSize;
    if (!m_EntryOpen || size == 0 || size > INT32_MAX)
        return false;
    // The size comes from the archive's own record, which may be damaged.
    unsigned char* data = nullptr;
    try {
        data = buffer.Allocate(static_cast<int32_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t done = 0;
    // minizip may return fewer bytes than asked, so reading repeats. For example, a 10000-byte
    // entry may come as 8192 and then 1808; a 0 before the total means the entry is shorter than
    // its record.
    while (done < size) {
        const int result = Read(data + done, size - done);
        if (result <= 0)
            return false;
        done += static_cast<uint32_t>(result);
    }
    return true;
}

bool FileArchive::IsEndOfFile()
{
    ScopedLock lock(*m_Lock);
    // True only when an entry is open and minizip reports its end.
    return m_EntryOpen && unzeof(Zip(m_Handle)) == 1;
}

bool FileArchive::IsOpen() const
{
    ScopedLock lock(*m_Lock);
    return m_ArchiveOpen;
}

bool FileArchive::IsCurrentFileOpen() const
{
    ScopedLock lock(*m_Lock);
    return m_EntryOpen;
}

} // namespace Ov2
