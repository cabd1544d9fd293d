#include "engine/core/app/GameSettings.h"

#include "engine/core/base/FileUtils.h"
#include "engine/platform/Log.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

using namespace Ov2;

namespace {

const char kGame[] = "Settings Test";

std::map<std::string, std::string> Stored(eSettingsRoot root = kSettingsUser)
{
    std::map<std::string, std::string> values;
    for (const auto& entry : ReadSettingsValues(root, std::string("Software\\Vellumark\\Games\\") + kGame))
        values[entry.first] = entry.second;
    return values;
}

struct GameSettingsFixture : ::testing::Test {
    std::shared_ptr<LuaState> lua = std::make_shared<LuaState>();
    std::string machine;

    void SetUp() override
    {
        machine = test::TempPath(std::string("machine-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        setenv("XDG_CONFIG_DIRS", machine.c_str(), 1);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_DIRS"); }

    // One run of the program: load at start-up; a clean end sets the
    // marker and saves.
    std::unique_ptr<GameSettings> Start()
    {
        auto settings = std::make_unique<GameSettings>(lua, kGame);
        settings->Load();
        return settings;
    }
    static void CleanEnd(GameSettings& settings)
    {
        settings.SetShutdownCorrect(true);
        settings.Save();
    }
};

} // namespace

TEST_F(GameSettingsFixture, FirstStartStoresTheKeptDefaultsWithTheMarkerFalse)
{
    auto settings = Start();
    EXPECT_TRUE(settings->IsFullscreen());
    EXPECT_TRUE(settings->UsesCustomCursors());
    EXPECT_FLOAT_EQ(settings->GetMusicVolume(), 1.0f);
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"fullscreen", "boolean:true"},
                                                             {"usehints", "boolean:true"},
                                                             {"customcursors", "boolean:true"},
                                                             {"soundvolume", "number:1.000000"},
                                                             {"musicvolume", "number:1.000000"},
                                                             {"onlinescores", "boolean:true"},
                                                             {"shutdowncorrect", "boolean:false"}}));
}

TEST_F(GameSettingsFixture, AcrossRunsWithAnUncleanEnd)
{
    {
        auto settings = Start();
        settings->SetSoundVolume(0.5f);
        CleanEnd(*settings);
    }
    {
        auto settings = Start(); // the last run ended cleanly: full screen as stored
        EXPECT_TRUE(settings->IsFullscreen());
        EXPECT_FLOAT_EQ(settings->GetSoundVolume(), 0.5f);
        EXPECT_EQ(Stored()["shutdowncorrect"], "boolean:false");
        // ... and this run crashes: no clean end.
    }
    {
        auto settings = Start();
        EXPECT_FALSE(settings->IsFullscreen()); // windowed after the crash
        EXPECT_EQ(Stored()["fullscreen"], "boolean:true"); // until the next save
        CleanEnd(*settings);
        EXPECT_EQ(Stored()["fullscreen"], "boolean:false");
        EXPECT_EQ(Stored()["shutdowncorrect"], "boolean:true");
    }
}

TEST_F(GameSettingsFixture, VolatileKeysAndScriptKeys)
{
    auto settings = Start();
    const LuaVar& table = settings->GetTable();
    table.Field("showmoregames").SetBool(false);
    table.Field("moregamesurl").SetString("http://example.invalid");
    table.Field("playername").SetString("Ann = \"B\"\nsecond line");
    table.Field("secret").SetFloat(3.0);
    table.Field("volatile")["secret"].SetBool(true);
    table.Field("difficulty").SetFloat(2.0);
    table.Field("volatile")["difficulty"].SetBool(false);
    table.Field("callback").Set(lua->DoString("return function() end"));
    EXPECT_FALSE(settings->IsShowMoreGames());
    EXPECT_EQ(settings->GetMoreGamesUrl(), "http://example.invalid");
    settings->Save();
    const auto stored = Stored();
    EXPECT_EQ(stored.count("showmoregames"), 0u);
    EXPECT_EQ(stored.count("moregamesurl"), 0u);
    EXPECT_EQ(stored.count("volatile"), 0u);
    EXPECT_EQ(stored.count("secret"), 0u);
    EXPECT_EQ(stored.count("callback"), 0u);
    EXPECT_EQ(stored.at("playername"), "string:Ann = \"B\"\nsecond line");
    EXPECT_EQ(stored.at("difficulty"), "number:2.000000");

    // Settings the game does not define are kept in the file, but a start
    // takes none of them.
    GameSettings again(lua, kGame);
    again.Load();
    EXPECT_TRUE(again.GetTable().Get("playername").IsNil());
    EXPECT_TRUE(again.GetTable().Get("difficulty").IsNil());
    EXPECT_EQ(Stored().at("difficulty"), "number:2.000000");
}

