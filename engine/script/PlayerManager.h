#pragma once
// The player profiles, the current player and each player's saved games,
// kept as enciphered property files under the user data folder:
//   players/players.plrs.!          the player list
//   players/<name>.plr.!            a player's profile
//   savegames/<name>/<save>.sav.!   a player's saved games
// where <name> and <save> are made safe by EscapeFileName. Every file and
// folder is reached through the ProfileFolder; files are written through a
// temporary file that replaces the old one. A file that is there but cannot
// be read, or that is not what the game writes in its place once it has
// taken it (JudgePlayerFile), is kept aside before the game first writes or
// deletes it, so nothing the game writes replaces it.
//
// Wherever a player name is taken, the empty name means the current player
// (HasPlayer compares it like any other name). Operations that need a
// player do nothing and return false when there is none. Main thread only.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/script/PropertyStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ov2 {

class AbstractPlayer;
class ObjectFactory;

class PlayerManager : public BaseObject {
public:
    using PlayerList = OvVector<std::shared_ptr<AbstractPlayer>>;

    // The longest name, in characters, that a player file may give a
    // player or a high-score row, as the game's name inputs take it.
    static constexpr size_t kMaxNameCharacters = 16;
    // Whether a name from a player file may be a player's: not empty, at
    // most kMaxNameCharacters characters as UTF8String::Length counts them,
    // in at most 4 * kMaxNameCharacters bytes.
    static bool IsPlayerName(const std::string& name);

    // The bounds each kind of file is read within, near what the game
    // writes: a player list of a few hundred bytes a player, a profile of
    // less than a kilobyte, a saved game of some kilobytes besides its Lua
    // texts, which a Continue reads up to 8 MB (each byte at most the six of
    // "&apos;" in the file).
    static constexpr PropertyStore::UntrustedBounds kPlayerListBounds{256u << 10, 256u << 10};
    static constexpr PropertyStore::UntrustedBounds kProfileBounds{64u << 10, 64u << 10};
    static constexpr PropertyStore::UntrustedBounds kSavedGameBounds{48u << 20, 8u << 20};

    // Only files whose "version" equals this text are read. The object
    // factory makes the players of the list by their saved type, of the
    // player kind only (CreatePlayerFileEntry).
    PlayerManager(const std::string& version, const std::shared_ptr<ObjectFactory>& factory);
    ~PlayerManager() override;

    // The manifest command: the version is the command's "version" when it
    // is present and not empty, else fallbackVersion; the list is loaded.
    static std::shared_ptr<PlayerManager> CreateFromCommand(const PropertyNode& command,
                                                            const std::string& fallbackVersion,
                                                            const std::shared_ptr<ObjectFactory>& factory);

    // Reads the player list; a missing, malformed or other-version file
    // adds no player. A list naming no listed player as current has none.
    // Entries that are not players, whose names IsPlayerName refuses, that
    // repeat a player or that the list as written has no room for are left
    // out. The list is then judged by what SavePlayers would write now
    // (JudgePlayerFile): one not as the game writes it is kept whole before
    // the list takes its place.
    void LoadPlayers();
    // Writes the player list, then the current player's profile. A list
    // that cannot hold all the players within its bounds is not written
    // (the old one stays; noted as a write failure) and the result is
    // false.
    bool SavePlayers();
    // Whether the player may be added to the list and made current: his
    // name is a player's, not listed yet, and the list still holds all its
    // players with him. The Add player dialog asks it before adding.
    bool CanAddPlayer(const AbstractPlayer& player) const;
    // The current player's profile, of this version, into the player; the
    // file is judged by what SavePlayer would write of him then.
    bool LoadPlayer();
    bool SavePlayer();

