/*
 * Keeps the player list, the current player, each player's profile and the players' saved games as
 * player files in the user-data profile folder. Each read follows one path: ReadPlayerFile parses
 * the file, a Take step turns it into players or profile data, a Fill step renders what the game
 * would write, and JudgePlayerFile compares that rendering with the text read. Writes go through
 * SavePlayerFile with a check (ListCheck, ProfileCheck or SavedGameFormCheck) that repeats take
 * and render on stored bytes this run has not met. Players are told apart by their escaped names.
 * A loaded saved game can be held and handed to the next load of the same file; writes, deletions
 * and a change of player drop it.
 */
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
#include <utility>

namespace Ov2 {

namespace {

// These texts name each kind of file in log lines and in the marks that keep it.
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
    // The stored suffix is ".sav" as the player-file mode stores it; the size test below needs at
    // least one byte before it, so the suffix alone is no saved game.
    const std::string suffix = GetStorageFileName(".sav", kPlayerFileMode);
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // Only the stem before the suffix is tested against the escaping rule.
    return IsEscapedFileName(name.substr(0, name.size() - suffix.size()));
}

// Reads the saved game of that name into the store and judges it by its
// form, as a read for continuing it does; false where it cannot be read.
// read gets the digest of its text; formed tells whether it is in the
// game's form.
bool ReadSaveGameFile(const ProfileFolder& folder, const std::string& name, PropertyStore& store,
                      PropertyStore::TextDigest& read, bool& formed)
{
    if (!ReadPlayerFile(folder, name, PlayerManager::kSavedGameBounds, store, kSaveGameWhat, read))
        return false;
    // Passing the parsed store as what the game writes compares the text with its own tree
    // rendered again; JudgePlayerFile first resets that store to the player-file mode and bounds.
    formed = JudgePlayerFile(folder, name, PlayerManager::kSavedGameBounds, kSaveGameWhat, read, store);
    return true;
}

// Reads the saved game of that name where this run has not met it, so that
// its deletion judges it as one read before, with the same lines.
void ReadUnmetSaveGame(const ProfileFolder& folder, const std::string& name)
{
    // A saved game this run has already met is left alone; only an unmet one is read, for the
    // judgment and marking that the read brings.
    if (folder.HasMet(GetStorageFileName(name, kPlayerFileMode)))
        return;
    PropertyStore store;
    PropertyStore::TextDigest read;
    bool formed = false;
    // The outcome is dropped: what counts is that the read logs and marks a file that cannot be
    // read or is not in the game's form.
    ReadSaveGameFile(folder, name, store, read, formed);
}

// Deletes the saved games of a player's folder, each that this run has not
// met read first (ReadUnmetSaveGame), then the folder where nothing else
// is left in it.
bool DeleteSaveGameFolder(const ProfileFolder& folder, const std::string& saveGames)
{
    // The length of the suffix the storage mode adds to a name, taken from an empty name; cutting
    // it off a stored file name gives the name ReadUnmetSaveGame expects, so a stored "slot.sav"
    // plus that suffix is passed as saveGames + "/slot.sav".
    const size_t mark = GetStorageFileName(std::string(), kPlayerFileMode).size();
    for (const std::string& file : folder.OwnFiles(saveGames, IsSaveGameFileName))
        ReadUnmetSaveGame(folder, saveGames + "/" + file.substr(0, file.size() - mark));
    // The same name filter that chose the files read above is handed to DeleteFolder.
    return folder.DeleteFolder(saveGames, IsSaveGameFileName, {});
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
    // The command's "version" wins only when it is present and non-empty; otherwise the fallback
    // is used.
    std::string version = fallbackVersion;
    if (command.HasChild("version") && !command.GetString("version").empty())
        version = command.GetString("version");
    auto manager = std::make_shared<PlayerManager>(version, factory);
    // Loading at creation means the returned manager already holds the list and the current
    // player's profile, when they could be read.
    manager->LoadPlayers();
    return manager;
}

// The byte bound comes first, so an overlong text is refused before its characters are counted; an
// empty name is never a player name.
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

// A name that escapes to nothing gives an empty path, not the user-data root.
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
    // A name that escapes to nothing has no profile, which callers see as an empty result.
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
    // Both the player and the save must escape to a non-empty text; otherwise there is no file
    // name.
    if (folder.empty() || safe.empty())
        return std::string();
    return folder + "/" + safe + ".sav";
}