TEST_F(GameSettingsFixture, UserValuesWinOverMachineValues)
{
    CreateDirectories(machine + "/Vellumark/Games/Settings Test");
    std::ofstream(machine + "/Vellumark/Games/Settings Test/settings.cfg")
        << "musicvolume=number:0.25\nusehints=boolean:false\nbanner=string:from the machine\nodd=integer:4\n";
    WriteSettingsValues(std::string("Software\\Vellumark\\Games\\") + kGame, {{"musicvolume", "number:0.75"}});
    auto settings = Start();
    EXPECT_FLOAT_EQ(settings->GetMusicVolume(), 0.75f);
    EXPECT_FALSE(settings->GetTable().Get("usehints").ToBool());
    EXPECT_TRUE(settings->GetTable().Get("banner").IsNil()) << "not a setting of the game";
    EXPECT_TRUE(settings->GetTable().Get("odd").IsNil());
}

TEST_F(GameSettingsFixture, FullScreenMessageStoresAndSaves)
{
    auto settings = Start();
    settings->OnMessage(Message(kMsgFullscreenChanged, std::make_shared<TemplateMessageData<bool>>(false)));
    EXPECT_FALSE(settings->IsFullscreen());
    EXPECT_EQ(Stored()["fullscreen"], "boolean:false");
    settings->OnMessage(Message(kMsgFullscreenChanged)); // no payload: ignored
    settings->OnMessage(Message(kMsgMinimizedChanged, std::make_shared<TemplateMessageData<bool>>(true)));
    EXPECT_FALSE(settings->IsFullscreen());
}

// A save on the message that fails calls the handler set for it, with the
// reason noted; a save that succeeds does not.
TEST_F(GameSettingsFixture, AFailedSaveOnTheFullScreenMessageCallsItsHandler)
{
    auto settings = Start();
    std::vector<std::string> reasons;
    settings->SetSaveFailedHandler([&reasons] { reasons.push_back(LastWriteFailure()); });
    const auto fullscreen = [&settings](bool on) {
        settings->OnMessage(Message(kMsgFullscreenChanged, std::make_shared<TemplateMessageData<bool>>(on)));
    };
    fullscreen(false);
    EXPECT_TRUE(reasons.empty());
    test::WithTinyFiles([&] { fullscreen(true); });
    EXPECT_EQ(reasons, std::vector<std::string>{"the file is larger than the system allows"});
    EXPECT_EQ(Stored()["fullscreen"], "boolean:false");
}

// Without a table there is nothing to write: the save fails with its line.
TEST(GameSettingsTable, NoTableIsNotSavedAndSaysSo)
{
    ClearLastWriteFailure();
    EXPECT_FALSE(GameSettings(nullptr, kGame).Save());
    EXPECT_EQ(LastWriteFailure(), "the game holds no settings to write");
    ClearLastWriteFailure();
    EXPECT_FALSE(SaveLuaTableToRegistry(LuaVar(), std::string("Software\\Vellumark\\Games\\") + kGame));
    EXPECT_EQ(LastWriteFailure(), "the game holds no settings to write");
}

// A table written under the user's key and read back: its booleans,
// numbers and strings but those "volatile" marks, each read back only as a
// setting kinds names; a file there that is not as the write gives it is
// kept whole first.
TEST_F(GameSettingsFixture, ATableIsWrittenToTheUsersKeyAndReadBack)
{
    const std::string key = std::string("Software\\Vellumark\\Games\\") + kGame;
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    const std::string foreign = "# another program's\nbanner=string:kept\n";
    CreateDirectories(folder);
    test::WriteText(folder + "/settings.cfg", foreign);

    const LuaVar table = lua->DoString("return {on = true, half = 0.5, name = 'Ann', secret = 'x',"
                                       " callback = function() end, volatile = {secret = true}}");
    ASSERT_TRUE(SaveLuaTableToRegistry(table, key));
    const auto stored = Stored();
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"banner", "string:kept"},
                                                          {"half", "number:0.500000"},
                                                          {"name", "string:Ann"},
                                                          {"on", "boolean:true"}}));
    EXPECT_EQ(test::ReadText(folder + "/settings.cfg.unreadable-1"), foreign);

    const LuaVar read = lua->NewTable();
    const SettingKinds kinds{
        {"half", SettingValue::kNumber}, {"on", SettingValue::kBoolean}, {"name", SettingValue::kNumber}};
    LoadLuaTableFromRegistry(kSettingsUser, read, key, kinds);
    EXPECT_EQ(read.Get("half").ToNumber(), 0.5);
    EXPECT_TRUE(read.Get("on").ToBool());
    EXPECT_TRUE(read.Get("name").IsNil()) << "not in its kind";
    EXPECT_TRUE(read.Get("banner").IsNil()) << "not a setting";
    LoadLuaTableFromRegistry(kSettingsUser, LuaVar(), key, {}); // no table: nothing happens
}

