#include "engine/script/PlayerManager.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UTF8String.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerFile.h"
#include "engine/script/PropertyStore.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace Ov2 {

namespace {

const char kPlayerListWhat[] = "player list";
const char kProfileWhat[] = "profile";
const char kSaveGameWhat[] = "saved game";

// Whether a name in a player's saved-game folder is one the game may give a
// saved game: "<save>.sav.!", <save> as EscapeFileName writes a save name
// (SaveGameName), whatever the name. A file of the user's so named cannot be
// told from the game's; ".hidden.sav.!" or "a#zz.sav.!" the game never
// writes.
bool IsSaveGameFileName(const std::string& name)
{
    const std::string suffix = GetStorageFileName(".sav", kPlayerFileMode);
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return IsEscapedFileName(name.substr(0, name.size() - suffix.size()));
}

} // namespace

PlayerManager::PlayerManager(const std::string& version, const std::shared_ptr<ObjectFactory>& factory)
    : m_Factory(factory), m_Version(version)
{
}

PlayerManager::~PlayerManager() = default;

std::shared_ptr<PlayerManager> PlayerManager::CreateFromCommand(const PropertyNode& command,
                                                                const std::string& fallbackVersion,
                                                                const std::shared_ptr<ObjectFactory>& factory)
{
    std::string version = fallbackVersion;
    if (command.HasChild("version") && !command.GetString("version").empty())
        version = command.GetString("version");
    auto manager = std::make_shared<PlayerManager>(version, factory);
    manager->LoadPlayers();
    return manager;
}

bool PlayerManager::IsPlayerName(const std::string& name)
{
    // Characters as the text counts and draws them (UTF8String::Length);
    // none of the game's input takes more than four bytes.
    return !name.empty() && name.size() <= 4 * kMaxNameCharacters &&
           static_cast<size_t>(UTF8String(name).Length()) <= kMaxNameCharacters;
}

std::string PlayerManager::GetPlayersFolder() const
{
    return GetUserDataPath(m_PlayersFolder);
}

std::string PlayerManager::GetPlayerListFile() const
{
    return GetUserDataPath(PlayerListName());
}

std::string PlayerManager::GetProfileFile(const std::string& playerName) const
{
    const std::string name = ProfileName(playerName);
    return name.empty() ? name : GetUserDataPath(name);
}

std::string PlayerManager::GetSaveGameFolder(const std::string& playerName) const
{
    const std::string name = SaveGameFolderName(playerName);
    return name.empty() ? name : GetUserDataPath(name);
}

std::string PlayerManager::GetSaveGameFile(const std::string& playerName, const std::string& saveName) const
{
    const std::string name = SaveGameName(playerName, saveName);
    return name.empty() ? name : GetUserDataPath(name);
}

std::string PlayerManager::PlayerListName() const
{
    return m_PlayersFolder + "/players.plrs";
}

std::string PlayerManager::ProfileName(const std::string& playerName) const
{
    const std::string safe = EscapeFileName(playerName);
    return safe.empty() ? safe : m_PlayersFolder + "/" + safe + ".plr";
}

std::string PlayerManager::SaveGameFolderName(const std::string& playerName) const
{
    const std::string safe = EscapeFileName(playerName);
    return safe.empty() ? safe : m_SaveGamesFolder + "/" + safe;
}

std::string PlayerManager::SaveGameName(const std::string& playerName, const std::string& saveName) const
{
    const std::string folder = SaveGameFolderName(playerName);
    const std::string safe = EscapeFileName(saveName);
    if (folder.empty() || safe.empty())
        return std::string();
    return folder + "/" + safe + ".sav";
}

bool PlayerManager::ResolvePlayer(const std::string& name, std::string& resolved) const
{
    if (!name.empty()) {
        resolved = name;
        return true;
    }
    if (!m_CurrentPlayer || m_CurrentPlayer->GetName().empty())
        return false;
    resolved = m_CurrentPlayer->GetName();
    return true;
}

std::shared_ptr<PropertyVector> PlayerManager::AddListFrame(PropertyStore& store,
                                                           const std::optional<std::string>& current) const
{
    std::shared_ptr<PropertyNode> players = store.AddNode("players", "Players");
    players->AddValue(PropertyValue::FromString("version", m_Version, true));
    if (current)
        players->AddValue(PropertyValue::FromString("currentplayer", *current, true));
    return players->AddVector("playernames");
}

