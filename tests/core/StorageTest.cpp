/*
 * Tests the storage layer: mode names and storage file names, the in-place cipher, ReadFile on
 * plain and enciphered files on disk, and FileArchive reading ZIP files that minizip builds during
 * the test. Each test works in its own emptied temporary folder. The ArchiveTest fixture installs
 * a fresh archive as the global data archive in SetUp and clears it in TearDown, so later tests
 * see no archive. Tests that change the default storage mode or the cipher key set them back
 * before returning, because other tests expect mode 0 and the default key.
 */
#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <minizip/zip.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

using namespace Ov2;

namespace {

// Returns a temporary folder that exists and is empty, so files left by an earlier run cannot
// satisfy a read.
std::string MakeStorageFolder(const std::string& name)
{
    const std::string folder = test::TempPath("storage-" + name);
    DeleteFolderContents(folder);
    CreateDirectories(folder);
    return folder;
}

using test::WriteText;

// Copies the buffer's bytes into a string for comparison; an empty buffer gives an empty string.
std::string Text(const MemoryBuffer_t<unsigned char>& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Runs the text through CipherBuffer with the current key; CipherIsItsOwnInverse checks that a
// second pass restores the text, so this both enciphers and deciphers.
std::string Enciphered(std::string text)
{
    CipherBuffer(&text[0], text.size());
    return text;
}

// One ZIP member to write; stored selects method 0 and level 0 instead of deflate.
struct Entry {
    std::string name;
    std::string data;
    bool stored; // kept uncompressed
};

// Writes a ZIP file with minizip.
bool MakeZip(const std::string& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const Entry& entry : entries) {
        zip_fileinfo info = {};
        // Because of the short-circuit, no further entry is written after the first failure, but
        // the loop still ends normally and the archive is still closed.
        ok = ok &&
             zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 entry.stored ? 0 : Z_DEFLATED,
                                 entry.stored ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // The archive is closed even after a failed entry; the result is true only if every entry and
    // the close succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Large and repetitive, so the deflated copy in the archive differs from the raw bytes and the
// read has to inflate it.
const std::string kImage(5000, 'i');

// A data archive for the whole fixture, installed as the one ReadFile uses.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Naming the folder after the current test gives each test its own data.dat.
        folder = MakeStorageFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        zipPath = folder + "/data.dat";
        // The entries cover a deflated entry, a stored entry, an enciphered entry under the ".!"
        // name, and an empty entry.
        ASSERT_TRUE(MakeZip(zipPath, {{"Data/Img.png", kImage, false},
                                      {"scripts/config.lua", "return 1", true},
                                      {"save.xml.!", Enciphered("<save/>"), false},
                                      {"empty.txt", "", false}}));
        archive = std::make_shared<FileArchive>(zipPath, kStorageArchive);
        SetDataArchive(archive);
    }

    // Clears the global archive so tests that follow cannot read this fixture's entries.
    void TearDown() override { SetDataArchive(nullptr); }

    std::string folder;
    std::string zipPath;
    std::shared_ptr<FileArchive> archive;
};

} // namespace

TEST(Storage, ModesNamesAndStorageFileNames)
{
    int mode = 99;
    // Name lookup is case sensitive, and a rejected name leaves mode unchanged.
    EXPECT_FALSE(StorageModeFromName("ZIP", mode));
    EXPECT_EQ(mode, 99);
    const std::pair<const char*, int> names[] = {
        {"file", 0}, {"zip", 2}, {"encryptfile", 4}, {"encryptzip", 6}};
    for (const auto& name : names) {
        EXPECT_TRUE(StorageModeFromName(name.first, mode));
        EXPECT_EQ(mode, name.second);
    }

    // Modes 4 and 6 add the ".!" suffix and mode 2 does not, so the suffix follows the enciphered
    // bit.
    EXPECT_EQ(GetStorageFileName("a.xml", 4), "a.xml.!");
    EXPECT_EQ(GetStorageFileName("a.xml", 6), "a.xml.!");
    EXPECT_EQ(GetStorageFileName("a.xml", 2), "a.xml");
    EXPECT_EQ(GetDefaultStorageMode(), 0);
    // Mode 1 defers to the default mode: with default 0 there is no suffix, with default 4 there
    // is.
    EXPECT_EQ(GetStorageFileName("a.xml", 1), "a.xml");
    SetDefaultStorageMode(4);
    EXPECT_EQ(GetStorageFileName("a.xml", 1), "a.xml.!");
    SetDefaultStorageMode(0);
}

