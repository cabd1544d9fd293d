#include "engine/core/base/Settings.h"

#include "engine/core/base/FileUtils.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"
#include "tests/support/FileOpens.h"
#include "tests/support/RefusedCalls.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Ov2;

namespace {

const char kKey[] = "Software\\Vellumark\\Games\\Test Game";

void WriteWhole(const std::string& path, const std::string& text)
{
    CreateDirectories(GetParentFolder(path));
    test::WriteText(path, text);
}

// The names of the entries of a folder, in order.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A user without the powers of root: "nobody" when the tests run as root.
uid_t UnprivilegedUser()
{
    return geteuid() == 0 ? 65534 : geteuid();
}

// Runs the body in a child process as UnprivilegedUser, which may pass
// through the folders above folder (up to the test's temporary root); the
// body's result (0 when every check held, else the number of the first
// that failed), or -1 when the child could not run it.
int RunUnprivileged(const std::string& folder, const std::function<int()>& body)
{
    const char* root = std::getenv("OV_TEST_TMP");
    for (std::string above = GetParentFolder(folder);
         root && above.size() >= std::strlen(root) && above.compare(0, std::strlen(root), root) == 0;
         above = GetParentFolder(above))
        chmod(above.c_str(), 0711);
    const pid_t child = fork();
    if (child == 0) {
        const uid_t user = UnprivilegedUser();
        const bool dropped =
            geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0);
        _exit(dropped ? body() : 100);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

struct SettingsFixture : ::testing::Test {
    std::string machine;

    void SetUp() override
    {
        machine = test::TempPath(std::string("machine-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_CONFIG_DIRS", (machine + ":/etc/xdg").c_str(), 1);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_DIRS"); }
};

} // namespace

TEST(SettingValue, TypedTexts)
{
    EXPECT_EQ(FormatSettingValue(SettingValue::Boolean(true)), "boolean:true");
    EXPECT_EQ(FormatSettingValue(SettingValue::Boolean(false)), "boolean:false");
    EXPECT_EQ(FormatSettingValue(SettingValue::Number(0.5)), "number:0.500000");
    EXPECT_EQ(FormatSettingValue(SettingValue::Number(-12.25)), "number:-12.250000");
    EXPECT_EQ(FormatSettingValue(SettingValue::String("a=b:c")), "string:a=b:c");

    struct Case {
        const char* typed;
        bool known;
        SettingValue::eType type;
        bool boolean;
        double number;
        const char* text;
    };
    const Case cases[] = {
        {"boolean:false", true, SettingValue::kBoolean, false, 0, ""},
        {"boolean:true", true, SettingValue::kBoolean, true, 0, ""},
        {"boolean:yes", true, SettingValue::kBoolean, true, 0, ""},
        {"boolean:False", true, SettingValue::kBoolean, true, 0, ""},
        {"boolean:", true, SettingValue::kBoolean, true, 0, ""},
        {"number:0.500000", true, SettingValue::kNumber, false, 0.5, ""},
        {"number: +3.25xyz", true, SettingValue::kNumber, false, 3.25, ""},
        {"number:", true, SettingValue::kNumber, false, 0.0, ""},
        {"number:abc", true, SettingValue::kNumber, false, 0.0, ""},
        {"string:", true, SettingValue::kString, false, 0, ""},
        {"string:x:y", true, SettingValue::kString, false, 0, "x:y"},
        {"integer:5", false, SettingValue::kString, false, 0, ""},
        {"no colon", false, SettingValue::kString, false, 0, ""},
    };
    for (const Case& c : cases) {
        SettingValue v;
        ASSERT_EQ(ParseSettingValue(c.typed, v), c.known) << c.typed;
        if (!c.known)
            continue;
        EXPECT_EQ(v.type, c.type) << c.typed;
        if (c.type == SettingValue::kBoolean) {
            EXPECT_EQ(v.boolean, c.boolean) << c.typed;
        } else if (c.type == SettingValue::kNumber) {
            EXPECT_DOUBLE_EQ(v.number, c.number) << c.typed;
        } else {
            EXPECT_EQ(v.text, c.text) << c.typed;
        }
    }
}

TEST_F(CommaLocale, SettingNumbersIgnoreTheLocale)
{
    EXPECT_EQ(FormatSettingValue(SettingValue::Number(0.75)), "number:0.750000");
    SettingValue v;
    ASSERT_TRUE(ParseSettingValue("number:0.750000", v));
    EXPECT_DOUBLE_EQ(v.number, 0.75);
}

TEST_F(SettingsFixture, ValuesLiveInOneFilePerKeyAndWritesMerge)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    EXPECT_EQ(path, std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/Test Game/settings.cfg");
    EXPECT_TRUE(ReadSettingsValues(kSettingsUser, kKey).empty());

    const std::string awkward = "line one\nline two = \\ end\r" + std::string(5000, 'x');
    ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:true"}, {"odd=name", "string:" + awkward}}));
    ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}, {"volume", "number:0.500000"}}));
    const SettingsValues values = ReadSettingsValues(kSettingsUser, kKey);
    EXPECT_EQ(values, (SettingsValues{{"fullscreen", "boolean:false"},
                                      {"odd=name", "string:" + awkward},
                                      {"volume", "number:0.500000"}}));
    // Written in one step: no temporary file is left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GetParentFolder(path))) {
        EXPECT_EQ(entry.path().filename(), "settings.cfg");
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