void PlayerManager::LoadPlayers()
{
    PropertyStore store;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    const std::string list = PlayerListName();
    if (!ReadPlayerFile(folder, list, kPlayerListBounds, store, kPlayerListWhat))
        return;
    std::shared_ptr<PropertyNode> players = store.GetNode("players");
    if (!IsOfVersion(players.get(), m_Version)) {
        MarkPlayerFileToKeep(folder, list, kPlayerListWhat, ProfileFolder::KeepReason::kNotAsWritten);
    } else {
        // A current player of a name that no player has is left out.
        const std::string current = players->GetString("currentplayer");
        const bool named = players->GetValue("currentplayer") && IsPlayerName(current);
        // Players are taken while the list, as SavePlayers writes it, stays
        // within its bounds.
        PropertyStore written;
        const std::shared_ptr<PropertyVector> writtenNames =
            AddListFrame(written, named ? std::optional<std::string>(current) : std::nullopt);
        PlayerFileReading reading(written, *writtenNames, kPlayerListBounds);
        const std::shared_ptr<PropertyVector> names = players->GetVector("playernames");
        if (names)
            TakePlayers(*names, reading);
        if (named) {
            auto found = m_Players.IsEmpty() ? m_Players.end() : FindPlayer(current);
            if (found != m_Players.end())
                m_CurrentPlayer = *found;
            else
                reading.LeaveOut();
        }
        reading.Finish(store, names.get(), folder, list, kPlayerListWhat);
    }
    if (!m_Players.IsEmpty())
        LoadPlayer();
}

void PlayerManager::TakePlayers(const PropertyVector& entries, PlayerFileReading& reading)
{
    std::unordered_set<std::string, KeyedHash> listed;
    for (const std::shared_ptr<AbstractPlayer>& player : m_Players)
        listed.insert(EscapeFileName(player->GetName()));
    for (const PropertyPtr& entry : entries.GetElements()) {
        const std::shared_ptr<AbstractPlayer> player =
            m_Factory && entry && entry->IsNode() ? m_Factory->CreatePlayerFileEntry<AbstractPlayer>(entry) : nullptr;
        // Only players with names the game gives, each once: a second entry
        // of the same player would share his files.
        if (!player || !IsPlayerName(player->GetName()) || !listed.insert(EscapeFileName(player->GetName())).second) {
            reading.LeaveOut();
            continue;
        }
        auto saved = std::make_shared<PropertyNode>(std::string(), std::string());
        player->SaveToProperties(*saved);
        reading.LeaveOut(CountNotWrittenBack(*entry, saved.get()));
        if (reading.Take(saved))
            m_Players.PushBack(player);
    }
}

void PlayerManager::FillList(PropertyStore& store, const AbstractPlayer* added) const
{
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(kPlayerListBounds);
    const AbstractPlayer* current = added ? added : m_CurrentPlayer.get();
    const std::shared_ptr<PropertyVector> names =
        AddListFrame(store, current ? std::optional<std::string>(current->GetName()) : std::nullopt);
    const auto add = [&names](const AbstractPlayer& player) {
        player.SaveToProperties(*names->AddNode(std::string(), std::string()));
    };
    for (const std::shared_ptr<AbstractPlayer>& player : m_Players)
        add(*player);
    if (added)
        add(*added);
}

bool PlayerManager::CanAddPlayer(const AbstractPlayer& player) const
{
    if (!IsPlayerName(player.GetName()) || HasPlayer(player.GetName()))
        return false;
    PropertyStore store;
    FillList(store, &player);
    return store.IsWithinBounds();
}

bool PlayerManager::SavePlayers()
{
    // All players or none: a list that cannot hold them all is not written.
    PropertyStore store;
    FillList(store, nullptr);
    bool saved = SavePlayerFile(ProfileFolder::OfUserData(), PlayerListName(), kPlayerListBounds, store);
    if (!m_Players.IsEmpty() && m_CurrentPlayer)
        saved = SavePlayer() && saved;
    return saved;
}

