#include "engine/script/PlayerManager.h"

#include "engine/core/base/Cipher.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/script/HighScore.h"
#include "engine/script/Player.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"

#include "PersistenceTestSupport.h"
#include "ScriptTestSupport.h"
#include "support/FileOpens.h"
#include "support/CountingFactory.h"
#include "support/LogLines.h"
#include "support/UnreadableFiles.h"
#include "support/OddEntries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <unistd.h>
#include <vector>

using namespace Ov2;

namespace {

// A profile that keeps data of its own in the profile file.
class ProfiledPlayer : public AbstractPlayer {
public:
    using AbstractPlayer::AbstractPlayer;

    void SaveToProperties(PropertyNode& node) const override
    {
        node.SetType("ProfiledPlayer");
        AbstractPlayer::SaveToProperties(node);
    }
    void SaveData(PropertyNode& node) const override
    {
        if (!level.empty())
            node.AddValue(PropertyValue::FromString("level", level, true));
        for (size_t i = 0; i < notes.size(); ++i)
            node.AddValue(PropertyValue::FromString("note" + std::to_string(i), notes[i], true));
    }
    void LoadData(const PropertyNode* node) override
    {
        loaded = true;
        if (node && node->HasChild("level"))
            level = node->GetString("level");
        notes.clear();
        for (size_t i = 0; node && node->HasChild("note" + std::to_string(i)); ++i)
            notes.push_back(node->GetString("note" + std::to_string(i)));
    }
    void OnDeselect() override { ++deselected; }

    std::string level;
    std::vector<std::string> notes;
    bool loaded = false;
    int deselected = 0;

    class _Factory : public SetupSharedFactory<ProfiledPlayer> {};
};

// A profile whose list entry carries a motto, so that a list of some
// hundred bytes a player can be written.
class ListedPlayer : public AbstractPlayer {
public:
    using AbstractPlayer::AbstractPlayer;

    void SetupFromProperties(const PropertyNode* node) override
    {
        AbstractPlayer::SetupFromProperties(node);
        if (node && node->HasChild("motto"))
            motto = node->GetString("motto");
    }
    void SaveToProperties(PropertyNode& node) const override
    {
        node.SetType("ListedPlayer");
        AbstractPlayer::SaveToProperties(node);
        node.AddValue(PropertyValue::FromString("motto", motto, true));
    }

    std::string motto;

    class _Factory : public SetupSharedFactory<ListedPlayer> {};
};

class PlayerManagerTest : public test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
        factory->RegisterSharedFactory("ProfiledPlayer", std::make_shared<ProfiledPlayer::_Factory>());
    }

    std::shared_ptr<PlayerManager> Make(const std::string& version = "1.0")
    {
        auto manager = std::make_shared<PlayerManager>(version, factory);
        manager->LoadPlayers();
        return manager;
    }

    // A manager with the players of the names, the last one current, saved.
    std::shared_ptr<PlayerManager> MakeWith(const std::vector<std::string>& names)
    {
        auto manager = Make();
        for (const std::string& name : names)
            manager->GetPlayers().PushBack(std::make_shared<Player>(name));
        EXPECT_TRUE(manager->SetCurrentPlayer(names.back()));
        EXPECT_TRUE(manager->SavePlayers());
        return manager;
    }

    std::string ListFile() const { return UserData() + "/players/players.plrs.!"; }

    // Ann's entry as the game writes it.
    static constexpr const char* kAnn = "<Player name=\"Ann\" />";

    // Writes a player list of this version as the game writes it, Ann
    // current, holding the entries, one a line.
    void WriteList(const std::vector<std::string>& entries) const
    {
        std::string lines;
        for (const std::string& entry : entries)
            lines += "\t\t\t" + entry + "\r\n";
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(UserData() + "/players/players.plrs",
                              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n"
                              "\t<Players id=\"players\" version=\"1.0\" currentplayer=\"Ann\">\r\n"
                              "\t\t<Vector id=\"playernames\">\r\n" +
                                  lines + "\t\t</Vector>\r\n\t</Players>\r\n</root>\r\n");
    }

    // The log lines of the players and of a player list not as the game
    // writes it.
    static std::vector<std::string> PlayerLines(const std::vector<std::string>& lines)
    {
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found), [](const std::string& line) {
            return line.rfind("Players:", 0) == 0 ||
                   (test::IsRewrittenLine(line) && line.find("player list '") != std::string::npos);
        });
        return found;
    }

    // A saved game of this version.
    static std::shared_ptr<PropertyStore> SaveData(const std::string& value)
    {
        auto store = std::make_shared<PropertyStore>();
        store->AddValue(PropertyValue::FromString("version", "1.0", false));
        store->AddValue(PropertyValue::FromString("progress", value, false));
        return store;
    }
};

} // namespace

TEST_F(PlayerManagerTest, FirstStartHasNoPlayersAndSavesAnEmptyList)
{
    auto manager = Make();
    EXPECT_EQ(manager->GetPlayerCount(), 0);
    EXPECT_FALSE(manager->GetCurrentPlayer());
    EXPECT_FALSE(manager->LoadPlayer());
    EXPECT_FALSE(manager->SavePlayer());

    EXPECT_TRUE(manager->SavePlayers());
    EXPECT_FALSE(Exists(UserData() + "/players/players.plrs")); // stored enciphered only
    std::shared_ptr<PropertyStore> stored = ReadStored(UserData() + "/players/players.plrs");
    ASSERT_TRUE(stored);
    std::shared_ptr<PropertyNode> players = stored->GetNode("players");
    ASSERT_TRUE(players);
    EXPECT_EQ(players->GetType(), "Players");
    EXPECT_EQ(players->GetString("version"), "1.0");
    EXPECT_FALSE(players->HasChild("currentplayer"));
    ASSERT_TRUE(players->GetVector("playernames"));
    EXPECT_EQ(players->GetVector("playernames")->GetCount(), 0);
}

TEST_F(PlayerManagerTest, PlayersRoundTripInEveryDefaultStorageMode)
{
    for (int mode : {0, 2, 4, 6}) {
        SCOPED_TRACE(mode);
        SetDefaultStorageMode(mode);
        DeleteFolderContents(UserData());
        auto first = MakeWith({"Ann", "Bob"});

        auto second = Make();
        ASSERT_EQ(second->GetPlayerCount(), 2);
        EXPECT_EQ(second->GetPlayers()[0]->GetName(), "Ann");
        EXPECT_EQ(second->GetPlayers()[1]->GetName(), "Bob");
        EXPECT_TRUE(std::dynamic_pointer_cast<Player>(second->GetPlayers()[0]));
        ASSERT_TRUE(second->GetCurrentPlayer());
        EXPECT_EQ(second->GetCurrentPlayer()->GetName(), "Bob");

        // Saved games of the current player, with the game's argument order too.
        std::shared_ptr<PropertyStore> save = SaveData("room7");
        EXPECT_TRUE(second->SaveSaveGame("", *save, "0"));
        EXPECT_TRUE(Exists(UserData() + "/savegames/Bob/0.sav.!"));
        EXPECT_TRUE(second->SaveGameExists("", "0"));
        EXPECT_TRUE(second->SaveGameExists("Bob", "0"));
        EXPECT_FALSE(second->SaveGameExists("Ann", "0"));
        PropertyStore loaded;
        EXPECT_TRUE(second->LoadSaveGame("", "0", loaded));
        EXPECT_EQ(loaded.GetString("progress"), "room7");
        EXPECT_EQ(loaded.GetStorageMode(), kStorageEnciphered);
        PropertyStore again;
        EXPECT_TRUE(second->LoadSaveGame("Bob", again, "0"));
        EXPECT_EQ(again.GetString("progress"), "room7");

        EXPECT_TRUE(second->DeleteSaveGame("0"));
        EXPECT_FALSE(second->SaveGameExists("", "0"));
        EXPECT_FALSE(second->DeleteSaveGame("0"));
    }
}

// Files declare UTF-8: a name of other bytes (typed in another encoding) is
// saved as it is and reads back.
TEST_F(PlayerManagerTest, ANameThatIsNotUTF8IsSavedReadably)
{
    MakeWith({"Ann", "Jos\xe9"});
    auto second = Make();
    ASSERT_EQ(second->GetPlayerCount(), 2);
    EXPECT_EQ(second->GetPlayers()[1]->GetName(), "Jos\xe9");
    ASSERT_TRUE(second->GetCurrentPlayer());
    EXPECT_EQ(second->GetCurrentPlayer()->GetName(), "Jos\xe9");
    EXPECT_TRUE(second->SavePlayers());
    EXPECT_EQ(Make()->GetPlayerCount(), 2);
}