// A file of the most bytes is read whole, each name once at its first
// place with its last value; a larger one is refused unread, reads as one
// without values, and a copy of it is kept, whole, at the next write.
TEST_F(SettingsFixture, AFileIsReadUpToItsBoundAndKeptPastIt)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    std::string lines;
    int names = 0;
    while (true) {
        const std::string line = "n" + std::to_string(names) + "=boolean:true\n";
        if (lines.size() + line.size() + 13 > kSettingsFileMaxBytes)
            break;
        lines += line;
        ++names;
    }
    lines += "n0=number:2\n";
    lines.resize(kSettingsFileMaxBytes, '#');
    WriteWhole(path, lines);
    std::vector<std::string> logged;
    const Platform::LogSink previous =
        Platform::SetLogSink([&logged](const std::string& entry) { logged.push_back(entry); });
    const SettingsValues values = ReadSettingsValues(kSettingsUser, kKey);
    ASSERT_EQ(values.size(), static_cast<size_t>(names));
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>("n0", "number:2")));
    EXPECT_EQ(values.back().first, "n" + std::to_string(names - 1));
    EXPECT_TRUE(logged.empty());

    WriteWhole(path, lines + "\n");
    EXPECT_TRUE(ReadUserSettingsValues(kKey, {}).empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Refused the settings file '" + path + "': it holds more than " +
                             std::to_string(kSettingsFileMaxBytes) + " bytes.\n");
    ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:true"}}));
    Platform::SetLogSink(previous);
    EXPECT_EQ(test::ReadText(path), "fullscreen=boolean:true\n");
    EXPECT_EQ(test::ReadText(path + ".unreadable-1"), lines + "\n");
}

// A value read within the bound is written back escaped ("=" and a
// carriage return take two bytes each): the values the game writes are
// always kept, the file's others only while the file stays within what the
// next read takes, so the next start reads the game's settings, not the
// defaults; a copy of a file not written back as it was is kept.
TEST_F(SettingsFixture, AFileReadWithinItsBoundIsWrittenBackIntoOneThatReads)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const auto previous = Platform::SetLogSink([](const std::string&) {});
    const struct {
        const char* what;
        std::string value;
        bool kept;
    } cases[] = {
        {"\"=\" near the bound", std::string(kSettingsFileMaxBytes - 64, '=') + "x", false},
        {"carriage returns near the bound", std::string(kSettingsFileMaxBytes - 64, '\r') + "x", false},
        {"\"=\" in half the bound", std::string(kSettingsFileMaxBytes / 2 - 64, '=') + "x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        const std::string text = "fullscreen=boolean:true\nodd=" + c.value + "\n";
        WriteWhole(path, text);
        ASSERT_EQ(ReadUserSettingsValues(kKey, {}).size(), 2u);
        ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}));
        const SettingsValues values = ReadSettingsValues(kSettingsUser, kKey);
        SettingsValues expected{{"fullscreen", "boolean:false"}};
        if (c.kept)
            expected.emplace_back("odd", c.value);
        // Compared whole, printed short.
        EXPECT_TRUE(values == expected) << values.size() << " values read back";
        // A value left out, or written with escapes it was read without, is
        // not lost: the file that held it is kept.
        EXPECT_EQ(Entries(GetParentFolder(path)).size(), 2u);
        EXPECT_TRUE(test::ReadText(path + ".unreadable-1") == text);
    }
    Platform::SetLogSink(previous);
}