bool PlayerManager::LoadPlayer()
{
    if (!m_CurrentPlayer)
        return false;
    const std::string name = ProfileName(m_CurrentPlayer->GetName());
    const ProfileFolder folder = ProfileFolder::OfUserData();
    PropertyStore store;
    if (name.empty() || !ReadPlayerFile(folder, name, kProfileBounds, store, kProfileWhat))
        return false;
    if (!IsOfVersion(&store, m_Version)) {
        MarkPlayerFileToKeep(folder, name, kProfileWhat, ProfileFolder::KeepReason::kNotAsWritten);
        return false;
    }
    const std::shared_ptr<PropertyNode> data = store.GetNode("player");
    m_CurrentPlayer->LoadData(data.get());
    // What the profile holds that the player does not take.
    PropertyStore written;
    FillProfile(written);
    NoteReadInPart(folder, name, kProfileWhat, CountNotWrittenBack(store, &written));
    return true;
}

bool PlayerManager::SavePlayer()
{
    if (!m_CurrentPlayer)
        return false;
    PropertyStore store;
    // An empty profile writes nothing and leaves an existing file alone.
    if (!FillProfile(store))
        return true;
    const std::string name = ProfileName(m_CurrentPlayer->GetName());
    if (name.empty())
        return false;
    return SavePlayerFile(ProfileFolder::OfUserData(), name, kProfileBounds, store);
}

bool PlayerManager::FillProfile(PropertyStore& store) const
{
    auto node = std::make_shared<PropertyNode>("player", "AbstractPlayer");
    m_CurrentPlayer->SaveData(*node);
    store.AddValue(PropertyValue::FromString("version", m_Version, false));
    store.Add(node);
    return node->HasChildren();
}

bool PlayerManager::SetCurrentPlayer(const std::string& name)
{
    auto found = FindPlayer(name);
    if (found == m_Players.end())
        return false;
    DropHeldSaveGame();
    const std::shared_ptr<AbstractPlayer> next = *found;
    if (m_CurrentPlayer) {
        SavePlayer();
        m_CurrentPlayer->OnDeselect();
    }
    m_CurrentPlayer = next;
    LoadPlayer();
    return true;
}

bool PlayerManager::DeletePlayer(const std::string& name)
{
    auto found = FindPlayer(name);
    if (found == m_Players.end())
        return false;
    const std::shared_ptr<AbstractPlayer> player = *found;
    if (player == m_CurrentPlayer) {
        player->OnDeselect();
        m_CurrentPlayer.reset();
    }
    DropHeldSaveGame();
    // He leaves the list all the same; what stays where his files were is
    // named.
    bool deleted = true;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    const auto gone = [&](bool removed, const std::string& entry, const char* what) {
        if (removed || !folder.HasEntry(entry))
            return;
        LogPrintf("Players: could not delete the %s of '%s': '%s' stays.\n", what, player->GetName().c_str(),
                  folder.PathOf(entry).c_str());
        deleted = false;
    };
    if (const std::string saveGames = SaveGameFolderName(player->GetName()); !saveGames.empty())
        gone(folder.DeleteFolder(saveGames, IsSaveGameFileName, PlayerFileCheck(kSavedGameBounds)), saveGames,
             "saved games");
    if (const std::string profile = ProfileName(player->GetName()); !profile.empty()) {
        const std::string file = GetStorageFileName(profile, kPlayerFileMode);
        gone(folder.DeleteFile(file, PlayerFileCheck(kProfileBounds)), file, "profile");
    }
    auto position = m_Players.Find(player);
    if (position != m_Players.end())
        m_Players.Erase(position);
    const bool listSaved = SavePlayers();
    return deleted && listSaved;
}

bool PlayerManager::HasPlayer(const std::string& name) const
{
    const std::string safe = EscapeFileName(name);
    for (const std::shared_ptr<AbstractPlayer>& player : m_Players)
        if (EscapeFileName(player->GetName()) == safe)
            return true;
    return false;
}

PlayerManager::PlayerList::iterator PlayerManager::FindPlayer(const std::string& name)
{
    if (name.empty())
        return m_CurrentPlayer ? m_Players.Find(m_CurrentPlayer) : m_Players.end();
    const std::string safe = EscapeFileName(name);
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (EscapeFileName((*it)->GetName()) == safe)
            return it;
    return m_Players.end();
}

std::string PlayerManager::ResolveSaveGameName(const std::string& player, const std::string& saveName) const
{
    std::string name;
    if (!ResolvePlayer(player, name))
        return std::string();
    return SaveGameName(name, saveName);
}