TEST(Storage, CipherIsItsOwnInverse)
{
    std::string plain;
    // The char cast wraps i * 7, so the 1000 bytes cover many different values.
    for (int i = 0; i < 1000; ++i)
        plain += static_cast<char>(i * 7);
    for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(1000)}) {
        std::string text = plain.substr(0, length);
        CipherBuffer(&text[0], text.size());
        // Lengths under 8 are only checked to round-trip, not to change.
        if (length >= 8) {
            EXPECT_NE(text, plain.substr(0, length));
        }
        CipherBuffer(&text[0], text.size());
        EXPECT_EQ(text, plain.substr(0, length)) << length;
    }

    // Files written before read as they were: the stream of the default key
    // is fixed, whole blocks and the rest alike.
    std::string known = plain.substr(0, 21);
    for (int i = 0; i < 21; ++i)
        known[i] = static_cast<char>(i * 37);
    CipherBuffer(&known[0], known.size());
    EXPECT_EQ(known, std::string("\x36\x49\x8c\xc2\x94\x50\xae\x39\x16\x64\x87\x9a\x74\x76\x85\xd5\x9d\x72\xe3"
                                 "\xce\xb5",
                                 21));

    // A part of a buffer enciphers as the start of the whole buffer.
    std::string whole = plain, part = plain.substr(0, 100);
    // Enciphering a prefix gives the prefix of the enciphered whole, so the key stream depends
    // only on position.
    CipherBuffer(&whole[0], whole.size());
    CipherBuffer(&part[0], part.size());
    EXPECT_EQ(whole.substr(0, 100), part);

    // Another key gives another cipher; the default key restores the first.
    const std::string withDefault = Enciphered(plain);
    SetCipherKey("another key");
    EXPECT_NE(Enciphered(plain), withDefault);
    // The key is global state; restoring the default matters to every later test that reads
    // enciphered data.
    SetCipherKey(GetDefaultCipherKey());
    EXPECT_EQ(Enciphered(plain), withDefault);
    EXPECT_FALSE(GetDefaultCipherKey().empty());
}

TEST(Storage, ReadsPlainAndEncipheredFiles)
{
    const std::string root = MakeStorageFolder("plain");
    CreateDirectories(root + "/Properties");
    WriteText(root + "/Properties/Cursors.xml", "<cursors/>");
    const std::string secret = Enciphered("<players/>");
    // Only the enciphered copy is written, under the ".!" name, so reading "players.xml" works
    // only through the enciphered flag.
    ASSERT_TRUE(ProfileFolder(root).WriteAtomic("players.xml.!", secret.data(), secret.size(), {}));
    WriteText(root + "/empty.xml", "");

    MemoryBuffer_t<unsigned char> buffer;
    // Backslashes and a different letter case still find Properties/Cursors.xml.
    ASSERT_TRUE(ReadFile(root + "\\properties\\cursors.xml", buffer, 0));
    EXPECT_EQ(Text(buffer), "<cursors/>");

    ASSERT_TRUE(ReadFile(root + "/players.xml", buffer, kStorageEnciphered));
    EXPECT_EQ(Text(buffer), "<players/>");
    SetDefaultStorageMode(kStorageEnciphered);
    // The "./" segment is accepted, and kStorageUseDefault takes the enciphered bit from the
    // default mode.
    ASSERT_TRUE(ReadFile(root + "/./players.xml", buffer, kStorageUseDefault));
    EXPECT_EQ(Text(buffer), "<players/>");
    SetDefaultStorageMode(0);

    // Failures leave the buffer as it was.
    EXPECT_FALSE(ReadFile(root + "/empty.xml", buffer, 0));
    EXPECT_FALSE(ReadFile(root + "/missing.xml", buffer, 0));
    // Without the enciphered flag the plain name is looked for, and no file has that name.
    EXPECT_FALSE(ReadFile(root + "/players.xml", buffer, 0));
    EXPECT_FALSE(ReadFile(root + "/Properties", buffer, 0));
    // After four failed reads the buffer still holds the last successful result.
    EXPECT_EQ(Text(buffer), "<players/>");

    // Archive modes never look at the disk.
    SetDataArchive(nullptr);
    // The file exists on disk, but with no data archive set the archive mode fails.
    EXPECT_FALSE(ReadFile(root + "/Properties/Cursors.xml", buffer, kStorageArchive));
}