// A list written by another program holds a name whose last byte is not
// UTF-8: the player is listed with the byte as it is, and after a save and
// a restart he is still listed, current, with his profile and saved game.
TEST_F(PlayerManagerTest, ANameThatIsNotUTF8InAForeignListKeepsItsFilesAcrossARestart)
{
    {
        auto manager = Make();
        for (const char* name : {"Ann", "JosX"})
            manager->GetPlayers().PushBack(std::make_shared<ProfiledPlayer>(name));
        ASSERT_TRUE(manager->SetCurrentPlayer("JosX"));
        ASSERT_TRUE(manager->SavePlayers());
    }
    std::string bytes;
    {
        std::ifstream in(ListFile(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bytes.empty());
    CipherBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    for (size_t at = bytes.find("JosX"); at != std::string::npos; at = bytes.find("JosX", at))
        bytes.replace(at, 4, "Jos\xe9");
    CipherBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    std::ofstream(ListFile(), std::ios::binary | std::ios::trunc) << bytes;

    const std::string stored = "Jos\xe9";
    {
        auto first = Make();
        ASSERT_EQ(first->GetPlayerCount(), 2);
        EXPECT_EQ(first->GetPlayers()[1]->GetName(), stored);
        ASSERT_TRUE(first->GetCurrentPlayer());
        EXPECT_EQ(first->GetCurrentPlayer()->GetName(), stored);
        std::dynamic_pointer_cast<ProfiledPlayer>(first->GetCurrentPlayer())->level = "tower";
        std::shared_ptr<PropertyStore> save = SaveData("room7");
        EXPECT_TRUE(first->SaveSaveGame("", *save, "0"));
        EXPECT_TRUE(first->SavePlayers());
    }
    auto second = Make();
    ASSERT_EQ(second->GetPlayerCount(), 2);
    ASSERT_TRUE(second->GetCurrentPlayer());
    EXPECT_EQ(second->GetCurrentPlayer()->GetName(), stored);
    auto player = std::dynamic_pointer_cast<ProfiledPlayer>(second->GetCurrentPlayer());
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->loaded);
    EXPECT_EQ(player->level, "tower");
    PropertyStore loaded;
    EXPECT_TRUE(second->LoadSaveGame("", "0", loaded));
    EXPECT_EQ(loaded.GetString("progress"), "room7");
}

TEST_F(PlayerManagerTest, AListOfAnotherVersionOrDamagedIsReadSafely)
{
    MakeWith({"Ann"});
    EXPECT_EQ(Make("2.0")->GetPlayerCount(), 0);

    struct Case {
        const char* name;
        std::function<void(PropertyStore&)> build;
        int players;
    };
    const std::vector<Case> cases = {
        {"no players node", [](PropertyStore& s) { s.AddNode("other", "Other"); }, 0},
        {"no version",
         [](PropertyStore& s) {
             auto players = s.AddNode("players", "Players");
             players->AddVector("playernames")->AddNode("", "Player")->AddValue(
                 PropertyValue::FromString("name", "Ann", true));
         },
         0},
        {"current player not listed",
         [](PropertyStore& s) {
             auto players = s.AddNode("players", "Players");
             players->AddValue(PropertyValue::FromString("version", "1.0", true));
             players->AddValue(PropertyValue::FromString("currentplayer", "Zed", true));
             players->AddVector("playernames")->AddNode("", "Player")->AddValue(
                 PropertyValue::FromString("name", "Ann", true));
         },
         1},
        {"entries of unknown or wrong types",
         [](PropertyStore& s) {
             auto players = s.AddNode("players", "Players");
             players->AddValue(PropertyValue::FromString("version", "1.0", true));
             auto names = players->AddVector("playernames");
             names->AddNode("", "Nobody");
             names->AddNode("", "");
             names->AddBool(true);
             names->AddNode("", "Player")->AddValue(PropertyValue::FromString("name", "Cy", true));
         },
         1},
        {"the same player twice",
         [](PropertyStore& s) {
             auto players = s.AddNode("players", "Players");
             players->AddValue(PropertyValue::FromString("version", "1.0", true));
             auto names = players->AddVector("playernames");
             names->AddNode("", "Player")->AddValue(PropertyValue::FromString("name", "A/B", true));
             names->AddNode("", "Player")->AddValue(PropertyValue::FromString("name", "A/B", true));
         },
         1},
        {"no list of names",
         [](PropertyStore& s) {
             auto players = s.AddNode("players", "Players");
             players->AddValue(PropertyValue::FromString("version", "1.0", true));
             players->AddValue(PropertyValue::FromString("currentplayer", "Ann", true));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::BoxCatcher boxes;
        PropertyStore store;
        c.build(store);
        WriteStored(store, UserData() + "/players/players.plrs");
        auto manager = Make();
        EXPECT_EQ(manager->GetPlayerCount(), c.players);
        EXPECT_FALSE(manager->GetCurrentPlayer());
        // Everything that needs a current player declines.
        PropertyStore save;
        EXPECT_FALSE(manager->SaveSaveGame("", save, "0"));
        EXPECT_FALSE(manager->LoadSaveGame("", save, "0"));
        EXPECT_FALSE(manager->SaveGameExists("", "0"));
        EXPECT_FALSE(manager->DeleteSaveGame("0"));
        EXPECT_FALSE(manager->DeleteSaveGames(""));
        EXPECT_FALSE(manager->LoadPlayer());
        EXPECT_TRUE(manager->SavePlayers());
    }

    // Bytes that are not an enciphered XML file.
    test::WriteText(ListFile(), "not a property file at all");
    EXPECT_EQ(Make()->GetPlayerCount(), 0);
}

TEST_F(PlayerManagerTest, ProfilesAreWrittenOnlyWithData)
{
    auto manager = Make();
    auto ann = std::make_shared<ProfiledPlayer>("Ann");
    manager->GetPlayers().PushBack(ann);
    manager->SetCurrentPlayerDirect(ann);
    const std::string profile = UserData() + "/players/Ann.plr.!";

    EXPECT_TRUE(manager->SavePlayers());
    EXPECT_FALSE(Exists(profile)); // nothing to keep

    ann->level = "3";
    EXPECT_TRUE(manager->SavePlayers());
    ASSERT_TRUE(Exists(profile));
    std::shared_ptr<PropertyStore> stored = ReadStored(UserData() + "/players/Ann.plr");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetValue("version")->GetType(), "String");
    ASSERT_TRUE(stored->GetNode("player"));
    EXPECT_EQ(stored->GetNode("player")->GetType(), "AbstractPlayer");

    // An empty profile leaves the file as it was.
    ann->level.clear();
    EXPECT_TRUE(manager->SavePlayer());
    auto reloaded = Make();
    ASSERT_EQ(reloaded->GetPlayerCount(), 1);
    auto back = std::dynamic_pointer_cast<ProfiledPlayer>(reloaded->GetCurrentPlayer());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->loaded);
    EXPECT_EQ(back->level, "3");

    // Another version's profile is not read.
    auto other = std::make_shared<PlayerManager>("2.0", factory);
    auto stranger = std::make_shared<ProfiledPlayer>("Ann");
    other->GetPlayers().PushBack(stranger);
    other->SetCurrentPlayerDirect(stranger);
    EXPECT_FALSE(other->LoadPlayer());
    EXPECT_FALSE(stranger->loaded);
}

// What the game writes of its players, the next start reads whole: a
// profile of more plain values than an element may hold attributes, with
// the list of players.
TEST_F(PlayerManagerTest, TheNextStartReadsWhatIsWrittenOfThePlayers)
{
    auto manager = Make();
    auto ann = std::make_shared<ProfiledPlayer>("Ann");
    for (size_t i = 0; i < 2 * PropertyStore::kUntrustedElementAttributes; ++i)
        ann->notes.push_back("note " + std::to_string(i));
    manager->GetPlayers().PushBack(ann);
    manager->SetCurrentPlayerDirect(ann);
    for (int i = 0; i < 100; ++i)
        manager->GetPlayers().PushBack(std::make_shared<Player>("P" + std::to_string(i)));
    EXPECT_TRUE(manager->SavePlayers());

    std::string log;
    const Platform::LogSink previous = Platform::SetLogSink([&](const std::string& line) { log += line; });
    auto next = Make();
    Platform::SetLogSink(previous);
    EXPECT_EQ(log, "");
    EXPECT_EQ(next->GetPlayerCount(), manager->GetPlayerCount());
    auto back = std::dynamic_pointer_cast<ProfiledPlayer>(next->GetCurrentPlayer());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->notes, ann->notes);
}

