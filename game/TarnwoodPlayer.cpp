/*
 * Reads and writes the player profile's hint preferences and story index through property nodes,
 * and adds one free text field to the engine's high-score rows for saving and for online requests.
 * Each setup and save method calls its base class first, then handles its own keys, and each save
 * method also sets the node type. Hint ids come from vectors of values, each parsed strictly as a
 * whole int, and entries that fail to parse are dropped. Adding a hint re-checks the combined size
 * of both lists, which can switch hints off but never back on.
 */
#include "game/TarnwoodPlayer.h"

#include "engine/script/OnlineHighScore.h"
#include "engine/script/Property.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

using namespace Ov2;

namespace {

// A whole decimal int (surrounding blanks allowed); false for anything else.
bool ParseWholeInt(const std::string& text, int32_t& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol reports overflow only through errno, so errno is cleared first; otherwise a stale
    // ERANGE from an earlier call would reject a valid number.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // end == begin means no digits were read, as with "" or "abc". The range test matters where
    // long is wider than 32 bits, so "3000000000" is rejected instead of truncated.
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    // strtol already skips leading blanks; trailing blanks are skipped here, so " 12 \n" gives 12,
    // while "12x" stops at 'x' and fails below.
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Appends every element of the vector that reads as an int; others are skipped.
void ReadHintList(const PropertyNode& node, const char* id, OvVector<int32_t>& list)
{
    const std::shared_ptr<PropertyVector> vector = node.GetVector(id);
    if (!vector)
        return;
    for (const PropertyPtr& element : vector->GetElements()) {
        int32_t hint = 0;
        // Null elements and elements that are not plain values are skipped along with unparsable
        // text.
        if (element && element->IsValue() &&
            ParseWholeInt(static_cast<const PropertyValue&>(*element).GetString(), hint))
            list.PushBack(hint);
    }
}

// The hints are written as unnamed typed integers, in list order.
void WriteHintList(PropertyNode& node, const char* id, const OvVector<int32_t>& list)
{
    const std::shared_ptr<PropertyVector> vector = node.AddVector(id);
    for (int32_t hint : list)
        vector->AddValue(PropertyValue::FromTypedInt(std::string(), "Integer", hint));
}

} // namespace

const char* const TarnwoodPlayer::kTypeName = "TarnwoodPlayer";

TarnwoodPlayer::~TarnwoodPlayer() = default;

void TarnwoodPlayer::SetupFromProperties(const PropertyNode* node)
{
    AbstractPlayer::SetupFromProperties(node);
    if (!node)
        return;
    // An absent "show_hints" key keeps the current value, which defaults to true.
    if (const std::shared_ptr<PropertyValue> show = node->GetValue("show_hints"))
        m_ShowHints = show->GetBool();
    ReadHintList(*node, "dont_show_hints", m_DontShowHints);
    ReadHintList(*node, "never_show_hints", m_NeverShowHints);
    // A story is an index of the level list: never below 0.
    int32_t story = 0;
    // "-1" parses but fails the story >= 0 test, so m_StoryId keeps its previous value.
    if (const std::shared_ptr<PropertyValue> value = node->GetValue("story_id");
        value && ParseWholeInt(value->GetString(), story) && story >= 0)
        m_StoryId = story;
}

void TarnwoodPlayer::SaveToProperties(PropertyNode& node) const
{
    AbstractPlayer::SaveToProperties(node);
    node.SetType(kTypeName);
    // The flag is stored as the text "true" or "false" and is read back with GetBool.
    node.AddValue(PropertyValue::FromTypedText("show_hints", "String", m_ShowHints ? "true" : "false"));
    WriteHintList(node, "dont_show_hints", m_DontShowHints);
    WriteHintList(node, "never_show_hints", m_NeverShowHints);
    node.AddValue(PropertyValue::FromInt("story_id", m_StoryId, true));
}

bool TarnwoodPlayer::IsHintNew(int hint) const
{
    // Both lists are searched linearly, and a hint counts as new only when neither list holds it.
    return std::find(m_DontShowHints.begin(), m_DontShowHints.end(), hint) == m_DontShowHints.end() &&
           std::find(m_NeverShowHints.begin(), m_NeverShowHints.end(), hint) == m_NeverShowHints.end();
}

void TarnwoodPlayer::AddDontShowHint(int hint)
{
    // There is no duplicate check here, so each repeated call grows the list and counts again
    // toward kHintLimit.
    m_DontShowHints.PushBack(hint);
    ApplyHintLimit();
}

void TarnwoodPlayer::AddNeverShowHint(int hint)
{
    AddUniqueHint(m_NeverShowHints, hint);
    ApplyHintLimit();
}

void TarnwoodPlayer::AddUniqueHint(OvVector<int32_t>& list, int hint)
{
    if (std::find(list.begin(), list.end(), hint) == list.end())
        list.PushBack(hint);
}

void TarnwoodPlayer::ApplyHintLimit()
{
    // Duplicates count toward the sum: 20 don't-show entries plus 9 never-show entries reach 29,
    // and hints switch off.
    if (m_DontShowHints.Size() + m_NeverShowHints.Size() >= kHintLimit)
        m_ShowHints = false;
}

const char* const TarnwoodScoreEntry::kTypeName = "TarnwoodScoreEntry";

TarnwoodScoreEntry::TarnwoodScoreEntry(int uid, const std::string& playerName, int score, const std::string& extra)
    : HighScoreEntry(uid, playerName, score), m_Extra(extra)
{
}

TarnwoodScoreEntry::~TarnwoodScoreEntry() = default;

void TarnwoodScoreEntry::SetupFromProperties(const PropertyNode* node)
{
    HighScoreEntry::SetupFromProperties(node);
    // When the node lacks "extra", m_Extra keeps its constructor value.
    if (node && node->GetValue("extra"))
        m_Extra = node->GetString("extra");
}

void TarnwoodScoreEntry::SaveToProperties(PropertyNode& node) const
{
    HighScoreEntry::SaveToProperties(node);
    node.SetType(kTypeName);
    node.AddValue(PropertyValue::FromString("extra", m_Extra, true));
}

void TarnwoodScoreEntry::WriteRequestParameters(URLConnection& connection) const
{
    HighScoreEntry::WriteRequestParameters(connection);
    connection.AddParameter("extra", m_Extra);
}

std::shared_ptr<Ov2::SharedFactory> TarnwoodScoreEntry::MakeFactory()
{
    return std::make_shared<_Factory>();
}