bool PlayerManager::LoadSaveGame(const std::string& player, PropertyStore& store, const std::string& saveName)
{
    const std::string name = ResolveSaveGameName(player, saveName);
    if (name.empty())
        return false;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    const std::string file = folder.PathOf(name);
    store.SetStorageMode(kPlayerFileMode);
    store.AddFile(file);
    store.SetPath(file);
    if (m_HeldSaveGame && m_HeldSaveGameFile == file) {
        // The held tree's parts move over; nothing is copied.
        const std::unique_ptr<PropertyStore> held = std::move(m_HeldSaveGame);
        m_HeldSaveGameFile.clear();
        store.SetUntrusted(kSavedGameBounds);
        for (const PropertyPtr& child : held->GetChildren())
            store.Add(child);
        return true;
    }
    if (!PlayerFileExists(folder, name)) {
        LogPrintf("The ENCRYPTED file '%s' couldn't be loaded.\n", file.c_str());
        return false;
    }
    return ReadPlayerFile(folder, name, kSavedGameBounds, store, kSaveGameWhat);
}

bool PlayerManager::SaveSaveGame(const std::string& player, PropertyStore& store, const std::string& saveName)
{
    const std::string name = ResolveSaveGameName(player, saveName);
    if (name.empty())
        return false;
    DropHeldSaveGame();
    const ProfileFolder folder = ProfileFolder::OfUserData();
    store.SetPath(folder.PathOf(name));
    return SavePlayerFile(folder, name, kSavedGameBounds, store);
}

bool PlayerManager::SaveGameExists(const std::string& player, const std::string& saveName) const
{
    const std::string name = ResolveSaveGameName(player, saveName);
    return !name.empty() && PlayerFileExists(ProfileFolder::OfUserData(), name);
}

bool PlayerManager::DeleteSaveGame(const std::string& player, const std::string& saveName)
{
    DropHeldSaveGame();
    const std::string name = ResolveSaveGameName(player, saveName);
    return !name.empty() && ProfileFolder::OfUserData().DeleteFile(GetStorageFileName(name, kPlayerFileMode),
                                                                   PlayerFileCheck(kSavedGameBounds));
}

bool PlayerManager::DeleteSaveGames(const std::string& player)
{
    DropHeldSaveGame();
    std::string name;
    if (!ResolvePlayer(player, name))
        return false;
    const std::string folder = SaveGameFolderName(name);
    return !folder.empty() &&
           ProfileFolder::OfUserData().DeleteFolder(folder, IsSaveGameFileName, PlayerFileCheck(kSavedGameBounds));
}

bool PlayerManager::LoadSaveGameOfVersion(const std::string& player, PropertyStore& store,
                                          const std::string& saveName)
{
    if (!LoadSaveGame(player, store, saveName))
        return false;
    if (IsOfVersion(&store, m_Version))
        return true;
    store.Clear();
    MarkPlayerFileToKeep(ProfileFolder::OfUserData(), ResolveSaveGameName(player, saveName), kSaveGameWhat,
                         ProfileFolder::KeepReason::kNotAsWritten);
    return false;
}

const PropertyStore* PlayerManager::HoldSaveGame(const std::string& player, const std::string& saveName)
{
    DropHeldSaveGame();
    auto store = std::make_unique<PropertyStore>();
    if (!LoadSaveGameOfVersion(player, *store, saveName))
        return nullptr;
    m_HeldSaveGameFile = store->GetPath();
    m_HeldSaveGame = std::move(store);
    return m_HeldSaveGame.get();
}

void PlayerManager::NoteSaveGameLeftOut(const std::string& player, const std::string& saveName, size_t notTaken)
{
    const std::string name = ResolveSaveGameName(player, saveName);
    if (!name.empty())
        NoteReadInPart(ProfileFolder::OfUserData(), name, kSaveGameWhat, notTaken);
}

void PlayerManager::DropHeldSaveGame()
{
    m_HeldSaveGame.reset();
    m_HeldSaveGameFile.clear();
}

bool PlayerManager::LoadSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store)
{
    return LoadSaveGame(player, store, saveName);
}

bool PlayerManager::SaveSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store)
{
    return SaveSaveGame(player, store, saveName);
}

bool PlayerManager::DeleteSaveGame(const std::string& saveName)
{
    return DeleteSaveGame(std::string(), saveName);
}

} // namespace Ov2
