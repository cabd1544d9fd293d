#pragma once
// Helpers of the player and score tests: each test gets its own user data
// folder (through the application name) and restores the default storage
// mode it changes; player files written as another program would, and the
// memory reading them takes.

#include "engine/core/base/Cipher.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UserData.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>

namespace test {

// Saves the store as the file at that path (without the storage suffix),
// where the process may write over any file.
inline bool SaveAt(const Ov2::PropertyStore& store, const std::string& path)
{
    std::string name;
    const Ov2::ProfileFolder folder = Ov2::ProfileFolder::OfFileAt(path, name);
    return store.Save(folder, name, {});
}

class PersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Ov2::SetUserDataApplicationName(std::string(info->test_suite_name()) + "-" + info->name());
        m_DefaultMode = Ov2::GetDefaultStorageMode();
        factory = std::make_shared<Ov2::ObjectFactory>();
    }

    void TearDown() override { Ov2::SetDefaultStorageMode(m_DefaultMode); }

    static std::string UserData() { return Ov2::GetUserDataFolder(); }

    static bool Exists(const std::string& path)
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }

    // Reads an enciphered property file as the system wrote it.
    static std::shared_ptr<Ov2::PropertyStore> ReadStored(const std::string& path)
    {
        auto store = std::make_shared<Ov2::PropertyStore>();
        store->SetStorageMode(Ov2::kStorageEnciphered);
        if (!store->LoadFile(path, Ov2::kStorageEnciphered))
            return nullptr;
        return store;
    }

    // Writes a tree enciphered, as the system would.
    static void WriteStored(Ov2::PropertyStore& store, const std::string& path)
    {
        store.SetStorageMode(Ov2::kStorageEnciphered);
        ASSERT_TRUE(SaveAt(store, path));
    }

    template <class Save>
    static void SaveWithTinyFileLimit(Save& save)
    {
        struct rlimit limit;
        limit.rlim_cur = 16;
        limit.rlim_max = 16;
        setrlimit(RLIMIT_FSIZE, &limit);
        save();
        _exit(0);
    }

    // Runs a save in a child process that is killed while it writes (the
    // file size limit stops it), as a crash between writing and renaming.
    template <class Save>
    static void CrashWhileSaving(Save save)
    {
        EXPECT_EXIT(SaveWithTinyFileLimit(save), ::testing::KilledBySignal(SIGXFSZ), "");
    }

    std::shared_ptr<Ov2::ObjectFactory> factory;

private:
    int m_DefaultMode = 0;
};

// Memory is bounded in the plain build only: the sanitizer's allocator
// keeps up to 256 MB of freed blocks aside (its quarantine) and adds a
// shadow and guard zones to each, so the resident peak there measures how
// much was freed before, not what the work holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

inline long ResidentHighWaterKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// How far the process's resident memory rose, in MiB, above where it stood
// when the work began (the kernel's high-water mark, reset first).
inline long PeakMiBOfWork(const std::function<void()>& work)
{
    // Memory the allocator keeps after earlier work would be used again
    // without showing: it is given back first.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long memoryBefore = ResidentHighWaterKiB();
    work();
    return (ResidentHighWaterKiB() - memoryBefore) / 1024;
}

// The log line of a player file (named without ".!") that is not the text
// the game writes in its place, from that line and column.
inline std::string RewrittenLine(const std::string& what, const std::string& file, size_t line, size_t column)
{
    return "The " + what + " '" + file + Ov2::kEncipheredSuffix + "' is not as the game writes it from line " +
           std::to_string(line) + ", column " + std::to_string(column) +
           " on; the file is kept whole at its next write.\n";
}

// The text with the first "from" in it replaced by "to"; a failure where
// there is none.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

inline bool IsRewrittenLine(const std::string& line)
{
    return line.rfind("The ", 0) == 0 && line.find("' is not as the game writes it from line ") != std::string::npos;
}

// RewrittenLine of the place where the text first differs from the text
// the game writes (both of one byte a character).
inline std::string RewrittenLineOf(const std::string& what, const std::string& file, const std::string& written,
                                   const std::string& text)
{
    const size_t at =
        static_cast<size_t>(std::mismatch(text.begin(), text.end(), written.begin(), written.end()).first - text.begin());
    const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    return RewrittenLine(what, file, line, at - lineStart + 1);
}

// The text of an enciphered player file (named without ".!"), deciphered.
inline std::string ReadDeciphered(const std::string& path)
{
    std::ifstream in(Ov2::GetStorageFileName(path, Ov2::kStorageEnciphered), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty())
        Ov2::CipherBuffer(&text[0], text.size());
    return text;
}

// Writes bytes as an enciphered player file of that name (without ".!").
inline void WriteEnciphered(const std::string& path, std::string bytes)
{
    if (!bytes.empty())
        Ov2::CipherBuffer(&bytes[0], bytes.size());
    std::ofstream(Ov2::GetStorageFileName(path, Ov2::kStorageEnciphered), std::ios::binary) << bytes;
}

} // namespace test