TEST_F(ArchiveTest, ReadsEntriesWithoutRegardToCase)
{
    MemoryBuffer_t<unsigned char> buffer;
    // Lookup ignores case, so "data/img.png" finds "Data/Img.png" and returns it inflated.
    ASSERT_TRUE(ReadFile("data/img.png", buffer, kStorageArchive));
    EXPECT_EQ(Text(buffer), kImage);
    ASSERT_TRUE(ReadFile(".\\SCRIPTS\\Config.lua", buffer, kStorageArchive));
    EXPECT_EQ(Text(buffer), "return 1");
    // With both flags the ".!" entry is taken from the archive and deciphered.
    ASSERT_TRUE(ReadFile("save.xml", buffer, kStorageArchive | kStorageEnciphered));
    EXPECT_EQ(Text(buffer), "<save/>");

    EXPECT_FALSE(ReadFile("empty.txt", buffer, kStorageArchive));
    EXPECT_FALSE(ReadFile("missing.png", buffer, kStorageArchive));
    // Mode 0 reads the disk relative to the working folder, where this path does not exist.
    EXPECT_FALSE(ReadFile("data/img.png", buffer, 0)); // only in the archive
    EXPECT_EQ(Text(buffer), "<save/>");

    EXPECT_TRUE(archive->IsOpen());
    // ReadFile leaves no entry open after it returns.
    EXPECT_FALSE(archive->IsCurrentFileOpen());
    EXPECT_EQ(archive->GetArchivePath(), zipPath);
    EXPECT_EQ(archive->GetStorageMode(), kStorageArchive);
}

TEST_F(ArchiveTest, WalksEntriesAndReadsThemPieceByPiece)
{
    std::vector<std::string> names;
    // Walking returns entries in the order they were written, with their stored letter case.
    for (bool more = archive->GoToFirstFile(); more; more = archive->GoToNextFile())
        names.push_back(archive->GetCurrentFileName());
    EXPECT_EQ(names, (std::vector<std::string>{"Data/Img.png", "scripts/config.lua", "save.xml.!",
                                               "empty.txt"}));

    ASSERT_TRUE(archive->OpenFile("SCRIPTS/CONFIG.LUA"));
    EXPECT_EQ(archive->GetCurrentFileName(), "scripts/config.lua");
    const FileArchive::FileInfo info = archive->GetCurrentFileInfo();
    EXPECT_EQ(info.uncompressedSize, 8u);
    // Method 0 means the entry was stored; 8 is the length of "return 1".
    EXPECT_EQ(info.compressionMethod, 0u);
    EXPECT_EQ(info.crc, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("return 1"), 8)));
    EXPECT_TRUE(archive->IsCurrentFileOpen());
    std::string text;
    // ReadByte returns a value from 0 to 255 per byte and a negative value at the end of the
    // entry.
    for (int c = archive->ReadByte(); c >= 0; c = archive->ReadByte())
        text += static_cast<char>(c);
    EXPECT_EQ(text, "return 1");
    EXPECT_TRUE(archive->IsEndOfFile());
    EXPECT_TRUE(archive->CloseCurrentFile());
    // Once the entry is closed, ReadByte keeps returning -1.
    EXPECT_EQ(archive->ReadByte(), -1);

    archive->AddFile("extra.lua");
    // The file list held by AddFile is separate from the ZIP entries; it starts empty, so it now
    // holds only the added name.
    ASSERT_EQ(archive->GetFileList().Size(), 1);
    EXPECT_EQ(archive->GetFileList()[0], "extra.lua");
}

TEST_F(ArchiveTest, AFailedOpenIsTriedAgain)
{
    const std::string later = folder + "/later.dat";
    FileArchive pending(later, kStorageArchive);
    // The archive does not exist yet, so opening fails, but the failure is not kept.
    EXPECT_FALSE(pending.LocateFile("data/img.png"));
    EXPECT_FALSE(pending.IsOpen());
    ASSERT_EQ(rename(zipPath.c_str(), later.c_str()), 0);
    // Once the file is there, the next LocateFile opens it.
    EXPECT_TRUE(pending.LocateFile("data/img.png"));
    EXPECT_TRUE(pending.IsOpen());

    // Not a ZIP file at all.
    WriteText(folder + "/junk.dat", std::string(300, 'j'));
    // 300 bytes of filler contain no ZIP structure, so every open attempt fails.
    FileArchive junk(folder + "/junk.dat", kStorageArchive);
    EXPECT_FALSE(junk.LocateFile("x"));
    EXPECT_FALSE(junk.IsOpen());
}

TEST_F(ArchiveTest, NamesThatDifferOnlyInCaseFindTheFirst)
{
    const std::string path = folder + "/twins.dat";
    // The two names differ only in case.
    ASSERT_TRUE(MakeZip(path, {{"Twin.txt", "first", false}, {"twin.TXT", "second", false}}));
    FileArchive twins(path, kStorageArchive);
    // The case-insensitive lookup takes the first matching entry in archive order.
    ASSERT_TRUE(twins.OpenFile("TWIN.txt"));
    EXPECT_EQ(twins.GetCurrentFileName(), "Twin.txt");
    MemoryBuffer_t<unsigned char> buffer;
    ASSERT_TRUE(twins.ReadWhole(buffer));
    EXPECT_EQ(Text(buffer), "first");
}