bool PlayerManager::ResolvePlayer(const std::string& name, std::string& resolved) const
{
    // A given name is used as it is; only an empty one falls back to the current player, and that
    // fails when there is none or he has no name.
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
    // The same frame is built for writing the list and for measuring it in TakeList, so the budget
    // counts exactly the bytes SavePlayers writes around the entries.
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
    PropertyStore::TextDigest read;
    // A missing or unreadable list leaves the players and the current player as they were.
    if (!ReadPlayerFile(folder, list, kPlayerListBounds, store, kPlayerListWhat, read))
        return;
    // TakeList appends to copies of the present players, whose names then block duplicates; the
    // members are replaced only after the file is judged.
    PlayerList players = m_Players;
    std::shared_ptr<AbstractPlayer> current = m_CurrentPlayer;
    TakeList(store, players, current);
    PropertyStore written;
    FillList(written, players, current.get());
    // The judgment's outcome does not stop the load: the players taken are kept either way.
    JudgePlayerFile(folder, list, kPlayerListBounds, kPlayerListWhat, read, written);
    m_Players = std::move(players);
    m_CurrentPlayer = std::move(current);
    // LoadPlayer also returns early when no current player was named.
    if (!m_Players.IsEmpty())
        LoadPlayer();
}

void PlayerManager::TakeList(const PropertyStore& read, PlayerList& players,
                             std::shared_ptr<AbstractPlayer>& current) const
{
    const std::shared_ptr<PropertyNode> list = read.GetNode("players");
    // A missing "players" node or another version takes nothing, and the passed players and
    // current player stay untouched.
    if (!IsOfVersion(list.get(), m_Version))
        return;
    // A current player of a name that no player has is left out.
    const std::string named = list->GetString("currentplayer");
    // currentplayer counts only when it is present and a valid player name; otherwise the frame
    // omits it.
    const bool hasCurrent = list->GetValue("currentplayer") && IsPlayerName(named);
    // Players are taken while the list, as SavePlayers writes it, stays
    // within its bounds.
    PropertyStore frame;
    const std::shared_ptr<PropertyVector> frameEntries =
        AddListFrame(frame, hasCurrent ? std::optional<std::string>(named) : std::nullopt);
    // Each Take checks one rendered entry against kPlayerListBounds on top of the frame and the
    // entries already taken; a refused entry is skipped without ending the loop, so a later,
    // smaller one may still fit.
    PropertyStore::WrittenBudget budget(frame, *frameEntries, kPlayerListBounds);
    // Seeded with the escaped names of the players already held, so an entry cannot repeat one of
    // them.
    std::unordered_set<std::string, KeyedHash> listed;
    for (const std::shared_ptr<AbstractPlayer>& player : players)
        listed.insert(EscapeFileName(player->GetName()));
    const std::shared_ptr<PropertyVector> entries = list->GetVector("playernames");
    for (int i = 0; entries && i < entries->GetCount(); ++i) {
        const PropertyPtr& entry = entries->GetElements()[i];
        // Without a factory, or for an empty or non-node entry, no player is made and the entry is
        // skipped.
        const std::shared_ptr<AbstractPlayer> player =
            m_Factory && entry && entry->IsNode() ? m_Factory->CreatePlayerFileEntry<AbstractPlayer>(entry) : nullptr;
        // Only players with names the game gives, each once: a second entry
        // of the same player would share his files.
        if (!player || !IsPlayerName(player->GetName()) || listed.count(EscapeFileName(player->GetName())))
            continue;
        // The entry is measured as SaveToProperties renders it, the form FillList writes, not as
        // it stood in the file.
        PropertyNode saved{std::string(), std::string()};
        player->SaveToProperties(saved);
        if (!budget.Take(saved))
            continue;
        listed.insert(EscapeFileName(player->GetName()));
        players.PushBack(player);
    }
    if (!hasCurrent)
        return;
    const auto found = FindByName(players, named);
    // When the named player was not taken, current keeps what the caller passed in.
    if (found != players.end())
        current = *found;
}