TEST_F(PlayerManagerTest, SwitchingPlayersSavesAndDeselects)
{
    auto manager = Make();
    auto ann = std::make_shared<ProfiledPlayer>("Ann");
    auto bob = std::make_shared<ProfiledPlayer>("Bob");
    manager->GetPlayers().PushBack(ann);
    manager->GetPlayers().PushBack(bob);
    EXPECT_FALSE(manager->SetCurrentPlayer("Cy"));
    EXPECT_TRUE(manager->SetCurrentPlayer("Ann"));
    ann->level = "5";
    EXPECT_TRUE(manager->SetCurrentPlayer("Bob"));
    EXPECT_EQ(ann->deselected, 1);
    EXPECT_EQ(manager->GetCurrentPlayer(), bob);
    EXPECT_TRUE(Exists(UserData() + "/players/Ann.plr.!"));
    EXPECT_TRUE(manager->HasPlayer("Bob"));
    EXPECT_FALSE(manager->HasPlayer("bob"));
    EXPECT_FALSE(manager->HasPlayer(""));

    // The empty name selects the current player again: saved, deselected and
    // loaded anew; without a current player it names none.
    EXPECT_TRUE(manager->SetCurrentPlayer(""));
    EXPECT_EQ(manager->GetCurrentPlayer(), bob);
    EXPECT_EQ(bob->deselected, 1);
    EXPECT_EQ(manager->FindPlayer(""), manager->GetPlayers().begin() + 1);
    auto empty = Make();
    empty->GetPlayers().PushBack(std::make_shared<Player>(""));
    EXPECT_FALSE(empty->SetCurrentPlayer(""));
    EXPECT_EQ(empty->FindPlayer(""), empty->GetPlayers().end());
}

TEST_F(PlayerManagerTest, SaveNamesAreMadeSafe)
{
    auto manager = MakeWith({"A/B"});
    const std::string folder = UserData() + "/savegames/A#2FB";
    PropertyStore save;
    EXPECT_TRUE(manager->SaveSaveGame("", save, "../../players/players.plrs"));
    EXPECT_TRUE(Exists(folder + "/#2E.#2F..#2Fplayers#2Fplayers.plrs.sav.!"));
    EXPECT_TRUE(manager->SaveGameExists("", "../../players/players.plrs"));
    // A name that escapes to nothing is refused.
    EXPECT_FALSE(manager->SaveSaveGame("", save, ""));
    EXPECT_FALSE(manager->SaveGameExists("", ""));
    EXPECT_FALSE(manager->DeleteSaveGame(""));
    EXPECT_TRUE(manager->DeleteSaveGame("../../players/players.plrs"));
    EXPECT_TRUE(Exists(ListFile()));
}

TEST_F(PlayerManagerTest, NamesThatDifferInCaseKeepTheirOwnFiles)
{
    auto manager = Make();
    auto upper = std::make_shared<ProfiledPlayer>("Bob");
    auto lower = std::make_shared<ProfiledPlayer>("bob");
    manager->GetPlayers().PushBack(upper);
    manager->GetPlayers().PushBack(lower);
    ASSERT_TRUE(manager->SetCurrentPlayer("Bob"));
    upper->level = "9";
    std::shared_ptr<PropertyStore> save = SaveData("room9");
    ASSERT_TRUE(manager->SaveSaveGame("Bob", *save, "0"));

    // Switching saves Bob's profile; bob has none and no saved game of his own.
    ASSERT_TRUE(manager->SetCurrentPlayer("bob"));
    ASSERT_TRUE(Exists(UserData() + "/players/Bob.plr.!"));
    EXPECT_TRUE(lower->level.empty());
    EXPECT_FALSE(manager->LoadPlayer());
    EXPECT_FALSE(manager->SaveGameExists("", "0"));
    PropertyStore loaded;
    std::string log;
    const Platform::LogSink previous = Platform::SetLogSink([&](const std::string& line) { log += line; });
    EXPECT_FALSE(manager->LoadSaveGame("", "0", loaded));
    Platform::SetLogSink(previous);
    EXPECT_NE(log.find("The ENCRYPTED file '" + UserData() + "/savegames/bob/0.sav' couldn't be loaded."),
              std::string::npos)
        << log;
    EXPECT_FALSE(loaded.HasChild("progress"));
    EXPECT_FALSE(manager->DeleteSaveGame("0"));

    EXPECT_TRUE(manager->DeletePlayer("bob"));
    EXPECT_TRUE(manager->SaveGameExists("Bob", "0"));
    EXPECT_TRUE(Exists(UserData() + "/players/Bob.plr.!"));
}

TEST_F(PlayerManagerTest, DeletingPlayersRemovesTheirFilesOnly)
{
    auto manager = MakeWith({"Ann", "Bob"});
    PropertyStore save;
    ASSERT_TRUE(manager->SaveSaveGame("Ann", save, "0"));
    ASSERT_TRUE(manager->SaveSaveGame("Bob", save, "0"));
    ASSERT_TRUE(manager->SaveSaveGame("Bob", save, "1"));

    // A link inside the save folder is neither followed nor removed: it
    // stays, and the folder that holds it.
    const std::string outside = UserData() + "/outside";
    CreateDirectories(outside);
    test::WriteText(outside + "/keep.txt", "keep");
    ASSERT_EQ(symlink(outside.c_str(), (UserData() + "/savegames/Bob/link").c_str()), 0);
    // Of the other files there only the game's own go: copies of saved games
    // kept aside and the temporary files of their saves, not a user's file
    // or one that only looks like the game's.
    const std::string bob = UserData() + "/savegames/Bob/";
    for (const char* file : {"0.sav.!.unreadable-2", "1.sav.!.tmp-999999-1", "notes.txt", "0.sav.!.unreadable-x",
                             "notes.txt.tmp-999999-1", ".sav.!"})
        test::WriteText(bob + file, file);

    // The folder that holds the link stays: the delete fails, and says so.
    // Bob leaves the list all the same.
    EXPECT_FALSE(manager->DeletePlayer("Cy"));
    {
        test::LogLines log;
        EXPECT_FALSE(manager->DeletePlayer("Bob"));
        EXPECT_EQ(PlayerLines(log.lines), std::vector<std::string>{"Players: could not delete the saved games of "
                                                                   "'Bob': '" +
                                                                   UserData() + "/savegames/Bob' stays.\n"});
    }
    EXPECT_FALSE(manager->GetCurrentPlayer());
    EXPECT_EQ(manager->GetPlayerCount(), 1);
    EXPECT_FALSE(Exists(UserData() + "/savegames/Bob/0.sav.!"));
    EXPECT_FALSE(Exists(UserData() + "/savegames/Bob/1.sav.!"));
    EXPECT_TRUE(Exists(UserData() + "/savegames/Bob/link"));
    EXPECT_TRUE(Exists(outside + "/keep.txt"));
    for (const char* gone : {"0.sav.!.unreadable-2", "1.sav.!.tmp-999999-1"})
        EXPECT_FALSE(Exists(bob + gone)) << gone;
    for (const char* kept : {"notes.txt", "0.sav.!.unreadable-x", "notes.txt.tmp-999999-1", ".sav.!"})
        EXPECT_EQ(test::ReadText(bob + kept), kept);
    EXPECT_TRUE(manager->SaveGameExists("Ann", "0"));

    std::shared_ptr<PropertyStore> stored = ReadStored(UserData() + "/players/players.plrs");
    ASSERT_TRUE(stored && stored->GetNode("players"));
    EXPECT_FALSE(stored->GetNode("players")->HasChild("currentplayer"));
    EXPECT_EQ(stored->GetNode("players")->GetVector("playernames")->GetCount(), 1);

    // The empty name means the current player, and there is none: nothing
    // is deleted, not even a listed player whose name is empty.
    manager->GetPlayers().PushBack(std::make_shared<Player>(""));
    EXPECT_FALSE(manager->DeletePlayer(""));
    EXPECT_EQ(manager->GetPlayerCount(), 2);
    manager->GetPlayers().Erase(manager->GetPlayers().begin() + 1);
    EXPECT_TRUE(manager->SaveGameExists("Ann", "0"));

    // A player without files of his own is deleted whole.
    manager->GetPlayers().PushBack(std::make_shared<Player>("Dee"));
    EXPECT_TRUE(manager->DeletePlayer("Dee"));
    EXPECT_EQ(manager->GetPlayerCount(), 1);

    ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
    EXPECT_TRUE(manager->DeletePlayer(""));
    EXPECT_FALSE(manager->GetCurrentPlayer());
    EXPECT_EQ(manager->GetPlayerCount(), 0);
    EXPECT_FALSE(Exists(UserData() + "/savegames/Ann"));
    EXPECT_EQ(Make()->GetPlayerCount(), 0);
}