    // Wherever a player name is taken, the empty name means the current
    // player; only HasPlayer compares it like any other name.
    // Saves and deselects the current player, then selects and loads the
    // named one; false (nothing changed) when it is not listed.
    bool SetCurrentPlayer(const std::string& name);
    // Deselects the player when current, deletes his saved games (as
    // DeleteSaveGames) and profile, removes him and writes the list; false
    // when he is not listed, when an entry stays where his saved games or
    // profile were (named in the log) or when the list was not written. A
    // profile not read in this run is read first as LoadPlayer reads one,
    // into a player made anew from his list entry, and judged the same way,
    // with the same lines: one not as the game writes it is kept.
    bool DeletePlayer(const std::string& name);
    // Names compare in their file-safe form.
    bool HasPlayer(const std::string& name) const;
    PlayerList::iterator FindPlayer(const std::string& name);

    // Saved games. The store is read from or written to the saved game's file
    // in the enciphered storage mode (a store read into holds nothing else);
    // a file that cannot be read is logged and kept aside, and so is one
    // read that is not in the game's form (its tree as the game writes it:
    // one log line names where it differs). A saved game is judged by what
    // the game takes of it only when it is restored (JudgeRestoredSaveGame);
    // one written over without that is judged by its form
    // (SavedGameFormCheck). One deleted that was not read in this run is
    // read first, as LoadSaveGame reads one, and judged the same way, with
    // the same lines.
    // A load of the file that HoldSaveGame holds takes the held saved game
    // into the store instead of reading the file again.
    bool LoadSaveGame(const std::string& player, PropertyStore& store, const std::string& saveName);
    bool SaveSaveGame(const std::string& player, PropertyStore& store, const std::string& saveName);
    bool SaveGameExists(const std::string& player, const std::string& saveName) const;
    bool DeleteSaveGame(const std::string& player, const std::string& saveName);
    // Deletes the player's saved games (every file named as SaveGameName
    // names one, whatever the save name), the copies of them kept aside and
    // the temporary files of their saves, then his save-game folder when
    // nothing else is in it; true when the folder is gone.
    bool DeleteSaveGames(const std::string& player);

    // LoadSaveGame of a saved game of this version only: one of another
    // version is kept aside (so a new game may take its place), the store
    // is left empty and the result is false.
    bool LoadSaveGameOfVersion(const std::string& player, PropertyStore& store, const std::string& saveName);

    // Reads the saved game as LoadSaveGameOfVersion does and holds it for
    // the next LoadSaveGame of its file, so that a saved game read for a
    // question before it is continued is read and parsed once. Null, holding
    // nothing, when it cannot be read or is not of this version (then it is
    // kept aside, so a new game may take its place). One is held at a time,
    // until it is taken, or a saved game is saved or deleted, the current
    // player changes or DropHeldSaveGame lets it go.
    const PropertyStore* HoldSaveGame(const std::string& player, const std::string& saveName);
    void DropHeldSaveGame();

    // Judges the saved game that the game has just restored, before the
    // level runs on (JudgePlayerFile): written is what the game saves of
    // what it took. Only the file that LoadSaveGame read last and found in
    // the game's form is judged; one not in that form is marked already.
    void JudgeRestoredSaveGame(const std::string& player, const std::string& saveName, PropertyStore& written);

    // The same with the save name before the store, as the game calls them.
    bool LoadSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store);
    bool SaveSaveGame(const std::string& player, const std::string& saveName, PropertyStore& store);
    // The current player's saved game.
    bool DeleteSaveGame(const std::string& saveName);

    PlayerList& GetPlayers() { return m_Players; }
    const PlayerList& GetPlayers() const { return m_Players; }
    int GetPlayerCount() const { return m_Players.Size(); }
    const std::shared_ptr<AbstractPlayer>& GetCurrentPlayer() const { return m_CurrentPlayer; }
    // Makes a player current without saving or loading anything (the game
    // uses it for its first player).
    void SetCurrentPlayerDirect(const std::shared_ptr<AbstractPlayer>& player) { m_CurrentPlayer = player; }
    const std::string& GetVersion() const { return m_Version; }

    // Paths of the files (without the storage suffix), as log lines show
    // them.
    std::string GetPlayersFolder() const;
    std::string GetPlayerListFile() const;
    // Empty when the name is empty (no file can belong to it).
    std::string GetProfileFile(const std::string& playerName) const;
    std::string GetSaveGameFolder(const std::string& playerName) const;
    std::string GetSaveGameFile(const std::string& playerName, const std::string& saveName) const;