void PlayerManager::FillList(PropertyStore& store, const PlayerList& players, const AbstractPlayer* current,
                             const AbstractPlayer* added) const
{
    // The store gets the list's mode and bounds, so CanAddPlayer can measure it and SavePlayers
    // can write it as a player list.
    store.SetStorageMode(kPlayerFileMode);
    store.SetUntrusted(kPlayerListBounds);
    const std::shared_ptr<PropertyVector> names =
        AddListFrame(store, current ? std::optional<std::string>(current->GetName()) : std::nullopt);
    // Each player becomes an unnamed, untyped node that SaveToProperties fills with the name and,
    // in a subclass, the type.
    const auto add = [&names](const AbstractPlayer& player) {
        player.SaveToProperties(*names->AddNode(std::string(), std::string()));
    };
    for (const std::shared_ptr<AbstractPlayer>& player : players)
        add(*player);
    // added goes after the listed players, where a player appended to the list would stand.
    if (added)
        add(*added);
}

bool PlayerManager::CanAddPlayer(const AbstractPlayer& player) const
{
    if (!IsPlayerName(player.GetName()) || HasPlayer(player.GetName()))
        return false;
    PropertyStore store;
    // The candidate stands as both the current player and an added entry, so the list is measured
    // as it would be written once he is added and chosen.
    FillList(store, m_Players, &player, &player);
    return store.IsWithinBounds();
}

bool PlayerManager::SavePlayers()
{
    // All players or none: a list that cannot hold them all is not written.
    PropertyStore store;
    FillList(store, m_Players, m_CurrentPlayer.get());
    // The list is written first; the profile is still saved when that write fails, and the result
    // is true only when both succeed.
    bool saved = SavePlayerFile(ProfileFolder::OfUserData(), PlayerListName(), kPlayerListBounds, store, ListCheck());
    // Without a current player, or with an empty list, no profile is written.
    if (!m_Players.IsEmpty() && m_CurrentPlayer)
        saved = SavePlayer() && saved;
    return saved;
}

ProfileFolder::CheckStored PlayerManager::ListCheck() const
{
    // Unlike LoadPlayers, this take starts from no players and no current player, so the rendering
    // rests on the stored bytes alone.
    return PlayerFileCheck(kPlayerListBounds, [this](const PropertyStore& read, PropertyStore& written) {
        PlayerList players;
        std::shared_ptr<AbstractPlayer> current;
        TakeList(read, players, current);
        FillList(written, players, current.get());
    });
}

bool PlayerManager::LoadPlayer()
{
    if (!m_CurrentPlayer)
        return false;
    const std::string name = ProfileName(m_CurrentPlayer->GetName());
    // A name that escapes to nothing reads no profile.
    return !name.empty() && ReadProfile(ProfileFolder::OfUserData(), name, *m_CurrentPlayer);
}

bool PlayerManager::ReadProfile(const ProfileFolder& folder, const std::string& name, AbstractPlayer& player) const
{
    PropertyStore store;
    PropertyStore::TextDigest read;
    if (!ReadPlayerFile(folder, name, kProfileBounds, store, kProfileWhat, read))
        return false;
    PropertyStore written;
    // TakeProfile renders even when the version differs, so the judgment always has a rendering;
    // the player is then unchanged and rendered as he is.
    const bool taken = TakeProfile(store, player, written);
    JudgePlayerFile(folder, name, kProfileBounds, kProfileWhat, read, written);
    // The judgment's outcome is not returned; the result tells only whether profile data was
    // taken.
    return taken;
}