TEST_F(PlayerManagerTest, ACrashWhileSavingLeavesTheOldList)
{
    auto manager = MakeWith({"Ann"});
    for (int i = 0; i < 50; ++i)
        manager->GetPlayers().PushBack(std::make_shared<Player>("Player number " + std::to_string(i)));
    CrashWhileSaving([&] { manager->SavePlayers(); });

    auto reloaded = Make();
    ASSERT_EQ(reloaded->GetPlayerCount(), 1);
    EXPECT_EQ(reloaded->GetPlayers()[0]->GetName(), "Ann");
    const auto leftovers = [this] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(UserData() + "/players"))
            count += entry.path().filename().string().find(".tmp-") != std::string::npos;
        return count;
    };
    EXPECT_EQ(leftovers(), 1); // the killed save's temporary file
    EXPECT_TRUE(manager->SavePlayers()); // a later save still works
    EXPECT_EQ(Make()->GetPlayerCount(), 51);
    // The folder was listed for temporaries at its first write in this run,
    // before the killed save: its file goes at the first save of a later run.
    EXPECT_EQ(leftovers(), 1);
}

TEST_F(PlayerManagerTest, TheManifestCommandPicksTheVersion)
{
    MakeWith({"Ann"});
    PropertyNode command("", "Command");
    EXPECT_EQ(PlayerManager::CreateFromCommand(command, "1.0", factory)->GetPlayerCount(), 1);
    command.AddValue(PropertyValue::FromString("version", "", true));
    EXPECT_EQ(PlayerManager::CreateFromCommand(command, "1.0", factory)->GetVersion(), "1.0");
    command.AddValue(PropertyValue::FromString("version", "9", true));
    auto manager = PlayerManager::CreateFromCommand(command, "1.0", factory);
    EXPECT_EQ(manager->GetVersion(), "9");
    EXPECT_EQ(manager->GetPlayerCount(), 0);
}

// A saved game held for a question is read once: the next load of its file
// takes it without opening the file, once. A save or delete of a saved game,
// a change of player, another hold or a drop lets it go, and a load of
// another file does not take it.
TEST_F(PlayerManagerTest, AHeldSavedGameServesTheNextLoadOfItsFileOnce)
{
    const std::string file = UserData() + "/savegames/Ann/0.sav.!";
    struct Case {
        const char* what;
        std::function<void(PlayerManager&)> then;
        const char* loaded;
    } cases[] = {
        {"nothing", [](PlayerManager&) {}, "held"},
        {"a load of another file",
         [](PlayerManager& manager) {
             PropertyStore other;
             EXPECT_TRUE(manager.LoadSaveGame("Bob", "0", other));
             EXPECT_EQ(other.GetString("progress"), "Bob's");
         },
         "held"},
        {"a drop", [](PlayerManager& manager) { manager.DropHeldSaveGame(); }, "on disk"},
        {"a save", [](PlayerManager& manager) { manager.SaveSaveGame("Bob", *SaveData("Bob's"), "1"); }, "on disk"},
        {"a delete", [](PlayerManager& manager) { manager.DeleteSaveGame("Bob", "1"); }, "on disk"},
        {"a delete of a player's saved games", [](PlayerManager& manager) { manager.DeleteSaveGames("Bob"); },
         "on disk"},
        {"a change of player", [](PlayerManager& manager) { manager.SetCurrentPlayer("Bob"); }, "on disk"},
        {"another hold", [](PlayerManager& manager) { EXPECT_TRUE(manager.HoldSaveGame("Bob", "0")); }, "on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        auto manager = MakeWith({"Bob", "Ann"});
        ASSERT_TRUE(manager->SaveSaveGame("Bob", *SaveData("Bob's"), "0"));
        ASSERT_TRUE(manager->SaveSaveGame("Ann", *SaveData("held"), "0"));
        test::FileOpens opens(file);
        ASSERT_TRUE(opens.Watching());
        const PropertyStore* held = manager->HoldSaveGame("", "0");
        ASSERT_TRUE(held);
        EXPECT_EQ(held->GetString("progress"), "held");
        EXPECT_EQ(opens.Count(), 1);
        // The file changes behind the manager's back.
        auto other = Make();
        ASSERT_TRUE(other->SaveSaveGame("Ann", *SaveData("on disk"), "0"));

        c.then(*manager);
        PropertyStore loaded;
        EXPECT_TRUE(manager->LoadSaveGame("Ann", "0", loaded));
        EXPECT_EQ(loaded.GetString("progress"), c.loaded);
        EXPECT_EQ(loaded.GetPath(), UserData() + "/savegames/Ann/0.sav");
        EXPECT_TRUE(loaded.IsUntrusted());
        PropertyStore again;
        EXPECT_TRUE(manager->LoadSaveGame("Ann", "0", again));
        EXPECT_EQ(again.GetString("progress"), "on disk");
    }
    // A saved game that cannot be read holds nothing.
    auto manager = MakeWith({"Ann"});
    ASSERT_TRUE(manager->DeleteSaveGame("0"));
    EXPECT_FALSE(manager->HoldSaveGame("", "0"));
    test::WriteText(file, "not a saved game");
    EXPECT_FALSE(manager->HoldSaveGame("", "0"));
}

// Each player file that cannot be read, in each way: the next start, Play
// and the exit keep its bytes beside it in its folder when something takes
// its place, and leave the player's other files as they were. The next start,
// the file now the game's own again, keeps nothing more.
TEST_F(PlayerManagerTest, AnUnreadablePlayerFileIsKeptAsideBeforeAnythingTakesItsPlace)
{
    factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    const std::string players = UserData() + "/players";
    const struct {
        const char* what;
        std::string folder;
        std::string name;
    } kinds[] = {
        {"the player list", players, "players.plrs.!"},
        {"the profile", players, "Ann.plr.!"},
        {"the saved game", UserData() + "/savegames/Ann", "0.sav.!"},
        {"the high scores", players, "scores.xml.!"},
    };
    // Starts, plays (a new game when the saved game cannot be continued)
    // and exits, as the game does.
    const auto startPlayAndExit = [this] {
        auto manager = Make();
        Rand random(1);
        HighScoreManager scores("v1", "", random, factory);
        scores.Load();
        if (manager->GetCurrentPlayer() && !manager->HoldSaveGame("", "0")) {
            EXPECT_TRUE(manager->SaveSaveGame("", *SaveData("a new game"), "0"));
        }
        // Playing gives a player whose profile could not be read a level.
        const auto player = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
        if (player && player->level.empty())
            player->level = "tower";
        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_TRUE(scores.Save());
    };
    test::LogLines log;
    std::vector<std::string>& logged = log.lines;
    for (const auto& kind : kinds) {
        for (const test::UnreadableWay& way : test::UnreadableWays()) {
            SCOPED_TRACE(std::string(kind.what) + " " + way.what);
            DeleteFolderContents(UserData());
            {
                auto manager = Make();
                auto ann = std::make_shared<ProfiledPlayer>("Ann");
                ann->level = "tower";
                manager->GetPlayers().PushBack(ann);
                manager->SetCurrentPlayerDirect(ann);
                ASSERT_TRUE(manager->SavePlayers());
                ASSERT_TRUE(manager->SaveSaveGame("", *SaveData("room7"), "0"));
                Rand random(1);
                HighScoreManager scores("v1", "", random, factory);
                auto table = std::make_shared<HighScoreTable>(10, scores.GetUid());
                table->Insert(std::make_shared<HighScoreEntry>(scores.GetUid(), "Ann", 5));
                table->SetLastScore(-1);
                scores.GetTables()["story"] = table;
                ASSERT_TRUE(scores.Save());
            }
            std::map<std::string, std::string> before;
            for (const auto& other : kinds)
                before[other.folder + "/" + other.name] = test::ReadText(other.folder + "/" + other.name);
            const std::string file = kind.folder + "/" + kind.name;
            way.spoil(file);
            const std::string spoiled = test::ReadText(file);

            logged.clear();
            startPlayAndExit();
            EXPECT_EQ(test::KeptAside(kind.folder), std::vector<std::string>{kind.name + ".unreadable-1"});
            EXPECT_EQ(test::ReadText(file + ".unreadable-1"), spoiled);
            EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                    [&file](const std::string& line) {
                                        return line.find("Kept the") == 0 && line.find(file) != std::string::npos;
                                    }),
                      1);
            for (const auto& other : kinds) {
                if (&other != &kind) {
                    EXPECT_EQ(test::ReadText(other.folder + "/" + other.name),
                              before[other.folder + "/" + other.name])
                        << other.what;
                }
            }

            startPlayAndExit();
            EXPECT_EQ(test::KeptAside(kind.folder).size(), 1u);
            EXPECT_EQ(test::KeptAside(players).size() + test::KeptAside(UserData() + "/savegames/Ann").size(), 1u);
        }
    }
}

