#pragma once
// The game's player profile (hint preferences and story) and high-score row
// (one free text).

#include "engine/core/base/OvVector.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"

#include <cstdint>
#include <string>

class TarnwoodPlayer : public Ov2::AbstractPlayer {
public:
    static const char* const kTypeName;
    // Together the two hint lists hold at most this many entries before
    // hints switch off.
    static constexpr int kHintLimit = 29;

    TarnwoodPlayer() = default;
    explicit TarnwoodPlayer(const std::string& name) : AbstractPlayer(name) {}
    ~TarnwoodPlayer() override;

    // Absent keys, values that cannot be read as whole numbers and a story
    // below 0 keep the defaults.
    void SetupFromProperties(const Ov2::PropertyNode* node) override;
    void SetupFromLua(const Ov2::LuaVar&) override {}
    void SaveToProperties(Ov2::PropertyNode& node) const override;

    // In neither list.
    bool IsHintNew(int hint) const;
    // Appends even when present.
    void AddDontShowHint(int hint);
    // Appends unless present.
    void AddNeverShowHint(int hint);
    void AddUniqueHint(Ov2::OvVector<int32_t>& list, int hint);

    Ov2::OvVector<int32_t> m_NeverShowHints;
    Ov2::OvVector<int32_t> m_DontShowHints;
    bool m_ShowHints = true;
    int32_t m_StoryId = 0;
    // Set by the menu's continue action: the game loads the story's save;
    // not stored.
    bool m_ResumeRequested = false;

    class _Factory : public Ov2::SetupSharedFactory<TarnwoodPlayer> {};

private:
    void ApplyHintLimit();
};

class TarnwoodScoreEntry : public Ov2::HighScoreEntry {
public:
    static const char* const kTypeName;

    TarnwoodScoreEntry(int uid = 0, const std::string& playerName = std::string(), int score = 0,
                       const std::string& extra = std::string());
    ~TarnwoodScoreEntry() override;

    // The engine's values, then "extra" when present.
    void SetupFromProperties(const Ov2::PropertyNode* node) override;
    void SetupFromLua(const Ov2::LuaVar&) override {}
    void SaveToProperties(Ov2::PropertyNode& node) const override;
    // The engine's pairs, then "extra".
    void WriteRequestParameters(Ov2::URLConnection& connection) const override;

    const std::string& GetExtra() const { return m_Extra; }
    void SetExtra(const std::string& extra) { m_Extra = extra; }

    class _Factory : public Ov2::SetupSharedFactory<TarnwoodScoreEntry> {};
    // A fresh factory: for the object factory and for each online list request.
    static std::shared_ptr<Ov2::SharedFactory> MakeFactory();

private:
    std::string m_Extra;
};