// The value a setting holds, as the settings file writes it; "nil" or
// "table" for those.
std::string Typed(const LuaVar& value)
{
    if (value.IsBoolean())
        return FormatSettingValue(SettingValue::Boolean(value.ToBool()));
    if (value.IsNumber())
        return FormatSettingValue(SettingValue::Number(value.ToNumber()));
    if (value.IsString())
        return FormatSettingValue(SettingValue::String(value.ToString()));
    return value.IsTable() ? "table" : "nil";
}

// A settings file sets only the settings the game defines, each in its own
// kind, a volume within 0 to 1: other names (a key for enciphered files
// among them) and values of other kinds change nothing, and stay in the
// file as they were. The machine's file is read by the same rules.
TEST_F(GameSettingsFixture, AFileSetsOnlyTheGamesSettingsInTheirKinds)
{
    const std::string huge(kSettingsFileMaxBytes / 2, 'x');
    const struct {
        std::string line;
        const char* name;
        std::string value; // as read into the table
    } cases[] = {
        {"cipherkey=string:x", "cipherkey", "nil"},
        {"volatile=string:none", "volatile", "table"},
        {"print=string:os.exit()", "print", "nil"},
        {"Fullscreen=boolean:false", "fullscreen", "boolean:true"},
        {"fullscreen=number:0", "fullscreen", "boolean:true"},
        {"fullscreen=boolean:false", "fullscreen", "boolean:false"},
        {"usehints=string:false", "usehints", "boolean:true"},
        {"customcursors=", "customcursors", "boolean:true"},
        {"onlinescores=string:" + huge, "onlinescores", "boolean:true"},
        {"showmoregames=string:yes", "showmoregames", "boolean:true"},
        {"moregamesurl=boolean:true", "moregamesurl", "string:"},
        {"moregamesurl=string:" + huge, "moregamesurl", "string:" + huge},
        {"soundvolume=boolean:false", "soundvolume", "number:1.000000"},
        {"soundvolume=string:0.5", "soundvolume", "number:1.000000"},
        {"soundvolume=number:nan", "soundvolume", "number:1.000000"},
        {"musicvolume=number:-3", "musicvolume", "number:0.000000"},
        {"musicvolume=number:0.25", "musicvolume", "number:0.250000"},
        {"musicvolume=number:7", "musicvolume", "number:1.000000"},
    };
    const std::string user = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    const std::string machineFolder = machine + "/Vellumark/Games/" + kGame;
    for (const std::string& folder : {user, machineFolder}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + ": " + c.line.substr(0, 60));
            DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
            DeleteFolderContents(machine);
            CreateDirectories(folder);
            test::WriteText(folder + "/settings.cfg", c.line + "\n");
            const std::string name = c.line.substr(0, c.line.find('='));
            const std::string stored = c.line.substr(c.line.find('=') + 1);
            auto settings = Start();
            const LuaVar& table = settings->GetTable();
            EXPECT_EQ(Typed(table.Get(c.name)), c.value);
            CleanEnd(*settings);
            const bool gameWrites = !table.Get(name).IsNil() && !table.Get("volatile").Get(name).ToBool();
            if (folder == user && !gameWrites) {
                EXPECT_EQ(Stored().at(name), stored);
            }
        }
    }
}

