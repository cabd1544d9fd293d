#pragma once
// What the objects and layouts reach of the level, the inventory, the game
// scene, the cursor manager and the audio manager. The game fills the record
// as it creates those services; tests fill what they need. An empty member
// skips its step (a query answers false, null or 0).

#include "engine/core/base/Message.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/RefCount.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {
class BasicProperties;
class Dialog;
class GameNode;
class LuaObject;
class Modifier;
class PropertyVector;
class Scene;
class Sprite;
class Label;
class ModifierGroup;
class PropertyNode;
class ResourceManager;
class Modifier;
} // namespace Ov2

class CursorSelection;
class Layout;
class LayoutData;
class TarnwoodObject;
class TarnwoodPlayer;

// What the goal popup reads of one goal of the level.
struct GoalInfo
{
    std::string id;
    int startId = 0;
    bool started = false;
    bool finished = false;
    bool notified = false;
};

// Volume, pan and pitch of one played track; the setters clamp.
class AudioSettings
{
public:
    virtual ~AudioSettings() = default;

    float GetVolume() const { return m_Volume; }
    float GetPan() const { return m_Pan; }
    float GetPitch() const { return m_Pitch; }
    // 0 to 1.
    void SetVolume(float volume);
    // -1 to 1.
    void SetPan(float pan);
    // 0.5 to 2.
    void SetPitch(float pitch);

private:
    float m_Volume = 1.0f;
    float m_Pan = 0.0f;
    float m_Pitch = 1.0f;
};

// Which inventory model a slot lookup asks.
enum class InventoryModel
{
    Inventory,
    ShoppingList
};

struct GameServices
{
    // Events.
    std::function<void(const std::string& type, TarnwoodObject& object)> postObjectEvent;
    std::function<void(Layout& layout)> postLayoutStateSwitched;

    // The level.
    std::function<TarnwoodObject*(const std::string& id)> findObject;
    std::function<void(const Ov2::SmartPtr<TarnwoodObject>& object)> addObject;
    std::function<bool()> isLoading;
    std::function<void(const std::string& id)> removeSparkle;
    std::function<void()> cancelHintSparkle;
    // Notifies the goal when the level has one of that name.
    std::function<void(const std::string& goal)> notifyGoal;
    std::function<std::shared_ptr<LayoutData>(const std::string& name)> getLayoutData;
    // The level's goals in list order.
    std::function<std::vector<GoalInfo>()> getGoals;
    // The model's slot sprite ("SPRITE_OBJECT") or count label ("LABEL_NUM")
    // of the object while the model holds it; null otherwise.
    std::function<Ov2::Sprite*(TarnwoodObject& object, InventoryModel model)> getSlotSprite;
    std::function<Ov2::Label*(TarnwoodObject& object)> getSlotCountLabel;
    // The model's view root; null while the model has no view.
    std::function<Ov2::GameNode*(InventoryModel model)> getViewRoot;
    // How far the view's objects node still stands from where its running
    // scroll ends (0, 0 when it rests); a slot's position minus this is
    // where the slot will be.
    std::function<Ov2::PointF(InventoryModel model)> getViewScrollOffset;

    // The game scene.
    std::function<Ov2::GameNode*()> getGameScene;
    // Menu, quit question or inactive window hold the game.
    std::function<bool()> isGamePaused;
    std::function<bool()> isCutscenePlaying;
    // The running cutscene (empty name when none) and a restart of one.
    std::function<std::string()> getCutsceneName;
    std::function<float()> getCutsceneVolume;
    std::function<void(const std::string& name, float volume)> startCutscene;
    // The scene's own key handling; true when it consumed the key.
    std::function<bool(const Ov2::KeyboardMessageData* key, bool down)> sceneKey;
    // Sends the hint firefly to its target again when it is on its way.
    std::function<void()> reaimFirefly;
    // The hint firefly's state; -1 when the game scene has none.
    std::function<int()> getFireflyState;
    // Builds the inventory button's animation as a successor of the step.
    std::function<void(const std::shared_ptr<Ov2::Modifier>& after)> createInventoryButtonAnimation;
    // The pointer in game coordinates.
    std::function<Ov2::PointF()> getMousePosition;
    // Makes the dialog of that data name in the current scene (not shown).
    std::function<Ov2::SmartPtr<Ov2::GameNode>(const std::string& dialog)> createDialog;
    // The scene manager's current scene (a transition's incoming scene).
    std::function<Ov2::Scene*()> getCurrentScene;
    // The hint firefly flies.
    std::function<bool()> isFireflyBusy;
    // Ends the story (the menu's way back after the last film).
    std::function<void()> endGame;
    // The scene's own test of a point against its interface.
    std::function<bool(float x, float y)> isInsideGui;
    // Sends the hint firefly to the object.
    std::function<void(TarnwoodObject& object)> sendFireflyToObject;
    // The game scene leaves its paused state (the menu has gone).
    std::function<void()> resumeGame;
    // The confirmed stop from the menu: save and leave for the main menu.
    std::function<void()> stopGame;
    // A hint dialog has gone: the scene drops it from its dialogs at once.
    std::function<void(Ov2::Dialog& dialog)> onHintDialogClosed;
    // The goal button's click.
    std::function<void()> onGoalButtonClicked;
    // Builds the goal button's animation after the step; returns the last step.
    std::function<std::shared_ptr<Ov2::Modifier>(const std::shared_ptr<Ov2::Modifier>& preceding)>
        createGoalButtonAnimation;