private:
    // The player list's store as SavePlayers writes it, without the players:
    // the node "players" with the version and the current player's name,
    // when there is one; the vector the players go in.
    std::shared_ptr<PropertyVector> AddListFrame(PropertyStore& store, const std::optional<std::string>& current) const;
    // The players of a list file as LoadPlayers takes them: appended to
    // players, the one the file names current when he is among them; none
    // from a file of another version.
    void TakeList(const PropertyStore& read, PlayerList& players, std::shared_ptr<AbstractPlayer>& current) const;
    // The first player of the list whose name, in its file-safe form, is
    // the name's.
    static PlayerList::iterator FindByName(PlayerList& players, const std::string& name);
    // The player list as SavePlayers writes it, bound as it is read; with
    // the added player, when given, last.
    void FillList(PropertyStore& store, const PlayerList& players, const AbstractPlayer* current,
                  const AbstractPlayer* added = nullptr) const;
    // The player's profile as SavePlayer writes it; false when his data is
    // empty.
    bool FillProfile(PropertyStore& store, const AbstractPlayer& player) const;
    // A profile file as LoadPlayer takes it into the player, of this
    // version only (false for another), and what SavePlayer writes of him
    // then into written.
    bool TakeProfile(const PropertyStore& read, AbstractPlayer& player, PropertyStore& written) const;
    // Reads the profile file of that name into the player (TakeProfile) and
    // judges it (JudgePlayerFile); false when it cannot be read or is of
    // another version.
    bool ReadProfile(const ProfileFolder& folder, const std::string& name, AbstractPlayer& player) const;
    // Makes, each time it is called, a player of the player's kind anew from
    // his list entry, apart from the running game; null where the factory
    // cannot make one.
    std::function<std::shared_ptr<AbstractPlayer>()> MakerOf(const AbstractPlayer& player) const;
    // The rules of the list and of a player's profile for files the game has
    // not met (PlayerFileCheck): a profile is taken into a player of his
    // kind made anew from his list entry.
    ProfileFolder::CheckStored ListCheck() const;
    ProfileFolder::CheckStored ProfileCheck(const AbstractPlayer& player) const;
    // The listed name of the player meant by a name ("" = the current one);
    // false when there is none.
    bool ResolvePlayer(const std::string& name, std::string& resolved) const;
    // The names of the files in the profile folder; empty where a name
    // escapes to nothing.
    std::string PlayerListName() const;
    std::string ProfileName(const std::string& playerName) const;
    std::string SaveGameFolderName(const std::string& playerName) const;
    std::string SaveGameName(const std::string& playerName, const std::string& saveName) const;
    // The saved game's name of the player meant by a name; empty when there
    // is no such player or a name escapes to nothing.
    std::string ResolveSaveGameName(const std::string& player, const std::string& saveName) const;

    std::shared_ptr<ObjectFactory> m_Factory;
    PlayerList m_Players;
    std::string m_Version;
    std::string m_PlayersFolder = "players";
    std::string m_SaveGamesFolder = "savegames";
    std::shared_ptr<AbstractPlayer> m_CurrentPlayer;
    // What HoldSaveGame read, from which file, and the digest of its text
    // when it is in the game's form.
    std::unique_ptr<PropertyStore> m_HeldSaveGame;
    std::string m_HeldSaveGameFile;
    std::optional<PropertyStore::TextDigest> m_HeldSaveGameText;
    // The saved game that LoadSaveGame gave last, and the digest of its text
    // when it is in the game's form, for JudgeRestoredSaveGame.
    std::string m_LoadedSaveGameFile;
    std::optional<PropertyStore::TextDigest> m_LoadedSaveGameText;
};

} // namespace Ov2