// The game saves every value of its settings table, which holds every value
// the file gave; values that grow once formatted and escaped (a number
// given short and written with all its digits, a carriage return written as
// two bytes) are written only while the file has room, the game's own keys
// first: the next start reads the file and the player's settings.
TEST_F(GameSettingsFixture, SettingsReadAtAStartAreReadAgainAtTheNextStart)
{
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    const struct {
        const char* what;
        std::string values;
    } cases[] = {
        {"numbers of 308 digits given short",
         [] {
             std::string text;
             for (int i = 0; text.size() < kSettingsFileMaxBytes / 2; ++i)
                 text += "n" + std::to_string(i) + "=number:1e308\n";
             return text;
         }()},
        {"a text of carriage returns", "odd=string:" + std::string(kSettingsFileMaxBytes - 1024, '\r') + "x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        CreateDirectories(folder);
        std::ofstream(folder + "/settings.cfg") << "musicvolume=number:0.25\n" << c.values;
        ASSERT_FALSE(Stored().empty());
        {
            auto settings = Start(); // saves the file back
            EXPECT_FLOAT_EQ(settings->GetMusicVolume(), 0.25f);
            CleanEnd(*settings);
        }
        auto settings = Start();
        EXPECT_FLOAT_EQ(settings->GetMusicVolume(), 0.25f);
        EXPECT_FALSE(Stored().empty());
    }
}

// A volume is taken within the range the game writes (0 to 1); a number
// that is not finite is not taken at all.
TEST_F(GameSettingsFixture, VolumesAreTakenWithinTheRangeTheGameWrites)
{
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    for (const char* number : {"1e300", "-1e300", "nan", "inf", "-5", "7"}) {
        SCOPED_TRACE(number);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        CreateDirectories(folder);
        std::ofstream(folder + "/settings.cfg") << "soundvolume=number:" << number << "\nmusicvolume=number:"
                                                << number << "\n";
        auto settings = Start();
        for (const float volume : {settings->GetSoundVolume(), settings->GetMusicVolume()}) {
            EXPECT_GE(volume, 0.0f);
            EXPECT_LE(volume, 1.0f);
        }
    }
}

namespace {

// The game's own file of the defaults, as a run that ended cleanly leaves
// it, in an order of its own.
const char kOwnFile[] = "fullscreen=boolean:true\n"
                        "usehints=boolean:true\n"
                        "customcursors=boolean:true\n"
                        "soundvolume=number:1.000000\n"
                        "musicvolume=number:1.000000\n"
                        "onlinescores=boolean:true\n"
                        "shutdowncorrect=boolean:true\n";

// The text with its first "from" replaced by "to".
std::string WithReplaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

} // namespace

// A user's file that the game would not write as it is, from the values it
// takes of it, is kept whole (a copy of its bytes) at its first write, with
// one line naming where it first differs; the game's checker of the stored
// file, which judges it as a start-up reads it, fails it too. Values the game keeps as they are (names it does not
// know, settings it does not write) leave the file its own.
TEST_F(GameSettingsFixture, AFileNotAsTheGameWritesItIsKeptWholeAtItsFirstWrite)
{
    const std::string own = kOwnFile;
    const struct {
        const char* what;
        std::string text;
        const char* difference; // none: the game's own
    } cases[] = {
        {"the game's own", own, nullptr},
        {"an unknown name kept as it is", own + "playername=string:Ann \\= B\n", nullptr},
        {"a setting the game does not write", "showmoregames=string:yes\n" + own, nullptr},
        {"a number that is no number", WithReplaced(own, "soundvolume=number:1.000000", "soundvolume=number:loud"),
         "line 4, column 20"},
        {"a volume past the clamp", WithReplaced(own, "musicvolume=number:1.000000", "musicvolume=number:7.000000"),
         "line 5, column 20"},
        {"a number with more digits", WithReplaced(own, "musicvolume=number:1.000000", "musicvolume=number:0.1234567"),
         "line 5, column 27"},
        {"a boolean as a word", WithReplaced(own, "usehints=boolean:true", "usehints=boolean:yes"),
         "line 2, column 18"},
        {"a value without its type", WithReplaced(own, "usehints=boolean:true", "usehints=true"), "line 2, column 10"},
        {"a value of another kind", WithReplaced(own, "fullscreen=boolean:true", "fullscreen=number:1"),
         "line 1, column 12"},
        {"a missing last line end", own.substr(0, own.size() - 1), "line 7, column 29"},
        {"line ends of two bytes", WithReplaced(own, "true\n", "true\r\n"), "line 1, column 24"},
        {"a comment line", "# my settings\n" + own, "line 1, column 1"},
        {"a line without \"=\"", WithReplaced(own, "onlinescores", "loud\nonlinescores"), "line 6, column 1"},
        {"a name given twice", own + "fullscreen=boolean:false\n", "line 1, column 20"},
        {"trailing spaces", WithReplaced(own, "onlinescores=boolean:true", "onlinescores=boolean:true  "),
         "line 6, column 26"},
        {"a setting missing", WithReplaced(own, "customcursors=boolean:true\n", ""), "line 7, column 1"},
    };
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    const std::string path = folder + "/settings.cfg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        CreateDirectories(folder);
        test::WriteText(path, c.text);
        std::vector<std::string> judged;
        std::vector<std::string> keptLines;
        const auto previous = Platform::SetLogSink([&judged, &keptLines](const std::string& entry) {
            if (entry.rfind("The settings file", 0) == 0)
                judged.push_back(entry);
            if (entry.rfind("Kept ", 0) == 0)
                keptLines.push_back(entry);
        });
        auto settings = Start(); // writes the file at once
        // Changes since the start leave the file as the game read it.
        settings->SetFullscreen(false);
        settings->GetTable().Field("playername").SetString("Bob");
        const LuaVar skip = settings->GetTable().Get("volatile");
        skip.Field("showmoregames").SetBool(false);
        EXPECT_EQ(IsOwnSettingsFile(c.text, settings->Writer()), !c.difference);
        settings->SetFullscreen(true);
        settings->GetTable().Field("playername").SetNil();
        skip.Field("showmoregames").SetBool(true);
        CleanEnd(*settings);
        Platform::SetLogSink(previous);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        if (!c.difference) {
            EXPECT_TRUE(judged.empty());
            EXPECT_TRUE(keptLines.empty());
            EXPECT_EQ(files, std::vector<std::string>{"settings.cfg"});
            EXPECT_EQ(test::ReadText(path), c.text) << "written back as it was";
            continue;
        }
        EXPECT_EQ(judged, std::vector<std::string>{"The settings file '" + path +
                                                   "' is not as the game writes it from " + c.difference +
                                                   " on; the file is kept whole at its next write.\n"});
        EXPECT_EQ(keptLines, std::vector<std::string>{"Kept the settings file '" + path +
                                                      "', which is not as the game writes it, as '" + path +
                                                      ".unreadable-1'.\n"});
        EXPECT_EQ(files, (std::vector<std::string>{"settings.cfg", "settings.cfg.unreadable-1"}));
        EXPECT_EQ(test::ReadText(path + ".unreadable-1"), c.text);
    }
}