// A handed-over profile whose own entries (players/, savegames/, a player's
// folder, the player list, a profile, a saved game, the scores) are links
// to a copy of them outside, relative or absolute, to a device or a FIFO,
// or FIFOs themselves: the start, a Continue, a save, the removal of the
// player and the exit read nothing through them, change nothing outside
// the profile, open no FIFO and log one line for the entry.
TEST_F(PlayerManagerTest, LinksInAProfileFolderLeadNowhere)
{
    namespace fs = std::filesystem;
    const std::vector<std::string> places = {"players",           "savegames",         "savegames/Ann",
                                             "players/players.plrs.!", "players/Ann.plr.!", "savegames/Ann/0.sav.!",
                                             "players/scores.xml.!"};
    int round = 0;
    for (const std::string& place : places) {
        for (const test::OddEntry& odd : test::OddEntries()) {
            SCOPED_TRACE(place + ": " + odd.what);
            // A profile folder of its own, so that each entry is logged anew.
            SetUserDataApplicationName("Links " + std::to_string(round));
            const std::string outside = test::TempPath("links-outside-" + std::to_string(round++));
            fs::remove_all(outside);
            {
                auto manager = Make();
                auto ann = std::make_shared<ProfiledPlayer>("Ann");
                ann->level = "3";
                manager->GetPlayers().PushBack(std::make_shared<ProfiledPlayer>("Bob"));
                manager->GetPlayers().PushBack(ann);
                ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
                ASSERT_TRUE(manager->SaveSaveGame("", *SaveData("room7"), "0"));
                ASSERT_TRUE(manager->SavePlayers());
                Rand random(1);
                ASSERT_TRUE(HighScoreManager("v1", "", random, factory).Save());
            }
            // The entry's copy outside is what a followed link would find.
            const std::string entry = UserData() + "/" + place;
            fs::create_directories(outside);
            fs::copy(entry, outside + (fs::is_directory(entry) ? "/folder" : "/file"), fs::copy_options::recursive);
            test::FillOutsideFolder(outside);
            fs::remove_all(entry);
            odd.make(entry, outside);
            const fs::file_type made = fs::symlink_status(entry).type();
            const std::string before = test::TreeText(outside);
            test::FileOpens fifo(test::FifoToWatch(entry, outside));
            std::vector<std::string> leftAlone;
            const Platform::LogSink previous = Platform::SetLogSink([&leftAlone](const std::string& line) {
                if (line.find("Profile folder: left alone") != std::string::npos)
                    leftAlone.push_back(line);
            });

            // The start.
            auto manager = Make();
            Rand random(1);
            HighScoreManager scores("v1", "", random, factory);
            scores.Load();
            const bool listRead = place != "players" && place != "players/players.plrs.!";
            EXPECT_EQ(manager->GetPlayerCount(), listRead ? 2 : 0);
            if (!listRead)
                manager->GetPlayers().PushBack(std::make_shared<ProfiledPlayer>("Ann"));
            ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
            auto ann = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
            ASSERT_TRUE(ann);
            EXPECT_EQ(ann->level, place != "players" && place != "players/Ann.plr.!" ? "3" : "");
            // Continue.
            const bool saveRead = place.compare(0, 9, "savegames") != 0;
            EXPECT_EQ(manager->SaveGameExists("", "0"), saveRead);
            PropertyStore continued;
            EXPECT_EQ(manager->LoadSaveGame("", "0", continued), saveRead);
            // A save.
            ann->level = "4";
            manager->SaveSaveGame("", *SaveData("room8"), "0");
            manager->SavePlayers();
            // The removal of the player, and the exit: it fails where the
            // entry stands in place of his files or of the list.
            const bool inPlace = place == "players" || place == "players/players.plrs.!" ||
                                 place == "players/Ann.plr.!" || place.compare(0, 13, "savegames/Ann") == 0;
            EXPECT_EQ(manager->DeletePlayer("Ann"), !inPlace);
            manager->SavePlayers();
            scores.Save();

            Platform::SetLogSink(previous);
            EXPECT_EQ(leftAlone.size(), 1u);
            EXPECT_EQ(fifo.Count(), 0);
            EXPECT_EQ(fs::symlink_status(entry).type(), made);
            EXPECT_EQ(test::TreeText(outside), before);
        }
    }
}