TEST_F(ArchiveTest, DamagedEntryFailsTheRead)
{
    // A stored entry whose bytes were changed: every byte can be read, but
    // the checksum no longer matches.
    const std::string damaged = folder + "/damaged.dat";
    const std::string payload = "0123456789ABCDEF0123456789ABCDEF";
    ASSERT_TRUE(MakeZip(damaged, {{"a.txt", payload, true}}));
    std::string bytes;
    {
        std::ifstream in(damaged, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The entry is stored, so its bytes appear in the file exactly as written and can be found by
    // search.
    const size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    // Changing one byte keeps the length but breaks the CRC check.
    bytes[at + 5] = 'x';
    WriteText(damaged, bytes);

    SetDataArchive(std::make_shared<FileArchive>(damaged, kStorageArchive));
    MemoryBuffer_t<unsigned char> buffer;
    EXPECT_FALSE(ReadFile("a.txt", buffer, kStorageArchive));
    // The buffer was empty before the call and stays empty after the failure.
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_FALSE(GetDataArchive()->IsOpen()); // closed after the failure

    // Cut off in the middle of the entry.
    WriteText(damaged, bytes.substr(0, at + 10));
    EXPECT_FALSE(ReadFile("a.txt", buffer, kStorageArchive));
}

TEST_F(ArchiveTest, EntryThatClaimsMoreThanItHoldsFailsTheRead)
{
    const std::string lying = folder + "/lying.dat";
    ASSERT_TRUE(MakeZip(lying, {{"a.txt", "short", true}}));
    std::string bytes;
    {
        std::ifstream in(lying, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The uncompressed size in the local header and in the directory record.
    const auto claim = [&bytes](const std::string& signature, size_t offset) {
        // Each signature occurs once in this one-entry archive, so the first match is the right
        // header.
        const size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = static_cast<char>((0x7FFFFFF0u >> (8 * i)) & 0xFF);
    };
    // The uncompressed size is at offset 22 in the local file header and at offset 24 in the
    // central directory record.
    claim(std::string("PK\x03\x04", 4), 22);
    claim(std::string("PK\x01\x02", 4), 24);
    WriteText(lying, bytes);

    auto liar = std::make_shared<FileArchive>(lying, kStorageArchive);
    ASSERT_TRUE(liar->OpenFile("a.txt"));
    // The reported size is the forged value, not the 5 bytes the entry holds.
    EXPECT_EQ(liar->GetCurrentFileInfo().uncompressedSize, 0x7FFFFFF0u);
    SetDataArchive(liar);
    MemoryBuffer_t<unsigned char> buffer;
    // The read fails, and the buffer stays empty, even though the header claims close to 2 GiB.
    EXPECT_FALSE(ReadFile("a.txt", buffer, kStorageArchive));
    EXPECT_EQ(buffer.GetSize(), 0);
}

TEST_F(ArchiveTest, ThreadsShareTheArchive)
{
    std::vector<std::thread> threads;
    // Each thread counts failures in its own slot, so no counter is shared between threads.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i) {
                MemoryBuffer_t<unsigned char> buffer;
                // Threads alternate the two entries with different offsets, so deflated and stored
                // reads overlap on the shared archive.
                const bool image = (i + t) % 2 == 0;
                if (!ReadFile(image ? "data/img.png" : "scripts/config.lua", buffer, kStorageArchive) ||
                    Text(buffer) != (image ? kImage : "return 1"))
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Storage, ArchiveNamedDataDatIsPickedFromTheCurrentFolder)
{
    const std::string root = MakeStorageFolder("datadat");
    char cwd[4096];
    // The working folder is saved here and restored at the end, because chdir changes it for the
    // whole process.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    {
        // With an empty path the constructor looks for data.dat in the working folder; finding
        // none, the path stays empty and the mode stays 4.
        FileArchive none("", 4);
        EXPECT_EQ(none.GetArchivePath(), "");
        EXPECT_EQ(none.GetStorageMode(), 4);
        EXPECT_FALSE(none.LocateFile("a.txt"));
    }
    ASSERT_TRUE(MakeZip("Data.DAT", {{"a.txt", "a", false}}));
    FileArchive found("", 4);
    // The file was created as "Data.DAT" but is reported as "data.dat", and mode 4 gains the
    // archive bit (4 | 2 = 6).
    EXPECT_EQ(found.GetArchivePath(), "data.dat");
    EXPECT_EQ(found.GetStorageMode(), 6);
    EXPECT_TRUE(found.LocateFile("A.TXT"));
    ASSERT_EQ(chdir(cwd), 0);
}