// Every value the game writes reads back as written: the file is the
// game's own at the next start (no copy, no line), and a second save gives
// the same bytes. The values set through the game include texts with the
// bytes a write escapes and numbers at and past the volume's bounds.
TEST_F(GameSettingsFixture, TheGamesOwnFileIsReadBackAsItsOwn)
{
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vellumark/Games/" + kGame;
    const std::string path = folder + "/settings.cfg";
    const struct {
        const char* what;
        std::function<void(GameSettings&)> change;
    } cases[] = {
        {"the defaults", [](GameSettings&) {}},
        {"every value changed",
         [](GameSettings& settings) {
             const LuaVar& table = settings.GetTable();
             settings.SetFullscreen(false);
             settings.SetSoundVolume(0.0f);
             settings.SetMusicVolume(0.1234567f);
             table.Field("usehints").SetBool(false);
             table.Field("customcursors").SetBool(false);
             table.Field("onlinescores").SetBool(false);
             table.Field("playername").SetString("a=b\r\\c\n\xC3\xA9");
             table.Field("empty").SetString("");
             table.Field("#hash").SetString("#");
             table.Field("count").SetFloat(1e300);
         }},
        {"volumes at their bounds", [](GameSettings& settings) {
             settings.SetSoundVolume(1.0f);
             settings.SetMusicVolume(0.0f);
         }},
        {"volumes past their bounds", [](GameSettings& settings) {
             settings.SetSoundVolume(1.0000006f);
             settings.SetMusicVolume(-0.5f);
         }},
        {"a volume that is no number", [](GameSettings& settings) {
             settings.SetSoundVolume(std::nanf(""));
             settings.GetTable().Field("fullscreen").SetString("yes");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(std::string(std::getenv("XDG_CONFIG_HOME")));
        {
            auto settings = Start();
            c.change(*settings);
            CleanEnd(*settings);
        }
        const std::string written = test::ReadText(path);
        std::vector<std::string> judged;
        const auto previous = Platform::SetLogSink([&judged](const std::string& entry) {
            if (entry.find("is not as the game writes it") != std::string::npos)
                judged.push_back(entry);
        });
        auto settings = Start();
        EXPECT_TRUE(IsOwnSettingsFile(written, settings->Writer()));
        CleanEnd(*settings);
        Platform::SetLogSink(previous);
        EXPECT_TRUE(judged.empty()) << written;
        EXPECT_EQ(test::ReadText(path), written);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"settings.cfg"});
    }
}
