/*
 * Reads, orders and stores local high-score rows and tables and keeps them in the user's score
 * file. HighScoreEntry reads either of two row forms and compares rows by place or by score.
 * HighScoreTable builds itself from a file node through the object factory and keeps its rows best
 * first on Insert. HighScoreManager loads the file once through ReadPlayerFile, takes its tables
 * within the file bounds, has the file judged and written again, and later writes all tables
 * through SavePlayerFile with FileCheck as its rule. AddFileFrame gives the one layout that
 * loading, budgeting and saving all measure against.
 */
#include "engine/script/HighScore.h"

#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Rand.h"
#include "engine/core/base/StringUtils.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"
#include "engine/script/LuaVar.h"
#include "engine/script/OnlineHighScore.h"
#include "engine/script/Player.h"
#include "engine/script/PlayerFile.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"

#include <climits>
#include <cstdint>

namespace Ov2 {

namespace {

// Passed as the file's description to the player-file helpers on read, judge and save.
const char kScoresWhat[] = "high-score table";
// The file in the profile folder (without the storage suffix).
const char kScoreName[] = "players/scores.xml";
// The type of a table's node.
const char kTableType[] = "ScoreTable";

// The difference a - b, kept within the int range.
int ClampedDifference(int a, int b)
{
    // Computed in 64 bits so the sign survives: ClampedDifference(INT_MAX, -1) is 2147483648
    // before clamping and becomes INT_MAX instead of wrapping negative, so a comparison never
    // flips.
    const int64_t difference = int64_t(a) - int64_t(b);
    if (difference > INT_MAX)
        return INT_MAX;
    if (difference < INT_MIN)
        return INT_MIN;
    return static_cast<int>(difference);
}

// Leaves out untouched when the id is absent, so callers keep their defaults; the result tells
// whether a value was there.
bool ReadInt(const PropertyNode& node, const char* id, int& out)
{
    std::shared_ptr<PropertyValue> value = node.GetValue(id);
    if (!value)
        return false;
    out = value->GetInt();
    return true;
}

} // namespace

const char* const HighScoreEntry::kTypeName = "HighScoreEntry";

HighScoreEntry::HighScoreEntry(int uid, const std::string& playerName, int score)
    : m_PlayerName(playerName), m_Score(score), m_Uid(uid)
{
}

HighScoreEntry::~HighScoreEntry() = default;

void HighScoreEntry::SetupFromProperties(const PropertyNode* node)
{
    if (!node)
        return;
    // Only the presence of a "uid" child picks the online form, and then none of the saved-form
    // values are read.
    if (node->HasChild("uid")) {
        ReadInt(*node, "uid", m_Uid);
        if (node->GetValue("name"))
            m_PlayerName = node->GetString("name");
        ReadInt(*node, "score", m_Score);
        return;
    }
    if (node->GetValue("playername"))
        m_PlayerName = node->GetString("playername");
    ReadInt(*node, "scorevalue", m_Score);
    // A saved row without "isprefilledscore" keeps m_Prefilled, which starts true.
    if (std::shared_ptr<PropertyValue> prefilled = node->GetValue("isprefilledscore"))
        m_Prefilled = prefilled->GetBool();
}

void HighScoreEntry::SetupFromLua(const LuaVar& table)
{
    const LuaVar uid = table.Get("uid");
    // A uid that is present but not a number still sends the table down the saved-form path.
    if (uid.IsNumber()) {
        m_Uid = uid.ToInt();
        table.GetString("name", m_PlayerName);
        table.GetInt("score", m_Score);
        return;
    }
    table.GetString("playername", m_PlayerName);
    table.GetInt("scorevalue", m_Score);
    const LuaVar prefilled = table.Get("isprefilledscore");
    if (!prefilled.IsNil())
        m_Prefilled = prefilled.ToBoolLenient();
}

void HighScoreEntry::SaveToProperties(PropertyNode& node) const
{
    node.SetType(kTypeName);
    node.AddValue(PropertyValue::FromInt("scorevalue", m_Score, true));
    node.AddValue(PropertyValue::FromString("playername", m_PlayerName, true));
    // The uid is not written; FromProperties gives a row without one the table's uid when it is
    // read back.
    node.AddValue(PropertyValue::FromString("isprefilledscore", m_Prefilled ? "true" : "false", true));
}

int HighScoreEntry::GetScore() const
{
    return m_Score;
}

void HighScoreEntry::WriteRequestParameters(URLConnection& connection) const
{
    connection.AddParameter("name", m_PlayerName);
    connection.AddIntParameter("uid", m_Uid);
    // GetScore is virtual, so a subclass's own score is what goes out as "s".
    connection.AddIntParameter("s", GetScore());
}

int HighScoreEntry::CompareScore(int score) const
{
    return ClampedDifference(m_Score, score);
}

int HighScoreEntry::Compare(const HighScoreEntry& other) const
{
    // A row with no place (-1) ranks by score against the other's GetScore; with a place, the
    // result is the other's place minus its own, so place 2 against place 5 gives 3 and this row
    // ranks higher.
    if (m_Place < 0)
        return CompareScore(other.GetScore());
    return ClampedDifference(other.m_Place, m_Place);
}

bool HighScoreEntry::IsCurrentPlayer(const PlayerManager* players, int installationUid) const
{
    if (!players || players->GetPlayerCount() == 0 || !players->GetCurrentPlayer())
        return false;
    // A row with the current player's name but another installation's uid does not count.
    return m_PlayerName == players->GetCurrentPlayer()->GetName() && m_Uid == installationUid;
}

HighScoreTable::HighScoreTable(int maxEntries, int uid) : m_MaxEntries(maxEntries), m_Uid(uid) {}

std::shared_ptr<HighScoreTable> HighScoreTable::FromProperties(const PropertyNode& node, ObjectFactory* factory)
{
    auto table = std::make_shared<HighScoreTable>();
    ReadInt(node, "lastscore", table->m_LastScore);
    ReadInt(node, "uid", table->m_Uid);
    ReadInt(node, "maxentries", table->m_MaxEntries);
    std::shared_ptr<PropertyVector> entries = node.GetVector("entries");
    if (!entries)
        return table;
    for (const PropertyPtr& element : entries->GetElements()) {
        // Rows beyond the limit never stay in a table.
        const bool full = table->m_MaxEntries > 0 && table->m_Entries.Size() >= table->m_MaxEntries;
        const std::shared_ptr<HighScoreEntry> entry =
            !full && factory && element && element->IsNode() ? factory->CreatePlayerFileEntry<HighScoreEntry>(element)
                                                             : nullptr;
        // A row holds a player's name.
        if (!entry || !PlayerManager::IsPlayerName(entry->GetPlayerName()))
            continue;
        // The saved form has no uid: a local row is this table's installation's.
        if (!static_cast<const PropertyNode&>(*element).HasChild("uid"))
            entry->SetUid(table->m_Uid);
        table->m_Entries.PushBack(entry);
    }
    return table;
}

void HighScoreTable::SaveToProperties(PropertyNode& node) const
{
    node.AddValue(PropertyValue::FromInt("maxentries", m_MaxEntries, true));
    node.AddValue(PropertyValue::FromInt("lastscore", m_LastScore, true));
    node.AddValue(PropertyValue::FromInt("uid", m_Uid, true));
    if (m_Entries.IsEmpty())
        return;
    // With no rows no "entries" vector is written, which FromProperties reads back as an empty
    // table.
    std::shared_ptr<PropertyVector> entries = node.AddVector("entries");
    for (const std::shared_ptr<HighScoreEntry>& entry : m_Entries)
        entry->SaveToProperties(*entries->AddNode(std::string(), std::string()));
}

int HighScoreTable::Insert(const std::shared_ptr<HighScoreEntry>& row)
{
    if (!row)
        return -1;
    // Rows are visited best first. With scores 100, 80, 50, a limit of 3 and a new 90: 90 ranks
    // below 100, then at or above 80 at i = 1, so it is appended, moved down to index 1, 50 falls
    // off and 1 is returned. On a tie the new row goes before the old one.
    for (int i = 0; i < m_Entries.Size(); ++i) {
        if (row->Compare(*m_Entries[i]) < 0)
            continue;
        // Insert before position i.
        m_Entries.PushBack(row);
        // Moves the appended row down from the end to index i, keeping the other rows in order.
        for (int j = m_Entries.Size() - 1; j > i; --j)
            std::swap(m_Entries[j], m_Entries[j - 1]);
        if (m_MaxEntries > 0 && m_Entries.Size() > m_MaxEntries)
            m_Entries.PopBack();
        m_LastScore = i;
        return i;
    }
    // The new row ranks below every row: it joins the end only while the table has room.
    if (m_MaxEntries > 0 && m_Entries.Size() >= m_MaxEntries) {
        m_LastScore = -1;
        return -1;
    }
    m_Entries.PushBack(row);
    m_LastScore = m_Entries.Size() - 1;
    return m_LastScore;
}

HighScoreManager::HighScoreManager(const std::string& version, const std::string& onlineName, Rand& random,
                                   const std::shared_ptr<ObjectFactory>& factory)
    : m_Factory(factory), m_Version(version), m_OnlineName(onlineName), m_Uid(random.RandomInt(0, INT_MAX))
{
}

HighScoreManager::~HighScoreManager() = default;

std::shared_ptr<HighScoreManager> HighScoreManager::CreateFromCommand(const PropertyNode& command,
                                                                      const std::string& fallbackOnlineName,
                                                                      const std::string& fallbackVersion,
                                                                      Rand& random,
                                                                      const std::shared_ptr<ObjectFactory>& factory)
{
    auto pick = [&command](const char* id, const std::string& fallback) {
        // An empty string counts as absent, so the fallback is used.
        if (command.GetValue(id) && !command.GetString(id).empty())
            return command.GetString(id);
        return fallback;
    };
    auto manager = std::make_shared<HighScoreManager>(pick("version", fallbackVersion),
                                                      pick("online_name", fallbackOnlineName), random, factory);
    // The manager is returned loaded; a missing or unreadable file leaves it with no tables and
    // its random uid.
    manager->Load();
    return manager;
}

std::string HighScoreManager::GetScoreFile() const
{
    return GetUserDataPath(kScoreName);
}

std::shared_ptr<PropertyVector> HighScoreManager::AddFileFrame(PropertyStore& store, int uid) const
{
    // The one place the file's root layout is built, so Load, TakeTables, Save and FileCheck all
    // work with the same shape.
    std::shared_ptr<PropertyNode> root = store.AddNode("highscoretables", "HighScoreTables");
    root->AddValue(PropertyValue::FromString("version", m_Version, true));
    root->AddValue(PropertyValue::FromInt("uid", uid, true));
    return root->AddVector("scoretables");
}

void HighScoreManager::FillFile(PropertyStore& store, const TableMap& tables, int uid) const
{
    const std::shared_ptr<PropertyVector> nodes = AddFileFrame(store, uid);
    for (const auto& table : tables)
        table.second->SaveToProperties(*nodes->AddNode(table.first, kTableType));
}

void HighScoreManager::Load()
{
    PropertyStore store;
    const ProfileFolder folder = ProfileFolder::OfUserData();
    PropertyStore::TextDigest read;
    if (!ReadPlayerFile(folder, kScoreName, kScoreFileBounds, store, kScoresWhat, read))
        return;
    // m_Uid is replaced by the file's uid only when the file is of this version.
    TakeTables(store, m_Tables, m_Uid);
    PropertyStore written;
    // Filled before the last scores are reset, so the form that is judged carries them as read.
    FillFile(written, m_Tables, m_Uid);
    JudgePlayerFile(folder, kScoreName, kScoreFileBounds, kScoresWhat, read, written);
    // The last score is of the run that made it.
    for (const auto& table : m_Tables)
        table.second->SetLastScore(-1);
    // Every file that parsed is written again, now with each last score at -1.
    Save();
}

void HighScoreManager::TakeTables(const PropertyStore& read, TableMap& tables, int& uid) const
{
    std::shared_ptr<PropertyNode> root = read.GetNode("highscoretables");
    // A file without its node or version counts as another version.
    if (!IsOfVersion(root.get(), m_Version))
        return;
    // Read before the frame is built, so the budget measures the file's uid and not the random
    // one.
    ReadInt(*root, "uid", uid);
    // Tables are taken while the file, as Save writes it once their last
    // scores are let go, stays within its bounds.
    PropertyStore frame;
    const std::shared_ptr<PropertyVector> frameTables = AddFileFrame(frame, uid);
    PropertyStore::WrittenBudget budget(frame, *frameTables, kScoreFileBounds);
    const std::shared_ptr<PropertyVector> elements = root->GetVector("scoretables");
    for (int i = 0; elements && i < elements->GetCount(); ++i) {
        const PropertyPtr& element = elements->GetElements()[i];
        // Names already in tables keep their entry: of a repeated name the first wins, and any
        // table Load's m_Tables already holds stays.
        if (!element || !element->IsNode() || element->GetType() != kTableType || tables.count(element->GetId()))
            continue;
        std::shared_ptr<HighScoreTable> table =
            HighScoreTable::FromProperties(static_cast<const PropertyNode&>(*element), m_Factory.get());
        // A copy with its last score at -1 is measured, as Save would write it; the kept table
        // still holds the last score as read.
        HighScoreTable written = *table;
        written.SetLastScore(-1);
        PropertyNode saved(element->GetId(), kTableType);
        written.SaveToProperties(saved);
        // Only a table the budget accepts is kept.
        if (budget.Take(saved))
            tables[element->GetId()] = table;
    }
}

bool HighScoreManager::Save()
{
    // All tables or none: a file that cannot hold them all is not written.
    PropertyStore store;
    FillFile(store, m_Tables, m_Uid);
    return SavePlayerFile(ProfileFolder::OfUserData(), kScoreName, kScoreFileBounds, store, FileCheck());
}

ProfileFolder::CheckStored HighScoreManager::FileCheck() const
{
    return PlayerFileCheck(kScoreFileBounds, [this](const PropertyStore& read, PropertyStore& written) {
        // Works on a fresh map and a uid that starts from m_Uid, so checking a file never changes
        // the manager's own tables or uid.
        TableMap tables;
        int uid = m_Uid;
        TakeTables(read, tables, uid);
        FillFile(written, tables, uid);
    });
}

std::shared_ptr<OnlineHighscoreInfo> HighScoreManager::CreateInfo(const std::string& url,
                                                                  const std::string& playerName, int uid)
{
    auto request = std::make_shared<OnlineHighscoreInfo>(m_OnlineName, url, playerName, uid);
    // The manager keeps each request in m_Requests, so it stays alive after the caller drops its
    // pointer.
    m_Requests.PushBack(request);
    return request;
}

std::shared_ptr<OnlineHighscoreRange> HighScoreManager::CreateRange(const std::string& url, int firstPlace,
                                                                    int timeoutMs,
                                                                    const std::shared_ptr<SharedFactory>& rowFactory)
{
    auto request = std::make_shared<OnlineHighscoreRange>(m_OnlineName, url, firstPlace, timeoutMs, rowFactory);
    m_Requests.PushBack(request);
    return request;
}

} // namespace Ov2
