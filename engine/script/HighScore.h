#pragma once
// Local high scores: rows, ordered tables and the manager that keeps them
// in one enciphered property file, players/scores.xml.! under the user data
// folder, together with the installation's id ("uid").

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Task.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/PropertyStore.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace Ov2 {

class LuaVar;
class OnlineHighscoreInfo;
class OnlineHighscoreRange;
class OnlineHighscoreTask;
class PlayerManager;
class PropertyNode;
class Rand;
class URLConnection;

// One row of a table.
class HighScoreEntry : public BaseObject {
public:
    static const char* const kTypeName;
    // The score file holds rows of every class derived from this one.
    using PlayerFileKind = HighScoreEntry;

    HighScoreEntry(int uid = 0, const std::string& playerName = std::string(), int score = 0);
    ~HighScoreEntry() override;

    // The online form ("uid", "name", "score") when the node holds "uid",
    // else the saved form ("playername", "scorevalue", "isprefilledscore").
    // Absent values keep their defaults. A null node does nothing.
    virtual void SetupFromProperties(const PropertyNode* node);
    // The online form when the field "uid" is a number, else the saved form.
    virtual void SetupFromLua(const LuaVar& table);
    // Names the node "HighScoreEntry" and adds "scorevalue", "playername" and
    // "isprefilledscore"; uid and place are not saved. A subclass renames the
    // type and adds its own values.
    virtual void SaveToProperties(PropertyNode& node) const;
    virtual int GetScore() const;
    // "name", "uid" and "s".
    virtual void WriteRequestParameters(URLConnection& connection) const;
    // Positive when this row's score is higher.
    virtual int CompareScore(int score) const;
    // Positive when this row ranks above the other: by place when this row
    // has one (the lower place ranks higher), else by score.
    virtual int Compare(const HighScoreEntry& other) const;

    // Whether the row is the current player's own: same name and made by
    // this installation.
    bool IsCurrentPlayer(const PlayerManager* players, int installationUid) const;

    const std::string& GetPlayerName() const { return m_PlayerName; }
    bool IsPrefilled() const { return m_Prefilled; }
    void SetPrefilled(bool prefilled) { m_Prefilled = prefilled; }
    int GetUid() const { return m_Uid; }
    void SetUid(int uid) { m_Uid = uid; }
    int GetPlace() const { return m_Place; }
    void SetPlace(int place) { m_Place = place; }

    class _Factory : public SetupSharedFactory<HighScoreEntry> {};

protected:
    std::string m_PlayerName;
    int m_Score;
    bool m_Prefilled = true;
    int m_Uid;
    int m_Place = -1;
};

// An ordered table of rows, best first.
class HighScoreTable : public BaseObject {
public:
    using EntryList = OvVector<std::shared_ptr<HighScoreEntry>>;

    explicit HighScoreTable(int maxEntries = -1, int uid = 0);

    // "lastscore", "uid", "maxentries" and the rows of "entries", made by the
    // object factory from their types, score rows only. Local rows belong
    // to the table's installation. Entries that are no rows, hold no
    // player's name or lie beyond the limit are left out.
    static std::shared_ptr<HighScoreTable> FromProperties(const PropertyNode& node, ObjectFactory* factory);
    // Fills a node of type "ScoreTable".
    void SaveToProperties(PropertyNode& node) const;

    // Inserts the row before the first row it ranks equal to or above, drops
    // the last row beyond the limit, and returns the row's position, or -1
    // when it did not enter; the result is also the last score.
    int Insert(const std::shared_ptr<HighScoreEntry>& row);

    EntryList& GetEntries() { return m_Entries; }
    const EntryList& GetEntries() const { return m_Entries; }
    int GetLastScore() const { return m_LastScore; }
    void SetLastScore(int position) { m_LastScore = position; }
    // 0 or below: no limit.
    int GetMaxEntries() const { return m_MaxEntries; }
    int GetUid() const { return m_Uid; }
    void SetUid(int uid) { m_Uid = uid; }

private:
    EntryList m_Entries;
    int m_LastScore = -1;
    int m_MaxEntries;
    int m_Uid;
};

class HighScoreManager : public BaseObject, public iTask {
public:
    // By name, in the order of names.
    using TableMap = std::map<std::string, std::shared_ptr<HighScoreTable>>;
    // The bounds the score file is read within, near what the game writes
    // (a kilobyte or two).
    static constexpr PropertyStore::UntrustedBounds kScoreFileBounds{256u << 10, 256u << 10};

    // The uid is drawn from the random source in [0, 2147483647). The object
    // factory makes the rows read from the file by their saved type.
    HighScoreManager(const std::string& version, const std::string& onlineName, Rand& random,
                     const std::shared_ptr<ObjectFactory>& factory);
    ~HighScoreManager() override;

    // The manifest command: "online_name" and "version" when present and not
    // empty, else the fallbacks; the file is loaded.
    static std::shared_ptr<HighScoreManager> CreateFromCommand(const PropertyNode& command,
                                                               const std::string& fallbackOnlineName,
                                                               const std::string& fallbackVersion, Rand& random,
                                                               const std::shared_ptr<ObjectFactory>& factory);

    // Reads the score file: the tables and the uid when its version is this
    // manager's; every file that parses is written again at once, each
    // table's last score let go. A missing file changes nothing; one that
    // cannot be read is kept aside (ReadPlayerFile) and nothing of it is
    // taken. Tables and rows are left out as FromProperties leaves them, and
    // so are entries of "scoretables" that are not score tables, that repeat
    // a name or that the file as written has no room for. The file is then
    // judged by what Save would write of what was taken, the last scores as
    // read (JudgePlayerFile): one not as the game writes it, another
    // version's too, is kept whole before it is written again.
    void Load();
    // Writes the tables; a file that cannot hold them all within its
    // bounds is not written (the old one stays; noted as a write failure)
    // and the result is false.
    bool Save();
    std::string GetScoreFile() const;

    // Online requests with the online name as game name; listed, not started.
    std::shared_ptr<OnlineHighscoreInfo> CreateInfo(const std::string& url, const std::string& playerName, int uid);
    std::shared_ptr<OnlineHighscoreRange> CreateRange(const std::string& url, int firstPlace, int timeoutMs,
                                                      const std::shared_ptr<SharedFactory>& rowFactory);

    TableMap& GetTables() { return m_Tables; }
    const TableMap& GetTables() const { return m_Tables; }
    int GetUid() const { return m_Uid; }
    const std::string& GetVersion() const { return m_Version; }
    const std::string& GetOnlineName() const { return m_OnlineName; }
    const OvVector<std::shared_ptr<OnlineHighscoreTask>>& GetRequests() const { return m_Requests; }

private:
    // The score file's store as Save writes it, without the tables: the node
    // "highscoretables" with the version and the uid; the vector the tables
    // go in.
    std::shared_ptr<PropertyVector> AddFileFrame(PropertyStore& store, int uid) const;
    // The score file as Save writes it of the tables and the uid.
    void FillFile(PropertyStore& store, const TableMap& tables, int uid) const;
    // The tables and the uid of a score file as Load takes them, added to
    // tables; nothing of a file of another version.
    void TakeTables(const PropertyStore& read, TableMap& tables, int& uid) const;
    // The rule of the score file for a file the game has not met
    // (PlayerFileCheck).
    ProfileFolder::CheckStored FileCheck() const;

    std::shared_ptr<ObjectFactory> m_Factory;
    std::string m_Version;
    std::string m_OnlineName;
    TableMap m_Tables;
    int m_Uid;
    OvVector<std::shared_ptr<OnlineHighscoreTask>> m_Requests;
};

} // namespace Ov2