// A settings file that is not a regular file is read as one without values
// (one log line), never followed or opened; the next write replaces that
// entry with the settings file and leaves what a link led to as it was.
TEST_F(SettingsFixture, ASettingsFileThatIsNotARegularFileIsReplacedNotFollowed)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const std::string outside = test::TempPath("outside-settings.cfg");
    const std::string text = "fullscreen=boolean:false\nmine=string:the user's own file\n";
    const struct {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a link to a file of the user", [&] { return symlink(outside.c_str(), path.c_str()); }},
        {"a relative link", [&] { return symlink("../../../../outside-settings.cfg", path.c_str()); }},
        {"a link to a device", [&] { return symlink("/dev/zero", path.c_str()); }},
        {"a FIFO", [&] { return mkfifo(path.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        CreateDirectories(GetParentFolder(path));
        test::WriteText(outside, text);
        ASSERT_EQ(c.make(), 0);
        test::FileOpens opens(outside);
        ASSERT_TRUE(opens.Watching());
        std::vector<std::string> logged;
        const Platform::LogSink previous =
            Platform::SetLogSink([&logged](const std::string& entry) { logged.push_back(entry); });
        EXPECT_TRUE(ReadSettingsValues(kSettingsUser, kKey).empty());
        EXPECT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:true"}}));
        Platform::SetLogSink(previous);
        EXPECT_EQ(logged, std::vector<std::string>(2, "Passed over the settings file '" + path +
                                                          "': it is not a regular file.\n"))
            << "once for each read";
        EXPECT_EQ(opens.Count(), 0);
        EXPECT_EQ(test::ReadText(outside), text);
        EXPECT_EQ(test::ReadText(path), "fullscreen=boolean:true\n");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    }
}

// Right after its read, a file is judged by what a write gives in its
// place: where that differs, the file is marked, with one line naming the
// first difference, and a copy of its bytes is kept at the first write;
// the file then written is the writer's own, so the next write keeps
// nothing more. The writer here keeps every value as it is.
TEST_F(SettingsFixture, AFileNotAsAWriteGivesItIsKeptBeforeItsFirstWrite)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const struct {
        const char* what;
        std::string text;
        const char* difference; // none: the writer's own
        std::string written;
    } cases[] = {
        {"the writer's own, with its escapes", "a\\=b=string:x\\r\\n\n\\#name=string:#\nfullscreen=boolean:true\n",
         nullptr, "a\\=b=string:x\\r\\n\n\\#name=string:#\nfullscreen=boolean:false\n"},
        {"no value", "", nullptr, "fullscreen=boolean:false\n"},
        {"line ends of two bytes", "a=string:x\r\nfullscreen=boolean:true\r\n", "line 1, column 11",
         "a=string:x\nfullscreen=boolean:false\n"},
        {"a carriage return within a line", "a=string:x\ry\n", "line 1, column 11",
         "a=string:x\\ry\nfullscreen=boolean:false\n"},
        {"a comment", "a=string:x\n# my volume\nsoundvolume=number:0.3\n", "line 2, column 1",
         "a=string:x\nsoundvolume=number:0.3\nfullscreen=boolean:false\n"},
        {"an empty line", "a=string:x\n\nfullscreen=boolean:true\n", "line 2, column 1",
         "a=string:x\nfullscreen=boolean:false\n"},
        {"a line without \"=\"", "soundvolume=number:0.3\nloud\n", "line 2, column 1",
         "soundvolume=number:0.3\nfullscreen=boolean:false\n"},
        {"a name given twice", "soundvolume=number:0.3\nsoundvolume=number:0.4\n", "line 1, column 22",
         "soundvolume=number:0.4\nfullscreen=boolean:false\n"},
        {"escapes a write does not give", "a=string:y\\#x\n", "line 1, column 11",
         "a=string:y#x\nfullscreen=boolean:false\n"},
        {"an \"=\" a write escapes", "b=string:c=d\n", "line 1, column 11",
         "b=string:c\\=d\nfullscreen=boolean:false\n"},
        {"a last line without its line end", "a\\=b=string:x\nfullscreen=boolean:true", "line 2, column 24",
         "a\\=b=string:x\nfullscreen=boolean:false\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        WriteWhole(path, c.text);
        std::vector<std::string> judged;
        std::vector<std::string> keptLines;
        const auto previous = Platform::SetLogSink([&judged, &keptLines](const std::string& entry) {
            if (entry.rfind("The settings file", 0) == 0)
                judged.push_back(entry);
            if (entry.rfind("Kept ", 0) == 0)
                keptLines.push_back(entry);
        });
        ReadUserSettingsValues(kKey, {});
        for (int write = 0; write < 2; ++write)
            ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}));
        Platform::SetLogSink(previous);
        EXPECT_EQ(test::ReadText(path), c.written);
        EXPECT_EQ(IsOwnSettingsFile(c.text, {}), !c.difference);
        if (c.difference) {
            EXPECT_EQ(judged, std::vector<std::string>{"The settings file '" + path +
                                                       "' is not as the game writes it from " +
                                                       c.difference + " on; the file is kept whole at its next write.\n"});
            EXPECT_EQ(keptLines, std::vector<std::string>{"Kept the settings file '" + path +
                                                          "', which is not as the game writes it, as '" + path +
                                                          ".unreadable-1'.\n"});
            EXPECT_EQ(Entries(GetParentFolder(path)),
                      (std::vector<std::string>{"settings.cfg", "settings.cfg.unreadable-1"}));
            EXPECT_EQ(test::ReadText(path + ".unreadable-1"), c.text) << "kept with its bytes";
        } else {
            EXPECT_TRUE(judged.empty());
            EXPECT_TRUE(keptLines.empty());
            EXPECT_EQ(Entries(GetParentFolder(path)), std::vector<std::string>{"settings.cfg"});
        }
    }
}