bool PlayerManager::TakeProfile(const PropertyStore& read, AbstractPlayer& player, PropertyStore& written) const
{
    // The version is the store's top-level value, as FillProfile writes it.
    const bool ofVersion = IsOfVersion(&read, m_Version);
    // LoadData receives null when the file has no "player" node.
    if (ofVersion)
        player.LoadData(read.GetNode("player").get());
    FillProfile(written, player);
    return ofVersion;
}

bool PlayerManager::SavePlayer()
{
    if (!m_CurrentPlayer)
        return false;
    PropertyStore store;
    // An empty profile writes nothing and leaves an existing file alone.
    if (!FillProfile(store, *m_CurrentPlayer))
        return true;
    const std::string name = ProfileName(m_CurrentPlayer->GetName());
    if (name.empty())
        return false;
    return SavePlayerFile(ProfileFolder::OfUserData(), name, kProfileBounds, store, ProfileCheck(*m_CurrentPlayer));
}

bool PlayerManager::FillProfile(PropertyStore& store, const AbstractPlayer& player) const
{
    auto node = std::make_shared<PropertyNode>("player", "AbstractPlayer");
    player.SaveData(*node);
    // The version goes into the store whatever SaveData adds, so the rendering used in judgments
    // always carries it.
    store.AddValue(PropertyValue::FromString("version", m_Version, false));
    store.Add(node);
    // True only when SaveData added something; SavePlayer writes nothing otherwise.
    return node->HasChildren();
}

std::function<std::shared_ptr<AbstractPlayer>()> PlayerManager::MakerOf(const AbstractPlayer& player) const
{
    // The entry is rendered once, here, so each player the maker makes starts from this player's
    // saved entry as it was at this call; each call makes a new player, or null when none can be
    // made.
    auto entry = std::make_shared<PropertyNode>(std::string(), std::string());
    player.SaveToProperties(*entry);
    return [factory = m_Factory, entry] {
        return factory ? factory->CreatePlayerFileEntry<AbstractPlayer>(entry) : nullptr;
    };
}

ProfileFolder::CheckStored PlayerManager::ProfileCheck(const AbstractPlayer& player) const
{
    const auto made = MakerOf(player);
    // No profile is the game's own of a player it cannot make again.
    if (!made())
        return [](const std::string&) { return false; };
    // Each check makes a new player, so judging stored bytes does not change the live player.
    return PlayerFileCheck(kProfileBounds, [this, made](const PropertyStore& read, PropertyStore& written) {
        TakeProfile(read, *made(), written);
    });
}