    // The players: the current one while there is at least one player and a
    // scene manager; null otherwise.
    std::function<std::shared_ptr<TarnwoodPlayer>()> getCurrentPlayer;

    // The cursor manager: the frenzy, the drag flag and the held object (null
    // when none or gone; setting it clears the drag flag).
    std::function<bool()> isClickFrenzy;
    std::function<bool()> isDragPickup;
    std::function<void(bool dragged)> setDragPickup;
    std::function<TarnwoodObject*()> getHeldObject;
    // The cursor properties the scripts reach through "getCursor".
    std::function<Ov2::LuaObject*()> getCursorProperties;
    std::function<void(TarnwoodObject* object)> setHeldObject;
    // The level's held-object display and its view in the game scene.
    std::function<std::shared_ptr<CursorSelection>()> createCursorSelection;
    std::function<void(CursorSelection& selection)> createCursorSelectionView;
    // What the cursor finds under the mouse: the model's object at the point
    // (its view contains the point, the inventory is open, the first hit in
    // list order), null when none; a label made from a label blueprint that
    // follows the slot sprite and shows the text of the key.
    std::function<TarnwoodObject*(float x, float y, InventoryModel model)> objectAtPoint;
    std::function<void(Ov2::GameNode& label, Ov2::Sprite& slot, const std::string& textKey)> setupObjectLabel;

    // The audio manager; settings may be null (its own defaults).
    std::function<bool(const std::string& group, const std::string& tag, const std::string& definition,
                       const AudioSettings* settings)>
        playInGroup;
    std::function<bool(const std::string& tag, const std::string& definition, const AudioSettings* settings)>
        playTagged;
    std::function<void(const std::string& tag)> stopTagged;
    std::function<void(const std::string& group, int fadeMs)> stopGroup;
    // Plays a sound definition once.
    std::function<bool(const std::string& definition)> playSound;
    std::function<void(float volume)> setSfxVolume;
    std::function<void(float volume)> setMusicVolume;

    // The main menu's welcome line for the current player.
    std::function<void()> updateWelcomeLabel;

    // The player manager's version text, written into saved games.
    std::function<std::string()> getSaveVersion;

    // Data: resources, blueprints, the constant table (a missing key reads 0).
    std::weak_ptr<Ov2::ResourceManager> resources;
    std::function<Ov2::SmartPtr<Ov2::GameNode>(const std::string& blueprint)> createObject;
    std::function<std::string(const std::string& key)> getConstant;
    // A node of the data's general "properties" section; null when absent.
    std::function<std::shared_ptr<Ov2::PropertyNode>(const std::string& name)> getPropertyNode;
    // A property list of the typed value tables; null when absent.
    std::function<std::shared_ptr<Ov2::PropertyVector>(const std::string& key)> getPropertyList;

    // The game's logical screen size.
    int screenWidth = 800;
    int screenHeight = 600;

    static GameServices& Get();

    // A constant reader over the program's typed value tables (held weakly):
    // the text of a String, Integer, Float, Double or Boolean of that key.
    static std::function<std::string(const std::string& key)> ConstantTable(
        const std::weak_ptr<Ov2::BasicProperties>& tables);

    // Constant reads: 0 (false) when the key or the table is missing.
    static float ConstantFloat(const std::string& key);
    static int ConstantInt(const std::string& key);
    static bool ConstantBool(const std::string& key);
    // Milliseconds to cover the distance at the float constant's speed
    // (pixels per millisecond), rounded; 0 for a speed of 0 or below, and
    // never outside the int range.
    static int DurationAtSpeed(float distance, const std::string& speedKey);
    // The game scene's node; null before the game scene exists.
    static Ov2::GameNode* GameScene() { return Get().getGameScene ? Get().getGameScene() : nullptr; }
    // The game scene's own animation group when it is a scene that has one,
    // else the current scene's; null without either.
    static std::shared_ptr<Ov2::ModifierGroup> GameSceneGroup();
    static bool Loading() { return Get().isLoading && Get().isLoading(); }
    static void CancelHintSparkle()
    {
        if (Get().cancelHintSparkle)
            Get().cancelHintSparkle();
    }
};