// The writer's own bytes are those a write gives from the values it puts
// over those read: the checker passes them, and fails a file that drifts
// from them, or one past the bound.
TEST(SettingsChecker, PassesTheWritersOwnBytesAndFailsAnyDrift)
{
    // A writer that writes its flag as "yes" or "no", whatever the file held.
    const SettingsWriter writer = [](const SettingsValues& read) {
        for (const auto& value : read)
            if (value.first == "flag")
                return SettingsValues{{"flag", value.second == "string:yes" ? "string:yes" : "string:no"}};
        return SettingsValues{{"flag", "string:no"}};
    };
    const std::string own = "other=string:kept as it is\nflag=string:yes\n";
    EXPECT_TRUE(IsOwnSettingsFile(own, writer));
    EXPECT_TRUE(IsOwnSettingsFile("flag=string:no\n", writer));
    for (const std::string& drift :
         {std::string("other=string:kept as it is\nflag=string:maybe\n"), std::string("other=string:kept as it is\n"),
          own + own, own.substr(0, own.size() - 1), "#\n" + own, own + "\n", std::string(""),
          own + "big=string:" + std::string(kSettingsFileMaxBytes, 'x') + "\n"})
        EXPECT_FALSE(IsOwnSettingsFile(drift, writer)) << drift.substr(0, 80);
}

// A settings file that cannot be opened (here for want of permission) is
// kept beside the new one, as one read in part is. Where no copy of it can
// be made (links refused, and the file cannot be read), it stays whole and
// nothing is written in its place for the rest of the run; a write that
// fails (a folder the user may not change) leaves it whole, and a later one
// still keeps it. Each save that fails says so in one line.
TEST_F(SettingsFixture, AFileThatCannotBeReadIsKeptOrNotWrittenOver)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const std::string folder = GetParentFolder(path);
    const uid_t user = UnprivilegedUser();
    const std::string pastTheBound = "musicvolume=number:0.4\n#" + std::string(kSettingsFileMaxBytes, 'c');
    enum Saved { kFirst = 1, kSecond = 2 };
    const struct {
        const char* what;
        std::string text;
        mode_t fileMode;
        mode_t folderMode;
        bool linksRefused;
        int saved;
    } cases[] = {
        {"a file the user may not read", "musicvolume=number:0.4\n", 0000, 0755, false, kFirst | kSecond},
        {"a file the user may not read, links refused", "musicvolume=number:0.4\n", 0000, 0755, true, 0},
        {"past the bound in a folder the user may not change", pastTheBound, 0644, 0555, false, kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.linksRefused && test::FilterArchitecture() == 0)
            continue;
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        WriteWhole(path, c.text);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), user, user), 0);
            ASSERT_EQ(chown(path.c_str(), user, user), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        std::vector<test::RefusedCall> refused;
        if (c.linksRefused)
            for (long call : test::LinkCalls())
                refused.push_back({call, EPERM});
        // What was saved, and four times the lines that say a save failed.
        const int seen = RunUnprivileged(folder, [&] {
            return test::RunWithCallsRefused(refused, [&] {
                int notes = 0;
                Platform::SetLogSink([&notes](const std::string& entry) {
                    notes += entry.compare(0, 16, "Could not save '") == 0;
                });
                int saved = 0;
                ClearLastWriteFailure();
                ReadUserSettingsValues(kKey, {});
                if (WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}))
                    saved |= kFirst;
                else if (LastWriteFailure().empty())
                    return 100;
                if (chmod(folder.c_str(), 0755) != 0)
                    return 101;
                if (WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}))
                    saved |= kSecond;
                return saved + 4 * notes;
            });
        });
        const int failures = 2 - ((c.saved & kFirst) ? 1 : 0) - ((c.saved & kSecond) ? 1 : 0);
        EXPECT_EQ(seen, c.saved + 4 * failures);
        chmod(path.c_str(), 0644);
        if (c.saved) {
            EXPECT_TRUE(test::ReadText(path + ".unreadable-1") == c.text) << "the file is kept whole";
            EXPECT_EQ(test::ReadText(path), "fullscreen=boolean:false\n");
            EXPECT_EQ(Entries(folder), (std::vector<std::string>{"settings.cfg", "settings.cfg.unreadable-1"}));
            continue;
        }
        EXPECT_TRUE(test::ReadText(path) == c.text) << "the file is as it was";
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.cfg"});
    }
}