bool PlayerManager::SetCurrentPlayer(const std::string& name)
{
    auto found = FindPlayer(name);
    if (found == m_Players.end())
        return false;
    DropHeldSaveGame();
    const std::shared_ptr<AbstractPlayer> next = *found;
    if (m_CurrentPlayer) {
        // The outgoing player's profile is saved before OnDeselect runs; a failed save does not
        // stop the switch.
        SavePlayer();
        m_CurrentPlayer->OnDeselect();
    }
    m_CurrentPlayer = next;
    // A player whose profile cannot be read still becomes current.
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
        // When the deleted player is current, he is deselected and cleared first, so SavePlayers
        // below writes no profile for him.
        player->OnDeselect();
        m_CurrentPlayer.reset();
    }
    DropHeldSaveGame();
    // He leaves the list all the same; what stays where his files were is
    // named.
    bool deleted = true;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    // A failed deletion counts only when the entry is still there; it is then logged and makes the
    // result false.
    const auto gone = [&](bool removed, const std::string& entry, const char* what) {
        if (removed || !folder.HasEntry(entry))
            return;
        LogPrintf("Players: could not delete the %s of '%s': '%s' stays.\n", what, player->GetName().c_str(),
                  folder.PathOf(entry).c_str());
        deleted = false;
    };
    if (const std::string saveGames = SaveGameFolderName(player->GetName()); !saveGames.empty())
        gone(DeleteSaveGameFolder(folder, saveGames), saveGames, "saved games");
    if (const std::string profile = ProfileName(player->GetName()); !profile.empty()) {
        const std::string file = GetStorageFileName(profile, kPlayerFileMode);
        // A profile not read in this run is read now, into a player made
        // anew, and judged as a read one; none goes but by its records.
        if (!folder.HasMet(file)) {
            // The profile is read into a fresh player, so the live one, about to leave, stays
            // untouched.
            if (const std::shared_ptr<AbstractPlayer> anew = MakerOf(*player)())
                ReadProfile(folder, profile, *anew);
        }
        gone(folder.DeleteFile(file, {}), file, "profile");
    }
    auto position = m_Players.Find(player);
    if (position != m_Players.end())
        m_Players.Erase(position);
    // The list is rewritten without him; the result is true only when all his files are gone and
    // the list was saved.
    const bool listSaved = SavePlayers();
    return deleted && listSaved;
}

bool PlayerManager::HasPlayer(const std::string& name) const
{
    // Names are compared after escaping, so names that escape alike count as one player.
    const std::string safe = EscapeFileName(name);
    for (const std::shared_ptr<AbstractPlayer>& player : m_Players)
        if (EscapeFileName(player->GetName()) == safe)
            return true;
    return false;
}

PlayerManager::PlayerList::iterator PlayerManager::FindPlayer(const std::string& name)
{
    // An empty name means the current player, or no player when there is none.
    if (name.empty())
        return m_CurrentPlayer ? m_Players.Find(m_CurrentPlayer) : m_Players.end();
    return FindByName(m_Players, name);
}

PlayerManager::PlayerList::iterator PlayerManager::FindByName(PlayerList& players, const std::string& name)
{
    const std::string safe = EscapeFileName(name);
    for (auto it = players.begin(); it != players.end(); ++it)
        if (EscapeFileName((*it)->GetName()) == safe)
            return it;
    return players.end();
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
    // The loaded file and its digest are recorded for JudgeRestoredSaveGame; the digest of an
    // earlier load is cleared first.
    m_LoadedSaveGameFile = file;
    m_LoadedSaveGameText.reset();
    // A held tree is handed over only when it was loaded from the same path; its digest comes
    // along and the held slot is emptied.
    if (m_HeldSaveGame && m_HeldSaveGameFile == file) {
        // The held tree's parts move over; nothing is copied.
        const std::unique_ptr<PropertyStore> held = std::move(m_HeldSaveGame);
        m_HeldSaveGameFile.clear();
        m_LoadedSaveGameText = std::exchange(m_HeldSaveGameText, std::nullopt);
        // The bounds are set as a read would set them, since the handover bypasses ReadPlayerFile.
        store.SetUntrusted(kSavedGameBounds);
        for (const PropertyPtr& child : held->GetChildren())
            store.Add(child);
        return true;
    }
    if (!PlayerFileExists(folder, name)) {
        LogPrintf("The ENCRYPTED file '%s' couldn't be loaded.\n", file.c_str());
        return false;
    }
    // Read, a saved game is judged by its form; restored, by what the game
    // takes of it (JudgeRestoredSaveGame).
    PropertyStore::TextDigest read;
    bool formed = false;
    if (!ReadSaveGameFile(folder, name, store, read, formed))
        return false;
    // Only a file in the game's form keeps its digest; JudgeRestoredSaveGame then has nothing to
    // judge for a file that JudgePlayerFile has already marked.
    if (formed)
        m_LoadedSaveGameText = read;
    return true;
}

