#include "engine/core/base/Settings.h"

#include "engine/core/base/FileUtils.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include "support/CommaLocale.h"
#include "tests/support/FileOpens.h"
#include "tests/support/TestFiles.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Ov2;

namespace {

const char kKey[] = "Software\\Vellumark\\Games\\Test Game";

void WriteWhole(const std::string& path, const std::string& text)
{
    CreateDirectories(GetParentFolder(path));
    test::WriteText(path, text);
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
// without values, and the next write replaces it.
TEST_F(SettingsFixture, AFileIsReadUpToItsBoundAndReplacedPastIt)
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
    EXPECT_TRUE(ReadSettingsValues(kSettingsUser, kKey).empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Refused the settings file '" + path + "': it holds more than " +
                             std::to_string(kSettingsFileMaxBytes) + " bytes.\n");
    ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:true"}}));
    Platform::SetLogSink(previous);
    EXPECT_EQ(test::ReadText(path), "fullscreen=boolean:true\n");
}

// A value read within the bound is written back escaped ("=" and a
// carriage return take two bytes each): the values the game writes are
// always kept, the file's others only while the file stays within what the
// next read takes, so the next start reads the game's settings, not the
// defaults.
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
        WriteWhole(path, "fullscreen=boolean:true\nodd=" + c.value + "\n");
        ASSERT_EQ(ReadSettingsValues(kSettingsUser, kKey).size(), 2u);
        ASSERT_TRUE(WriteSettingsValues(kKey, {{"fullscreen", "boolean:false"}}));
        const SettingsValues values = ReadSettingsValues(kSettingsUser, kKey);
        SettingsValues expected{{"fullscreen", "boolean:false"}};
        if (c.kept)
            expected.emplace_back("odd", c.value);
        // Compared whole, printed short.
        EXPECT_TRUE(values == expected) << values.size() << " values read back";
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