// Values the game writes that do not fit within the file's bound, as the
// file writes them (an "=" takes two bytes), fail the save, which says so:
// none is dropped, and the file stays as it was.
TEST_F(SettingsFixture, ValuesThatDoNotFitFailTheSave)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const std::string text = "fullscreen=boolean:true\nmine=string:x\n";
    WriteWhole(path, text);
    const auto previous = Platform::SetLogSink([](const std::string&) {});
    for (const SettingsValues& values :
         {SettingsValues{{"fullscreen", "boolean:false"}, {"big", std::string(kSettingsFileMaxBytes, 'x')}},
          SettingsValues{{"odd", std::string(kSettingsFileMaxBytes / 2 + 8, '=')}}}) {
        ClearLastWriteFailure();
        EXPECT_FALSE(WriteSettingsValues(kKey, values));
        EXPECT_FALSE(LastWriteFailure().empty());
        EXPECT_EQ(test::ReadText(path), text);
        EXPECT_EQ(Entries(GetParentFolder(path)), std::vector<std::string>{"settings.cfg"});
    }
    Platform::SetLogSink(previous);
}

// A settings write removes its own temporary files that ended processes
// left, and no other file shaped like a temporary one.
TEST_F(SettingsFixture, AWriteRemovesOnlyItsOwnTemporariesOfEndedProcesses)
{
    const std::string path = SettingsFilePath(kSettingsUser, kKey);
    const std::string ended = std::to_string(test::EndedProcess());
    const std::string running = std::to_string(getppid());
    WriteWhole(path, "fullscreen=boolean:true\n");
    const std::string folder = GetParentFolder(path);
    for (const std::string& name : {"settings.cfg.tmp-" + ended + "-1", "settings.cfg.tmp-" + running + "-1",
                                    "report.tmp-" + ended + "-1", "notes.txt.tmp-" + ended + "-1"})
        test::WriteText(folder + "/" + name, "partial");
    ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}));
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"notes.txt.tmp-" + ended + "-1", "report.tmp-" + ended + "-1",
                                                         "settings.cfg", "settings.cfg.tmp-" + running + "-1"}));
}

TEST_F(SettingsFixture, UnwritableKeyChangesNothing)
{
    // A file where the key's folder should be.
    const std::string home = std::getenv("XDG_CONFIG_HOME");
    WriteWhole(home + "/Vellumark/Games/Blocked", "not a folder");
    EXPECT_FALSE(WriteSettingsValues("Software\\Vellumark\\Games\\Blocked", {{"a", "boolean:true"}}));
    EXPECT_EQ(test::ReadText(home + "/Vellumark/Games/Blocked"), "not a folder");
}

TEST_F(SettingsFixture, MachineNumbersReadWithEitherSeparator)
{
    WriteWhole(machine + "/Vellumark/settings.cfg", "# machine-wide\ndev_output=number:1.000000\nplain=7\nflag=boolean:true\n");
    for (const char* path : {"Software\\Vellumark\\dev_output", "Software/Vellumark/dev_output/",
                             "Software//Vellumark\\dev_output"})
        EXPECT_EQ(ReadRegistryDword(kSettingsMachine, path), 1u) << path;
    EXPECT_EQ(ReadRegistryDword(kSettingsMachine, "Software\\Vellumark\\plain"), 7u);
    EXPECT_EQ(ReadRegistryDword(kSettingsMachine, "Software\\Vellumark\\flag"), 1u);
    EXPECT_EQ(ReadRegistryDword(kSettingsMachine, "Software\\Vellumark\\missing"), 0u);
    EXPECT_EQ(ReadRegistryDword(kSettingsMachine, "Software\\Nothing\\dev_output"), 0u);
    EXPECT_EQ(ReadRegistryDword(kSettingsUser, "Software\\Vellumark\\dev_output"), 0u);
}
