#pragma once
// Sound tests run on the recording stand-in with sound switched on, in the
// test process's temporary folder; log lines are collected.
#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/SoundLibrary.h"
#include "support/RecordingSoundLibrary.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test {

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        m_OldFolder = getcwd(cwd, sizeof cwd) ? cwd : ".";
        // A folder of its own for each test.
        static int count = 0;
        const std::string folder = TempPath("sound-" + std::to_string(++count));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        m_PreviousSink = Ov2::Platform::SetLogSink([this](const std::string& entry) { log += entry; });
        library = RecordingSoundLibrary::Install();
        Ov2::SetSoundEnabled(true);
    }

    void TearDown() override
    {
        RecordingSoundLibrary::Uninstall();
        Ov2::SceneServices::Get() = Ov2::SceneServices();
        Ov2::Platform::SetLogSink(m_PreviousSink);
        if (chdir(m_OldFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_OldFolder;
    }

    // A file the stand-in reads as a sound.
    static void WriteSoundFile(const std::string& name) { WriteText(name, "RIFF sound data"); }

    std::shared_ptr<RecordingSoundLibrary> library;
    std::string log;

private:
    std::string m_OldFolder;
    Ov2::Platform::LogSink m_PreviousSink;
};

} // namespace test
