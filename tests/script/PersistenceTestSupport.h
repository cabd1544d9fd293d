#pragma once
// Helpers of the player and score tests: each test gets its own user data
// folder (through the application name) and restores the default storage
// mode it changes.

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UserData.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

#include <memory>
#include <string>

namespace test {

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
        store.SetPath(path);
        ASSERT_TRUE(store.Save());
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

} // namespace test
