#pragma once
// The game's own cursor: a sprite over the whole scene tree, moved to the
// mouse every frame by its ticker node. It chooses the cursor of the frame
// from the scene, its dialogs, a cutscene, the inventory under the mouse and
// the scripts' request; it shows the held object, the object label and the
// click feedback, and punishes a frenzy of wrong clicks. One program-wide
// instance.

#include "dialogs/TarnwoodCursorProperties.h"
#include "dialogs/TarnwoodCustomCursor.h"
#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Cursor.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/RefCount.h"
#include "engine/scene/GameNode.h"
#include "game/EventManager.h"
#include "game/MapList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Ov2 {
class LuaState;
class ObjectFactory;
class DataManager;
class ParticleEffect;
class Sprite;
} // namespace Ov2

// The node that runs the manager's frame step once per frame; it does
// nothing once the manager is gone.
class CursorSelection;

class TarnwoodCursorManagerTicker : public Ov2::GameNode
{
public:
    bool Update(int ms) override;
};

class TarnwoodCursorManager : public Ov2::BaseObject, public iEventListener
{
public:
    static constexpr const char* kCursorFile = "properties\\cursors.xml";
    static constexpr int kFrenzyClicks = 5;
    static constexpr int32_t kFrenzyWindowMs = 3000;
    // Mouse rest before a full Lua collection.
    static constexpr uint32_t kRestCollectMs = 5000;
    // The window's hidden cursor.
    static constexpr int kHiddenCursorId = 8;

    // What a frame's click flags lead to.
    enum class Feedback
    {
        None,
        Positive,
        Negative,
        Frenzy
    };

    // Makes the ticker node (last child of the game tree root, when there is
    // one) with the cursor sprite below it.
    explicit TarnwoodCursorManager(const std::shared_ptr<Ov2::LuaState>& state);
    ~TarnwoodCursorManager() override;

    // The program-wide instance: made once, released at shut-down. The game
    // services then answer the frenzy, drag and held-object queries from it.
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

    // The frame step: the mouse position, the garbage collection at rest,
    // then the cursor step.
    void OnFrame();
    // The cursor step: applies the scripts' request of the frame (or the
    // cursor forced by the scene) and resets it.
    void Update();
    // Applies a cursor name when it differs from the current one.
    void SetCursorName(const std::string& name);
    // Rebuilds the sprite for the current cursor: image, hot spot, frame
    // animation or wobble; nothing during a frenzy.
    void ApplyCursor();
    // One rocking cycle of the magnifying glass, which starts the next.
    void StartWobble();

    // The frame's click flags against the current cursor at time now (ms):
    // a red click on a cursor with a "_NEGATIVE" variant is counted; five
    // counted within 3000 ms give a frenzy, else green wins over red. The
    // feedback and the frenzy then empty the history as they run.
    Feedback JudgeClicks(uint32_t now);
    // Judges the frame's clicks now and runs the frenzy or the feedback.
    Feedback RunClickFeedback();
    void ShowPositiveFeedback();
    void ShowNegativeFeedback();
    // Throws and spins the cursor with a blinking wrong-click indicator.
    void OnFrenzy();
    // The end of a frenzy (its animation's last step, or a forced cursor).
    void EndFrenzy(bool = false);
    // Marks the click indicators on the cursor sprite obsolete.
    void RemoveIndicators();

    // Only "EVENT_OBJECT_STATESWITCHED": the held object follows the state
    // switches of the level's objects.
    void OnEvent(Event& event) override;
    // An object of the level switched state: switched to SELECTED with an
    // inventory record it becomes the held object; the held object switched
    // to any other state is released. Either clears the drag flag.
    void OnObjectStateSwitched(TarnwoodObject* object);

    const MapList<std::shared_ptr<TarnwoodCustomCursor>>& GetCursors() const { return m_Cursors; }
    TarnwoodCursorProperties& GetProperties() { return m_Properties; }
    const Ov2::OvVector<long>& GetWrongClicks() const { return m_WrongClicks; }
    Ov2::Sprite* GetCursorSprite() const { return m_CursorSprite.Get(); }
    Ov2::GameNode* GetObjectLabel() const { return m_ObjectLabel.Get(); }
    Ov2::ParticleEffect* GetParticle(bool positive) const;
    TarnwoodCursorManagerTicker* GetTicker() const { return m_Ticker.Get(); }
    bool IsWindowsCursorHidden() const { return m_HiddenCursorRequest.IsRegistered(); }

    // The millisecond clock of the frame step, the feedback and the frenzy.
    std::function<uint64_t()> m_Clock;

    std::string m_CurrentCursor;
    bool m_Frenzy = false;
    uint64_t m_LastInactiveTime = 0;

private:
    bool HasVariant(const char* suffix) const { return m_Cursors.Contains(m_CurrentCursor + suffix); }
    void ShowFeedback(bool positive);
    // A copy of the cursor sprite with the variant's picture.
    Ov2::SmartPtr<Ov2::Sprite> MakeIndicator(const TarnwoodCustomCursor& variant, const char* name);
    void UpdateObjectLabel(Ov2::GameNode* gameScene, bool sceneHasDialog, TarnwoodObject* inventoryObject,
                           Ov2::Sprite* inventorySlot, TarnwoodObject* shoppingObject, Ov2::Sprite* shoppingSlot);
    void ShowRequestedWindowsCursor();
    uint32_t Now32() const { return static_cast<uint32_t>(m_Clock()); }

    MapList<std::shared_ptr<TarnwoodCustomCursor>> m_Cursors;
    Ov2::SmartPtr<Ov2::Sprite> m_CursorSprite;
    Ov2::MouseCursorCounter m_HiddenCursorRequest;
    TarnwoodCursorProperties m_Properties;
    Ov2::SmartPtr<TarnwoodCursorManagerTicker> m_Ticker;
    Ov2::SmartPtr<Ov2::GameNode> m_ObjectLabel;
    // The slot sprite the label follows.
    Ov2::WeakPtr<Ov2::GameNode> m_LabelSlot;
    Ov2::SmartPtr<Ov2::ParticleEffect> m_PositiveParticle;
    Ov2::SmartPtr<Ov2::ParticleEffect> m_NegativeParticle;
    Ov2::OvVector<long> m_WrongClicks;
    int m_LastMouseX = 0;
    int m_LastMouseY = 0;
    uint32_t m_LastMoveTime = 0;
    std::set<std::string> m_ReportedMissing;
    std::weak_ptr<Ov2::LuaState> m_LuaState;
    // The held-object display of the running level (made through the game
    // services, owned by the level).
    std::weak_ptr<CursorSelection> m_LevelSelection;
};