// The player list builds players only: entries of any other type, unknown
// or of another class of the game, are left out with no message box, and
// nothing of them is made; the list is not as the game writes it from the
// first of them on.
TEST_F(PlayerManagerTest, EntriesOfOtherKindsAreLeftOutWithoutAMessageBox)
{
    auto sections = std::make_shared<test::CountingFactory>();
    factory->RegisterSharedFactory("Section", sections);
    factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    std::string unknown;
    for (int i = 0; i < 2000; ++i)
        unknown += "<Bogus" + std::to_string(i) + " name=\"X" + std::to_string(i) + "\"/>";
    const struct {
        const char* what;
        std::string entry;
    } cases[] = {
        {"unknown tags", unknown},
        {"a resource section", "<Section id=\"s\" name=\"Bob\"><Vector id=\"files\"/></Section>"},
        {"a score row", "<HighScoreEntry playername=\"Bob\" name=\"Bob\"/>"},
        {"a value", "<String>Bob</String>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList({kAnn, c.entry});
        test::BoxCatcher boxes;
        test::LogLines log;
        auto manager = Make();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(sections->made, 0);
        ASSERT_EQ(manager->GetPlayerCount(), 1);
        EXPECT_EQ(manager->GetCurrentPlayer()->GetName(), "Ann");
        EXPECT_EQ(PlayerLines(log.lines), std::vector<std::string>{test::RewrittenLine(
                                              "player list", UserData() + "/players/players.plrs", 6, 3)});
    }
}

// A list of which anything is left out stays as it is until the list is
// written; then it is kept aside whole, and the shorter list is read
// whole from then on.
TEST_F(PlayerManagerTest, AListReadInPartIsKeptWholeBeforeTheShorterListIsWritten)
{
    // Within the list's bytes, but longer as the game writes it.
    std::string compact;
    for (int i = 0; i < 11000; ++i)
        compact += StringFormat("<Player name=\"P%05d\"/>", i);
    const struct {
        const char* what;
        std::vector<std::string> entries;
    } cases[] = {
        {"an entry that is no player", {kAnn, "<Bogus name=\"Bob\" />"}},
        {"a name that is too long", {kAnn, "<Player name=\"" + std::string(17, 'B') + "\" />"}},
        {"a player listed twice", {kAnn, "<Player name=\"Bob\" />", kAnn}},
        {"more than the list as written has room for", {kAnn, compact}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        WriteList(c.entries);
        const std::string before = test::ReadText(ListFile());
        ASSERT_LE(before.size(), PlayerManager::kPlayerListBounds.fileBytes);
        auto manager = Make();
        ASSERT_GE(manager->GetPlayerCount(), 1);
        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"players.plrs.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(ListFile() + ".unreadable-1"), before);
        test::LogLines log;
        auto next = Make();
        EXPECT_TRUE(PlayerLines(log.lines).empty());
        EXPECT_EQ(next->GetPlayerCount(), manager->GetPlayerCount());
        EXPECT_TRUE(next->SavePlayers());
        EXPECT_EQ(test::KeptAside(UserData() + "/players").size(), 1u);
    }
}

// Right after the list's players are made, the list the game would write
// of them is compared with the file: wherever anything of the file is not
// as the game writes it (an order of attributes other than the writer's, a
// part the game does not take, a part given twice), one log line names the
// place where the file first differs, and the whole file is kept before the
// list is written; the next start reads the list whole.
TEST_F(PlayerManagerTest, AListNotAsTheGameWritesItIsNamedWhereItDiffersAndKeptWhole)
{
    factory->RegisterSharedFactory("ListedPlayer", std::make_shared<ListedPlayer::_Factory>());
    {
        auto manager = Make();
        auto ann = std::make_shared<ListedPlayer>("Ann");
        ann->motto = "m";
        manager->GetPlayers().PushBack(ann);
        manager->GetPlayers().PushBack(std::make_shared<Player>("Bob"));
        ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
        ASSERT_TRUE(manager->SavePlayers());
    }
    // <?xml version="1.0" encoding="utf-8" ?>
    // <root>
    // 	<Players id="players" version="1.0" currentplayer="Ann">
    // 		<Vector id="playernames">
    // 			<ListedPlayer name="Ann" motto="m" />
    // 			<Player name="Bob" />
    // 		</Vector>
    // 	</Players>
    // </root>
    const std::string list = UserData() + "/players/players.plrs";
    const std::string own = test::ReadDeciphered(list);
    const auto replaced = [&own](const std::string& from, const std::string& to) {
        return test::Replaced(own, from, to);
    };
    const std::string bob = "\t\t\t<Player name=\"Bob\" />\r\n";
    const std::string noCurrent = replaced(" currentplayer=\"Ann\"", "");
    const struct {
        const char* what;
        std::string text;
        // What the game writes of what it takes.
        std::string written;
        int players;
    } cases[] = {
        {"the list's attributes in another order",
         replaced("version=\"1.0\" currentplayer=\"Ann\"", "currentplayer=\"Ann\" version=\"1.0\""), own, 2},
        {"a player's attributes in another order", replaced("name=\"Ann\" motto=\"m\"", "motto=\"m\" name=\"Ann\""),
         own, 2},
        {"a player's name twice",
         replaced("motto=\"m\" />", "motto=\"m\">\r\n\t\t\t\t<String id=\"name\">Ann</String>\r\n\t\t\t</ListedPlayer>"),
         own, 2},
        {"a value in a player", replaced(" motto=\"m\"", " motto=\"m\" colour=\"red\""), own, 2},
        {"a node in a player", replaced("<Player name=\"Bob\" />", "<Player name=\"Bob\"><Bogus /></Player>"), own, 2},
        {"an entry that is no player", replaced(bob, bob + "\t\t\t<String>Cy</String>\r\n"), own, 2},
        {"a player listed twice", replaced(bob, bob + bob), own, 2},
        {"a text among the players", replaced(bob, "text" + bob), own, 2},
        {"a value in the list's node", replaced("currentplayer=\"Ann\"", "currentplayer=\"Ann\" colour=\"red\""), own,
         2},
        {"a node in the list's node", replaced("\t\t<Vector", "\t\t<Bogus id=\"x\" />\r\n\t\t<Vector"), own, 2},
        {"a text in the list's node", replaced("\t\t<Vector", "text<Vector"), own, 2},
        {"the list of names twice",
         replaced("\t\t<Vector", "\t\t<Vector id=\"playernames\">\r\n\t\t\t<Player name=\"Old\" />\r\n\t\t</Vector>\r\n"
                                 "\t\t<Vector"),
         own, 2},
        {"the list's node twice", replaced("\t<Players", "\t<Players id=\"players\" version=\"1.0\" />\r\n\t<Players"),
         own, 2},
        {"a node beside the list", replaced("\t<Players", "\t<Bogus id=\"x\" />\r\n\t<Players"), own, 2},
        {"an attribute of the root", replaced("<root>", "<root colour=\"red\">"), own, 2},
        {"the current player not listed", replaced("currentplayer=\"Ann\"", "currentplayer=\"Zed\""), noCurrent, 2},
        {"a current player of no player's name",
         replaced("currentplayer=\"Ann\"", "currentplayer=\"" + std::string(17, 'Z') + "\""), noCurrent, 2},
        {"another version", replaced("version=\"1.0\" currentplayer", "version=\"0.9\" currentplayer"),
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<root>\r\n\t<Players id=\"players\" version=\"1.0\">\r\n"
         "\t\t<Vector id=\"playernames\" />\r\n\t</Players>\r\n</root>\r\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        CreateDirectories(UserData() + "/players");
        test::WriteEnciphered(list, c.text);
        const std::string before = test::ReadText(ListFile());
        test::LogLines log;
        auto manager = Make();
        EXPECT_EQ(manager->GetPlayerCount(), c.players);
        EXPECT_EQ(PlayerLines(log.lines),
                  std::vector<std::string>{test::RewrittenLineOf("player list", list, c.written, c.text)});

        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"players.plrs.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(ListFile() + ".unreadable-1"), before);
        EXPECT_EQ(test::ReadDeciphered(list), c.written);
        test::LogLines next;
        EXPECT_EQ(Make()->GetPlayerCount(), c.players);
        EXPECT_TRUE(PlayerLines(next.lines).empty());
    }
}

// Right after a profile is read into its player, the profile the game would
// write of him is compared with the file: a profile not as the game writes
// it is named where it first differs, and the whole file is kept before the
// player's data is written. A removed player's profile that was not read
// in this run is read then and judged so, with the same lines: the game's
// own is deleted, any other kept. One put under a name the game has not met
// is kept before a save over it unless the player takes it whole.
TEST_F(PlayerManagerTest, AProfileNotAsTheGameWritesItIsNamedWhereItDiffersAndKeptWhole)
{
    const std::string profile = UserData() + "/players/Ann.plr";
    {
        auto manager = Make();
        auto ann = std::make_shared<ProfiledPlayer>("Ann");
        ann->level = "3";
        ann->notes = {"n"};
        manager->GetPlayers().PushBack(ann);
        ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
        ASSERT_TRUE(manager->SavePlayers());
    }
    // <?xml version="1.0" encoding="utf-8" ?>
    // <root>
    // 	<String id="version">1.0</String>
    // 	<AbstractPlayer id="player" level="3" note0="n" />
    // </root>
    const std::string own = test::ReadDeciphered(profile);
    const auto replaced = [&own](const std::string& from, const std::string& to) {
        return test::Replaced(own, from, to);
    };
    const std::string gold = replaced(" />", ">\r\n\t\t<Integer id=\"gold\">500</Integer>\r\n\t</AbstractPlayer>");
    const struct {
        const char* what;
        std::string text;
        // What the game writes of the player as taken.
        std::string written;
        const char* level;
    } cases[] = {
        {"the player's values in another order", replaced("level=\"3\" note0=\"n\"", "note0=\"n\" level=\"3\""), own,
         "3"},
        {"a part the player does not take", gold, own, "3"},
        {"a value the player does not take", replaced(" note0=\"n\"", " note0=\"n\" colour=\"red\""), own, "3"},
        {"a node beside the player", replaced("\t<AbstractPlayer", "\t<Bogus id=\"x\" />\r\n\t<AbstractPlayer"), own,
         "3"},
        {"another version", replaced(">1.0<", ">0.9<"), replaced(" level=\"3\" note0=\"n\"", ""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteEnciphered(profile, c.text);
        const std::string before = test::ReadText(profile + ".!");
        test::LogLines log;
        auto manager = Make();
        auto ann = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
        ASSERT_TRUE(ann);
        EXPECT_EQ(ann->level, c.level);
        std::vector<std::string> lines;
        std::copy_if(log.lines.begin(), log.lines.end(), std::back_inserter(lines), test::IsRewrittenLine);
        EXPECT_EQ(lines, std::vector<std::string>{test::RewrittenLineOf("profile", profile, c.written, c.text)});
        ann->level = "3";
        ann->notes = {"n"};
        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{"Ann.plr.!.unreadable-1"});
        EXPECT_EQ(test::ReadText(profile + ".!.unreadable-1"), before);
        EXPECT_EQ(test::ReadDeciphered(profile), own);
        test::LogLines next;
        EXPECT_EQ(std::dynamic_pointer_cast<ProfiledPlayer>(Make()->GetCurrentPlayer())->level, "3");
        EXPECT_TRUE(std::none_of(next.lines.begin(), next.lines.end(), test::IsRewrittenLine));
        std::filesystem::remove(profile + ".!.unreadable-1");
    }

    // A removed player's profile goes with him when it is the game's own;
    // else it is kept. One never read in this run is read then as one read
    // before is, with the same lines; one read before and changed since by
    // another program is not the game's, nor is any of a player the game
    // cannot make again. Each is under a name no earlier step met, so that
    // what the player takes decides.
    enum Lines { kNone, kAsRead, kNotWritten };
    const struct {
        const char* what;
        const char* name;
        // Whether the factory makes players of his kind.
        bool madeAgain;
        bool readBefore;
        std::string text;
        // What another program then puts in its place, if anything.
        std::string changed;
        Lines lines;
    } removed[] = {
        {"the game's own profile", "Bob", true, false, own, "", kNone},
        {"a part the player does not take", "Cy", true, false, gold, "", kAsRead},
        {"a part the player does not take, read before", "Dee", true, true, gold, "", kAsRead},
        {"the game's own profile, read before, then changed", "Eve", true, true, own,
         replaced("level=\"3\"", "level=\"4\""), kNotWritten},
        {"a player the game cannot make again", "Hal", false, false, own, "", kNotWritten},
    };
    for (const auto& c : removed) {
        SCOPED_TRACE(c.what);
        const std::string profile = UserData() + "/players/" + c.name + ".plr";
        const std::string kept = profile + ".!.unreadable-1";
        auto manager = Make();
        if (c.madeAgain) {
            manager->GetPlayers().PushBack(std::make_shared<ProfiledPlayer>(c.name));
        } else {
            manager->GetPlayers().PushBack(std::make_shared<ListedPlayer>(c.name));
        }
        test::WriteEnciphered(profile, c.text);
        test::LogLines log;
        if (c.readBefore) {
            ASSERT_TRUE(manager->SetCurrentPlayer(c.name));
        }
        if (!c.changed.empty()) {
            test::WriteEnciphered(profile, c.changed);
        }
        const std::string before = test::ReadText(profile + ".!");
        EXPECT_TRUE(manager->DeletePlayer(c.name));
        EXPECT_FALSE(Exists(profile + ".!"));
        if (c.lines == kNone) {
            EXPECT_EQ(test::KeptAside(UserData() + "/players"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(test::KeptAside(UserData() + "/players"),
                      std::vector<std::string>{std::string(c.name) + ".plr.!.unreadable-1"});
            EXPECT_EQ(test::ReadText(kept), before);
        }
        std::vector<std::string> lines;
        std::copy_if(log.lines.begin(), log.lines.end(), std::back_inserter(lines), [](const std::string& line) {
            return test::IsRewrittenLine(line) || line.rfind("Kept ", 0) == 0;
        });
        const std::string stored = profile + ".!";
        switch (c.lines) {
        case kNone: EXPECT_EQ(lines, std::vector<std::string>{}); break;
        case kAsRead:
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 test::RewrittenLineOf("profile", profile, own, c.text),
                                 "Kept the profile '" + stored + "', which is not as the game writes it, as '" + kept +
                                     "'.\n"}));
            break;
        case kNotWritten:
            EXPECT_EQ(lines, std::vector<std::string>{"Kept '" + stored + "', which the game did not write, as '" +
                                                      kept + "'.\n"});
            break;
        }
        std::filesystem::remove(kept);
    }

    // A profile that another program puts under a name the game has not met
    // (the player's read found none) is kept before the game saves over it,
    // unless the player takes it whole.
    for (const bool ownProfile : {true, false}) {
        SCOPED_TRACE(ownProfile ? "the game's own profile, saved over" : "a part the player does not take, saved over");
        const std::string name = ownProfile ? "Fay" : "Gus";
        const std::string profile = UserData() + "/players/" + name + ".plr";
        auto manager = Make();
        auto player = std::make_shared<ProfiledPlayer>(name);
        manager->GetPlayers().PushBack(player);
        ASSERT_TRUE(manager->SetCurrentPlayer(name));
        player->level = "3";
        player->notes = {"n"};
        test::WriteEnciphered(profile, ownProfile ? own : gold);
        const std::string before = test::ReadText(profile + ".!");
        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_EQ(test::ReadDeciphered(profile), own);
        EXPECT_EQ(test::KeptAside(UserData() + "/players"),
                  ownProfile ? std::vector<std::string>{} : std::vector<std::string>{name + ".plr.!.unreadable-1"});
        if (!ownProfile) {
            EXPECT_EQ(test::ReadText(profile + ".!.unreadable-1"), before);
        }
    }
}

// A list the game writes is read back whole and written back as it was, up
// to its bound: 1,100 players in some 242 KB, then players added while
// CanAddPlayer says they fit. What no longer fits is not written: one more
// player, or a longer name, fails the save, and the list written before
// reads back whole.
TEST_F(PlayerManagerTest, AListUpToItsBoundIsReadAndWrittenBackWhole)
{
    factory->RegisterSharedFactory("ListedPlayer", std::make_shared<ListedPlayer::_Factory>());
    const size_t bound = PlayerManager::kPlayerListBounds.fileBytes;
    const auto listed = [](int i) {
        auto player = std::make_shared<ListedPlayer>(StringFormat("Player %04d", i));
        player->motto = std::string(175, 'm');
        return player;
    };
    auto manager = Make();
    for (int i = 0; i < 1100; ++i)
        manager->GetPlayers().PushBack(listed(i));
    manager->SetCurrentPlayerDirect(manager->GetPlayers()[0]);
    test::LogLines written;
    EXPECT_TRUE(manager->SavePlayers());
    EXPECT_GT(test::ReadText(ListFile()).size(), size_t(240) << 10);
    // The bound holds fewer than 1200 such players: a list that takes 2000
    // has no bound.
    int players = 1100;
    for (; players < 2000; ++players) {
        const std::shared_ptr<ListedPlayer> player = listed(players);
        if (!manager->CanAddPlayer(*player))
            break;
        manager->GetPlayers().PushBack(player);
    }
    ASSERT_LT(players, 2000) << "CanAddPlayer took every player";
    EXPECT_GT(players, 1100);
    // The last one's motto takes up the room that is left.
    const std::shared_ptr<ListedPlayer> last = listed(players);
    int fits = -1;
    for (int low = 0, high = 175; low <= high;) {
        const int length = (low + high) / 2;
        last->motto.assign(static_cast<size_t>(length), 'm');
        if (manager->CanAddPlayer(*last)) {
            fits = length;
            low = length + 1;
        } else {
            high = length - 1;
        }
    }
    ASSERT_GE(fits, 0);
    last->motto.assign(static_cast<size_t>(fits), 'm');
    manager->GetPlayers().PushBack(last);
    ++players;
    EXPECT_FALSE(manager->CanAddPlayer(*manager->GetPlayers()[0])); // listed already
    EXPECT_TRUE(manager->SavePlayers());
    EXPECT_TRUE(PlayerLines(written.lines).empty());
    const std::string file = test::ReadText(ListFile());
    EXPECT_LE(file.size(), bound);

    test::LogLines read;
    auto next = Make();
    EXPECT_TRUE(PlayerLines(read.lines).empty());
    EXPECT_EQ(next->GetPlayerCount(), players);
    EXPECT_TRUE(next->SavePlayers());
    EXPECT_EQ(test::ReadText(ListFile()), file);

    const struct {
        const char* what;
        std::function<void(PlayerManager&)> change;
    } cases[] = {
        {"one more player", [&](PlayerManager& m) { m.GetPlayers().PushBack(listed(players)); }},
        {"a longer name", [](PlayerManager& m) { m.GetCurrentPlayer()->SetName("Player 0000 NAME"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto full = Make();
        c.change(*full);
        test::LogLines failed;
        EXPECT_FALSE(full->SavePlayers());
        EXPECT_EQ(std::count_if(failed.lines.begin(), failed.lines.end(),
                                [](const std::string& line) {
                                    return line.find("players.plrs.!'") != std::string::npos &&
                                           line.find("larger than the game reads back") != std::string::npos;
                                }),
                  1);
        EXPECT_EQ(test::ReadText(ListFile()), file);
        EXPECT_EQ(Make()->GetPlayerCount(), players);
    }
    EXPECT_TRUE(test::KeptAside(UserData() + "/players").empty());
}

// A player whose name another program wrote in Latin-1 keeps his name's
// bytes: his profile and his saved game (under the file-name escape of
// those bytes) are found, their strings read back as stored, and the
// list, read and written again, stays as it was, with no copy kept.
TEST_F(PlayerManagerTest, ANameOfLatin1BytesKeepsItsFilesAndTheListItsBytes)
{
    const std::string name = "Jos\xe9";
    const std::string progress = "Caf\xe9 \xff\r\n  two  spaces ";
    {
        auto manager = Make();
        for (const std::string& player : {std::string("Ann"), name})
            manager->GetPlayers().PushBack(std::make_shared<ProfiledPlayer>(player));
        ASSERT_TRUE(manager->SetCurrentPlayer(name));
        auto jose = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
        jose->level = "tower \xe9";
        jose->notes = {" ", "\t\r\n"};
        std::shared_ptr<PropertyStore> save = SaveData(progress);
        ASSERT_TRUE(manager->SaveSaveGame("", *save, "0"));
        ASSERT_TRUE(manager->SavePlayers());
    }
    ASSERT_TRUE(Exists(UserData() + "/savegames/Jos#E9/0.sav.!"));
    std::string list = test::ReadText(ListFile());
    CipherBuffer(&list[0], list.size());
    EXPECT_NE(list.find("currentplayer=\"Jos\xe9\""), std::string::npos) << "the name's bytes as they are";
    const std::string before = test::ReadText(ListFile());
    const std::string savedBefore = test::ReadText(UserData() + "/savegames/Jos#E9/0.sav.!");

    test::LogLines log;
    auto manager = Make();
    ASSERT_TRUE(manager->GetCurrentPlayer());
    EXPECT_EQ(manager->GetCurrentPlayer()->GetName(), name);
    auto jose = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
    ASSERT_TRUE(jose && jose->loaded);
    EXPECT_EQ(jose->level, "tower \xe9");
    EXPECT_EQ(jose->notes, (std::vector<std::string>{" ", "\t\r\n"}));
    EXPECT_TRUE(manager->SaveGameExists("", "0"));
    PropertyStore loaded;
    ASSERT_TRUE(manager->LoadSaveGame("", "0", loaded));
    EXPECT_EQ(loaded.GetString("progress"), progress);
    EXPECT_TRUE(manager->SaveSaveGame("", "0", loaded));
    EXPECT_TRUE(manager->SavePlayers());
    EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(), test::IsRewrittenLine));
    EXPECT_EQ(test::ReadText(ListFile()), before);
    EXPECT_EQ(test::ReadText(UserData() + "/savegames/Jos#E9/0.sav.!"), savedBefore);
    EXPECT_TRUE(test::KeptAside(UserData() + "/players").empty());
    EXPECT_TRUE(test::KeptAside(UserData() + "/savegames/Jos#E9").empty());
}

// A player file that is not the text the game writes in its place from
// what it reads (markup the parser skips or the tree does not hold, also
// characters the parser skips as white space) is read all the same, and
// kept whole before the game writes its own, with one log line naming the
// place where it first differs.
TEST_F(PlayerManagerTest, PlayerFilesNotAsTheGameWritesThemAreReadAndKeptWhole)
{
    const std::string comment = "<!-- ALICE: my sister's player, do not delete -->";
    const auto rewrite = [](const std::string& stored, const std::function<void(std::string&)>& change) {
        std::string text = test::ReadText(stored);
        CipherBuffer(&text[0], text.size());
        change(text);
        CipherBuffer(&text[0], text.size());
        test::WriteText(stored, text);
    };
    const auto after = [](const std::string& markup, const std::string& added) {
        return [markup, added](std::string& text) { text.insert(text.find(markup) + markup.size(), added); };
    };
    const std::string list = "players/players.plrs";
    const struct {
        const char* what;
        const char* kind;
        std::string file;
        std::function<void(std::string&)> change;
        size_t line;
        size_t column;
    } cases[] = {
        {"a comment in the list", "player list", list, after("<root>", comment), 2, 7},
        {"a comment holding a reference", "player list", list, after("<root>", "<!-- &#12 -->"), 2, 7},
        {"a style sheet", "player list", list,
         after("?>\r\n", "<?xml-stylesheet type=\"text/xsl\" href=\"players.xsl\"?>\r\n"), 2, 2},
        {"a comment after the list", "player list", list, after("</root>", comment), 8, 8},
        {"a document type", "player list", list, after("?>", "<!DOCTYPE root>"), 1, 40},
        {"a text after the list", "player list", list, after("</root>", "note"), 8, 8},
        {"a byte-order mark", "player list", list, [](std::string& text) { text.insert(0, "\xef\xbb\xbf"); }, 1, 1},
        {"another declaration", "player list", list,
         [](std::string& text) { text.replace(0, text.find("?>"), "<?xml version=\"1.0\""); }, 1, 20},
        {"a second root", "player list", list, after("</root>", "<root/>"), 8, 8},
        {"a root of another tag", "player list", list,
         [](std::string& text) {
             text.replace(text.find("<root>"), 6, "<list>");
             text.replace(text.find("</root>"), 7, "</list>");
         },
         2, 2},
        {"U+FEFF after the list's root", "player list", list, after("<root>", "\xef\xbb\xbf"), 2, 7},
        {"U+FFFE between attributes", "player list", list, after("<Players id=\"players\"", "\xef\xbf\xbe"), 3, 23},
        {"U+FFFF as an element's only text", "player list", list, after("<Vector id=\"playernames\">", "\xef\xbf\xbf"),
         4, 28},
        {"a comment in a profile", "profile", "players/Ann.plr", after("<root>", comment), 2, 7},
        {"U+FEFF after a profile's root", "profile", "players/Ann.plr", after("<root>", "\xef\xbb\xbf"), 2, 7},
        {"a comment in a saved game", "saved game", "savegames/Ann/0.sav", after("<root>", comment), 2, 7},
        {"U+FFFF after a saved game's root", "saved game", "savegames/Ann/0.sav", after("<root>", "\xef\xbf\xbf"), 2,
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFolderContents(UserData());
        {
            auto manager = Make();
            auto ann = std::make_shared<ProfiledPlayer>("Ann");
            ann->level = "tower";
            manager->GetPlayers().PushBack(ann);
            ASSERT_TRUE(manager->SetCurrentPlayer("Ann"));
            ASSERT_TRUE(manager->SaveSaveGame("", *SaveData("room7"), "0"));
            ASSERT_TRUE(manager->SavePlayers());
        }
        const std::string stored = UserData() + "/" + c.file + kEncipheredSuffix;
        rewrite(stored, c.change);
        const std::string before = test::ReadText(stored);
        test::LogLines log;
        auto manager = Make();
        ASSERT_TRUE(manager->HasPlayer("Ann"));
        auto ann = std::dynamic_pointer_cast<ProfiledPlayer>(manager->GetCurrentPlayer());
        ASSERT_TRUE(ann && ann->loaded);
        EXPECT_EQ(ann->level, "tower");
        PropertyStore saved;
        ASSERT_TRUE(manager->LoadSaveGame("", "0", saved));
        EXPECT_EQ(saved.GetString("progress"), "room7");
        std::vector<std::string> lines;
        std::copy_if(log.lines.begin(), log.lines.end(), std::back_inserter(lines), test::IsRewrittenLine);
        EXPECT_EQ(lines, std::vector<std::string>{
                             test::RewrittenLine(c.kind, UserData() + "/" + c.file, c.line, c.column)});
        EXPECT_TRUE(manager->SaveSaveGame("", "0", saved));
        EXPECT_TRUE(manager->SavePlayers());
        EXPECT_EQ(test::ReadText(stored + ".unreadable-1"), before);
    }
}