bool PlayerManager::SaveSaveGame(const std::string& player, PropertyStore& store, const std::string& saveName)
{
    const std::string name = ResolveSaveGameName(player, saveName);
    if (name.empty())
        return false;
    // A held tree of the file about to be written would no longer match it.
    DropHeldSaveGame();
    const ProfileFolder folder = ProfileFolder::OfUserData();
    store.SetPath(folder.PathOf(name));
    return SavePlayerFile(folder, name, kSavedGameBounds, store, SavedGameFormCheck(kSavedGameBounds));
}

bool PlayerManager::SaveGameExists(const std::string& player, const std::string& saveName) const
{
    const std::string name = ResolveSaveGameName(player, saveName);
    return !name.empty() && PlayerFileExists(ProfileFolder::OfUserData(), name);
}

bool PlayerManager::DeleteSaveGame(const std::string& player, const std::string& saveName)
{
    // Dropped before the name is resolved, so even a failed deletion drops the held saved game.
    DropHeldSaveGame();
    const std::string name = ResolveSaveGameName(player, saveName);
    if (name.empty())
        return false;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    ReadUnmetSaveGame(folder, name);
    return folder.DeleteFile(GetStorageFileName(name, kPlayerFileMode), {});
}

bool PlayerManager::DeleteSaveGames(const std::string& player)
{
    DropHeldSaveGame();
    std::string name;
    if (!ResolvePlayer(player, name))
        return false;
    const std::string folder = SaveGameFolderName(name);
    return !folder.empty() && DeleteSaveGameFolder(ProfileFolder::OfUserData(), folder);
}

bool PlayerManager::LoadSaveGameOfVersion(const std::string& player, PropertyStore& store,
                                          const std::string& saveName)
{
    if (!LoadSaveGame(player, store, saveName))
        return false;
    if (IsOfVersion(&store, m_Version))
        return true;
    // A saved game of another version is emptied, loses its digest and is marked to keep, so no
    // later judgment uses it.
    store.Clear();
    m_LoadedSaveGameText.reset();
    // The name is resolved again here; LoadSaveGame succeeded, so it is non-empty.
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
    // LoadSaveGame set the store's path to the full file path, which is the key a later
    // LoadSaveGame matches.
    m_HeldSaveGameFile = store->GetPath();
    m_HeldSaveGame = std::move(store);
    // The digest is copied; LoadSaveGame of the same file takes it back.
    m_HeldSaveGameText = m_LoadedSaveGameText;
    return m_HeldSaveGame.get();
}

void PlayerManager::JudgeRestoredSaveGame(const std::string& player, const std::string& saveName,
                                          PropertyStore& written)
{
    // The digest is taken out, so each load is judged at most once.
    const std::optional<PropertyStore::TextDigest> read = std::exchange(m_LoadedSaveGameText, std::nullopt);
    const std::string name = ResolveSaveGameName(player, saveName);
    const ProfileFolder folder = ProfileFolder::OfUserData();
    // Judged only when the resolved name is the file last loaded; a restore of another file, or
    // one after a version failure, is not judged.
    if (read && !name.empty() && folder.PathOf(name) == m_LoadedSaveGameFile)
        JudgePlayerFile(folder, name, kSavedGameBounds, kSaveGameWhat, *read, written);
}

void PlayerManager::DropHeldSaveGame()
{
    m_HeldSaveGame.reset();
    m_HeldSaveGameFile.clear();
    m_HeldSaveGameText.reset();
}

// These overloads take the save name second and forward to the forms above.
bool PlayerManager::LoadSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store)
{
    return LoadSaveGame(player, store, saveName);
}

bool PlayerManager::SaveSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store)
{
    return SaveSaveGame(player, store, saveName);
}

// An empty player name resolves to the current player.
bool PlayerManager::DeleteSaveGame(const std::string& saveName)
{
    return DeleteSaveGame(std::string(), saveName);
}

} // namespace Ov2
