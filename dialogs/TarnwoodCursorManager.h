#pragma once
// The game's own cursor: the custom cursors of the cursor file, the scripts'
// per-frame request and held object, and the wrong-click history that starts
// a frenzy. One program-wide instance.

#include "dialogs/TarnwoodCursorProperties.h"
#include "dialogs/TarnwoodCustomCursor.h"
#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"
#include "game/MapList.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Ov2 {
class LuaState;
class ObjectFactory;
class DataManager;
} // namespace Ov2

class TarnwoodCursorManager : public Ov2::BaseObject
{
public:
    static constexpr const char* kCursorFile = "properties\\cursors.xml";
    static constexpr int kFrenzyClicks = 5;
    static constexpr int32_t kFrenzyWindowMs = 3000;

    // What a frame's click flags lead to.
    enum class Feedback
    {
        None,
        Positive,
        Negative,
        Frenzy
    };

    explicit TarnwoodCursorManager(const std::shared_ptr<Ov2::LuaState>& state);
    ~TarnwoodCursorManager() override;

    // The program-wide instance: made once, released at shut-down. The game
    // services then answer the frenzy and drag queries from it.
    static std::shared_ptr<TarnwoodCursorManager> CreateInstance(const std::shared_ptr<Ov2::LuaState>& state);
    static std::shared_ptr<TarnwoodCursorManager> GetInstance();
    static void DestroyInstance();

    // Reads the cursor list "cursors" of the file; the first entry of a
    // name wins, an entry of another class is skipped. Without the file or
    // the list the cursors stay empty.
    void LoadCursors(Ov2::ObjectFactory& factory, const Ov2::DataManager* setups,
                     const std::string& fileName = kCursorFile);

    // The cursor of that name; null (logged once per name) when the list
    // lacks it.
    std::shared_ptr<TarnwoodCustomCursor> FindCursor(const std::string& name);

    // The frame's click flags against the current cursor at time now (ms):
    // a red click on a cursor with a "_NEGATIVE" variant is counted; five
    // counted within 3000 ms give a frenzy, else green wins over red. The
    // history is emptied by a frenzy, a positive click and a red click
    // without variant.
    Feedback JudgeClicks(uint32_t now);
    // An object of the level switched state: switched to SELECTED with an
    // inventory record it becomes the held object; the held object switched
    // to any other state is released. Either clears the drag flag.
    void OnObjectStateSwitched(TarnwoodObject* object);

    // The end of a frenzy (its animation's last step, or a forced cursor).
    void EndFrenzy(bool = false) { m_Frenzy = false; }

    const MapList<std::shared_ptr<TarnwoodCustomCursor>>& GetCursors() const { return m_Cursors; }
    TarnwoodCursorProperties& GetProperties() { return m_Properties; }
    const Ov2::OvVector<long>& GetWrongClicks() const { return m_WrongClicks; }

    std::string m_CurrentCursor;
    bool m_Frenzy = false;

private:
    bool HasVariant(const char* suffix) const { return m_Cursors.Contains(m_CurrentCursor + suffix); }

    MapList<std::shared_ptr<TarnwoodCustomCursor>> m_Cursors;
    TarnwoodCursorProperties m_Properties;
    Ov2::OvVector<long> m_WrongClicks;
    std::set<std::string> m_ReportedMissing;
};
