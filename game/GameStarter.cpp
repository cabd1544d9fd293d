/*
 * Gives the story's Lua scripts their global functions and starts a story by running its scripts.
 * Most functions check their text and object arguments first and throw std::invalid_argument with
 * the function's name when one does not fit. They then reach the current level through Game, the
 * game scene and its services through GameServices, and hints through HintManager. Lookups that
 * find nothing return s_EmptyResult, which StartStory fills. StartStory must run first: it makes
 * that table, registers the Goal and Layout classes and these functions, runs the shared scripts,
 * creates the level, runs the story's own scripts, constructs the layouts and runs the goal
 * scripts last.
 */
#include "game/GameStarter.h"

#include "engine/core/base/Polygon.h"
#include "engine/core/base/Quad.h"
#include "engine/core/base/Settings.h"
#include "engine/gui/Button.h"
#include "engine/gui/Scene.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWrapper.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameMessage.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Goal.h"
#include "game/HintManager.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Ov2;

namespace {

// The value that lookups return by reference when they find nothing. It stays a default LuaVar
// until StartStory replaces it with a new table of the current state.
LuaVar s_EmptyResult;

// The scene services hold the state weakly. The result is null once the state is gone, and callers
// that need it return early.
std::shared_ptr<LuaState> Lua()
{
    return SceneServices::Get().luaState.lock();
}

// Runs a script file; a missing or failing one is only reported by the
// state's error handler.
void RunScript(LuaState& state, const std::string& path)
{
    state.Load(path, LuaState::LoadSourceFile, true);
}

// Runs every entry of the folder whose name contains ".lua"; the list is made
// before the first script runs.
void RunFolder(LuaState& state, const std::string& folder)
{
    // A false return from ListFolder skips the folder without a message. Scripts run in the order
    // the list holds.
    std::vector<std::string> names;
    if (!ListFolder(folder, names))
        return;
    for (const std::string& name : names)
        if (name.find(".lua") != std::string::npos)
            RunScript(state, folder + "/" + name);
}

// A Lua error naming the function.
[[noreturn]] void Refuse(const char* function, const std::string& what)
{
    // For example, think(true) ends with "think: argument 1 is not a text".
    throw std::invalid_argument(std::string(function) + ": " + what);
}

// Text parameters take strings and numbers (nil reads as empty); anything
// else would silently become an empty text.
void CheckTexts(const char* function, int count, std::initializer_list<int> textArgs)
{
    for (int arg : textArgs) {
        // count is the number of declared parameters. LUA_TNONE lets a caller leave a text out,
        // and a number such as think(5) passes.
        const int type = LuaWrapperBase::CallArgType(arg, count);
        if (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TNIL && type != LUA_TNONE)
            Refuse(function, "argument " + std::to_string(arg) + " is not a text");
    }
}

// Turns a null object argument into a refusal and hands back a reference, so callers need no
// further null check. For example, intersection(nil, s) gives "intersection: argument 1 is not a
// game object".
template <class T>
T& Require(T* object, const char* function, int arg)
{
    if (!object)
        Refuse(function, "argument " + std::to_string(arg) + " is not a game object");
    return *object;
}

// Null before any level exists; every caller tests it.
Level* CurrentLevel()
{
    return Game::GetCurrentLevel();
}

// Searches the game scene's tree by name (FindChild with its flag set). The result is null without
// a game scene or without such a node.
GameNode* SceneNode(const std::string& name)
{
    GameNode* scene = GameServices::GameScene();
    return scene ? scene->FindChild(name, true) : nullptr;
}

// Without an event manager nothing is posted. The sender names the calling function, and the file
// and line passed are those of this helper.
void Post(int type, const char* sender, Event::Parameters parameters = {})
{
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->Post(std::make_shared<Event>(type, std::move(parameters)), sender, __FILE__, __LINE__);
}

void CloseHelpDialog()
{
    if (std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->CloseHelpDialog();
}

void SendFirefly(TarnwoodObject& object)
{
    const GameServices& services = GameServices::Get();
    if (services.sendFireflyToObject)
        services.sendFireflyToObject(object);
}

// The size test comes first, so the unsigned offset text.size() - end.size() cannot wrap. For
// example, "DOOR_LOCKED" ends with "_LOCKED".
bool HasSuffix(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// --- The functions -------------------------------------------------------

const LuaVar& GetCursor()
{
    // A default LuaVar for when there is no cursor service or no properties; it is not the shared
    // empty table.
    static LuaVar none;
    const GameServices& services = GameServices::Get();
    LuaObject* cursor = services.getCursorProperties ? services.getCursorProperties() : nullptr;
    return cursor ? cursor->GetLuaSelf() : none;
}

bool HasLayout(const std::string& name)
{
    CheckTexts("hasLayout", 1, {1});
    Level* level = CurrentLevel();
    return level && level->layouts.Contains(name);
}

const LuaVar& GetLayout(const std::string& name)
{
    CheckTexts("getLayout", 1, {1});
    Level* level = CurrentLevel();
    Layout* layout = level ? level->GetLayout(name) : nullptr;
    return layout ? layout->GetLuaSelf() : s_EmptyResult;
}

bool HasObject(const std::string& name)
{
    CheckTexts("hasObject", 1, {1});
    Level* level = CurrentLevel();
    return level && level->objects.Contains(name);
}

const LuaVar& GetObject(const std::string& name)
{
    CheckTexts("getObject", 1, {1});
    Level* level = CurrentLevel();
    TarnwoodObject* object = level ? level->GetObject(name) : nullptr;
    return object ? object->GetLuaSelf() : s_EmptyResult;
}

bool HasGoal(const std::string& name)
{
    CheckTexts("hasGoal", 1, {1});
    Level* level = CurrentLevel();
    return level && level->HasGoal(name);
}

const LuaVar& GetGoal(const std::string& name)
{
    CheckTexts("getGoal", 1, {1});
    Level* level = CurrentLevel();
    std::shared_ptr<Goal> goal = level ? level->GetGoal(name) : nullptr;
    return goal ? goal->GetLuaSelf() : s_EmptyResult;
}

const LuaVar& AddGoal(const std::string& name)
{
    CheckTexts("addGoal", 1, {1});
    // Unlike getGoal, this calls the static Level::GetOrCreateGoal and does not check for a
    // current level.
    std::shared_ptr<Goal> goal = Level::GetOrCreateGoal(name);
    return goal ? goal->GetLuaSelf() : s_EmptyResult;
}

void ThinkKey(const std::string& key)
{
    // The text is looked up under "TEXT_" plus the key: "DOOR" needs "TEXT_DOOR". Keys ending in
    // "_LOCKED" are posted even without text, while other missing keys are only logged. Without a
    // getText service, every key without that suffix is dropped.
    const auto& getText = SceneServices::Get().getText;
    const bool hasText = getText && !getText("TEXT_" + key).empty();
    if (!hasText && !HasSuffix(key, "_LOCKED")) {
        LogMessage("", "WARNING: missing text: " + key + "\n");
        return;
    }
    const GM message(key);
    Post(EVENT_MESSAGE_NEW, "Think", {{"message", message.key}});
}

void Think(const std::string& key)
{
    CheckTexts("think", 1, {1});
    ThinkKey(key);
}

void Throw(const std::string& name)
{
    CheckTexts("throw", 1, {1});
    // The event id comes from the name through Event::IdFromName, and no parameters go with it.
    Post(Event::IdFromName(name), "Throw");
}

void MessageBox(const std::string& text)
{
    CheckTexts("messageBox", 1, {1});
    ShowMessageBox(text, "");
}

void DevMessageBox(const LuaVar& value)
{
    // Shows nothing while the machine registry value reads 0. Otherwise the text is followed by
    // the state's traceback, or by nothing without a state.
    if (ReadRegistryDword(kSettingsMachine, "Software\\Vellumark\\dev_output") == 0)
        return;
    std::shared_ptr<LuaState> state = Lua();
    ShowMessageBox(value.ToString() + "\n" + (state ? state->Traceback() : std::string()), "Lua message");
}

void EndStory()
{
    const GameServices& services = GameServices::Get();
    if (services.endGame)
        services.endGame();
}

// Only checks that all three arguments are texts; nothing is recorded.
void LogClick(const std::string&, const std::string&, const std::string&)
{
    CheckTexts("logClick", 3, {1, 2, 3});
}

void AllowScrolling(bool allow)
{
    Post(allow ? EVENT_SCROLLING_ALLOWED : EVENT_SCROLLING_DISALLOWED, "AllowScrolling");
}

bool IsInsideGui(float x, float y)
{
    const GameServices& services = GameServices::Get();
    return services.isInsideGui && services.isInsideGui(x, y);
}

bool IsInsideInventory(float x, float y)
{
    // Tests the sprites under the game scene's "NODE_INVENTORY", found by SceneNode.
    return HitTestNodeSprites(SceneNode("NODE_INVENTORY"), x, y);
}

bool IsInsideShoppingList(float x, float y)
{
    return HitTestNodeSprites(SceneNode("NODE_SHOPPINGLIST"), x, y);
}

bool IsInsideGuiElement(float x, float y)
{
    // Checked in this order: the inventory, then the close button of a current layout that is not
    // fullscreen, then the sprites of "NODE_UI_SCROLL". The first hit answers true.
    if (IsInsideInventory(x, y))
        return true;
    Level* level = CurrentLevel();
    if (Layout* layout = level ? level->GetCurrentLayout() : nullptr) {
        if (!layout->isFullscreen()) {
            GameNode* close = layout->FindChild("BUTTON_LAYOUT_CLOSE", true);
            if (close && close->IsInside(x, y))
                return true;
        }
    }
    return HitTestNodeSprites(SceneNode("NODE_UI_SCROLL"), x, y);
}

bool IsInsideAlphaFunction(Sprite* sprite, float x, float y, float alpha)
{
    return IsInsideAlpha(Require(sprite, "isInsideAlpha", 1), x, y, alpha);
}

bool IsLoading()
{
    Level* level = CurrentLevel();
    return level && level->loading;
}

bool IsSaving()
{
    Level* level = CurrentLevel();
    return level && level->saving;
}

bool IsDebug()
{
    return false;
}

// The sprite's quad in its parent's space, as it is drawn.
Quad DrawnQuad(Sprite& sprite)
{
    // A sprite without a quad gives a default Quad. When ApplyDrawTransform reports false, the
    // quad stays untransformed.
    Quad quad = sprite.GetQuad() ? *sprite.GetQuad() : Quad();
    Matrix3x3 m = Matrix3x3::Identity;
    if (sprite.ApplyDrawTransform(m))
        quad.Transform(m);
    return quad;
}

eClipState Intersection(Sprite* a, Sprite* b)
{
    Sprite& first = Require(a, "intersection", 1);
    Sprite& second = Require(b, "intersection", 2);
    // Both matrices are marked dirty before the quads are read. The second sprite's quad goes to
    // GetClipState first, in the same order as in IntersectsAlpha.
    first.MarkMatrixDirty();
    second.MarkMatrixDirty();
    return static_cast<eClipState>(GetClipState(DrawnQuad(second), DrawnQuad(first)));
}

// The global bounding box of the sprite's quad.
RectangleF GlobalBox(Sprite& sprite, const Matrix3x3& localToGlobal)
{
    Quad quad = sprite.GetQuad() ? *sprite.GetQuad() : Quad();
    quad.Transform(localToGlobal);
    return quad.GetBoundingRect();
}

bool IntersectsAlpha(Sprite* a, Sprite* b)
{
    Sprite& first = Require(a, "intersectsAlpha", 1);
    Sprite& second = Require(b, "intersectsAlpha", 2);
    // This function marks no matrices dirty. Only kClipCrossing goes on to the pixel scan. Inside
    // answers true without it, and any other relation answers false.
    const int relation = GetClipState(DrawnQuad(second), DrawnQuad(first));
    if (relation != kClipCrossing)
        return relation == kClipInside;
    // The first sprite's local bounding box sets the width and height that limit the scan.
    const RectangleF local = first.GetQuad() ? first.GetQuad()->GetBoundingRect() : RectangleF();
    Matrix3x3 toGlobal = Matrix3x3::Identity;
    Matrix3x3 toLocal = Matrix3x3::Identity;
    Matrix3x3 secondToGlobal = Matrix3x3::Identity;
    first.GetLocalToGlobalMatrix(toGlobal, nullptr, true);
    first.GetGlobalToLocalMatrix(toLocal, nullptr, true);
    second.GetLocalToGlobalMatrix(secondToGlobal, nullptr, true);

    // Only points inside both global boxes can hit both sprites: scan the
    // part of a's box that maps into their overlap.
    const RectangleF boxA = GlobalBox(first, toGlobal);
    const RectangleF boxB = GlobalBox(second, secondToGlobal);
    // The overlap of the two global boxes. When it is empty there can be no shared pixel.
    const float left = std::max(boxA.x, boxB.x);
    const float top = std::max(boxA.y, boxB.y);
    const float right = std::min(boxA.x + boxA.width, boxB.x + boxB.width);
    const float bottom = std::min(boxA.y + boxA.height, boxB.y + boxB.height);
    if (!(left <= right && top <= bottom))
        return false;
    // All four corners of the overlap are mapped into the first sprite's local space, because a
    // rotated transform can make any of them the extreme one.
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const PointF& corner : {PointF(left, top), PointF(right, top), PointF(left, bottom), PointF(right, bottom)}) {
        const PointF p = toLocal.Apply(corner);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const float width = local.width;
    const float height = local.height;
    // Non-finite values read as 0, and one pixel of margin widens the range. For example, with
    // width 100, minX 10.4 and maxX 40.2, the columns run from floor(9.4) = 9 up to but not
    // including ceil(41.2) = 42.
    const auto clampTo = [](float value, float limit) { return std::isfinite(value) ? std::clamp(value, 0.0f, limit) : 0.0f; };
    const int fromI = static_cast<int>(std::floor(clampTo(minX - 1.0f, width)));
    const int toI = static_cast<int>(std::ceil(clampTo(maxX + 1.0f, width)));
    const int fromJ = static_cast<int>(std::floor(clampTo(minY - 1.0f, height)));
    const int toJ = static_cast<int>(std::ceil(clampTo(maxY + 1.0f, height)));

    // Both first frames are locked for the pixel reads and unlocked after the scan, each only when
    // the sprite has an image.
    std::shared_ptr<Image> imageA = first.GetImage();
    std::shared_ptr<Image> imageB = second.GetImage();
    if (imageA)
        imageA->LockFirstFrame();
    if (imageB)
        imageB->LockFirstFrame();
    bool hit = false;
    // Samples integer local positions of the first sprite, mapped to global space, and needs alpha
    // of at least 0.5 in both sprites. Both loops stop at the first hit.
    for (int i = fromI; i < toI && static_cast<float>(i) < width && !hit; ++i) {
        for (int j = fromJ; j < toJ && static_cast<float>(j) < height; ++j) {
            const PointF p = toGlobal.Apply(PointF(static_cast<float>(i), static_cast<float>(j)));
            if (IsInsideAlpha(first, p.x, p.y, 0.5f) && IsInsideAlpha(second, p.x, p.y, 0.5f)) {
                hit = true;
                break;
            }
        }
    }
    if (imageA)
        imageA->UnlockFirstFrame();
    if (imageB)
        imageB->UnlockFirstFrame();
    return hit;
}

const LuaVar& Child(const std::string& name)
{
    CheckTexts("child", 1, {1});
    GameNode* node = SceneNode(name);
    return node ? node->GetLuaSelf() : s_EmptyResult;
}

void Play(const LuaVar& table)
{
    // Only the table and its text "filename" are checked. Without a cutscene service the call does
    // nothing further.
    if (!table.IsTable())
        Refuse("play", "a table expected");
    LuaVar filename = table.Get("filename");
    if (!filename.IsString())
        Refuse("play", "\"filename\" is not a text");
    LuaVar volume = table.Get("volume");
    const GameServices& services = GameServices::Get();
    if (services.startCutscene)
        services.startCutscene(filename.ToString(), static_cast<float>(volume.ToNumber()));
}

void ShowLayoutHintFirefly(TarnwoodObject* object)
{
    TarnwoodObject& target = Require(object, "showLayoutHintFirefly", 1);
    CloseHelpDialog();
    SendFirefly(target);
}

void ShowLayoutHintLayout(Layout* layout)
{
    Layout& shown = Require(layout, "showLayoutHintLayout", 1);
    CloseHelpDialog();
    // The key normally carries the layout's id. When the layout is the last visible child of its
    // parent, the key becomes "LAYOUTHINT_PUZZLE" instead.
    std::string key = "LAYOUTHINT_" + shown.GetLayoutID();
    if (GameNode* parent = shown.GetParent()) {
        GameNode* front = nullptr;
        for (GameNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            if (child->IsVisible())
                front = child;
        if (front == &shown)
            key = "LAYOUTHINT_PUZZLE";
    }
    ThinkKey(key);
    // The puzzle hint and a layout whose id gives "LAYOUTHINT_CLOSEPOI" only think; they spend no
    // firefly.
    if (key == "LAYOUTHINT_PUZZLE" || key == "LAYOUTHINT_CLOSEPOI")
        return;
    Level* level = CurrentLevel();
    if (!level)
        return;
    // The count never goes below none.
    level->flies = std::max(0, level->flies - 1);
    // Hides and disables the highest-numbered enabled firefly button from 4 down to 0, with its
    // meter. For example, with FIREFLY0 to FIREFLY2 enabled, FIREFLY2 and FIREFLY_METER2 go.
    for (int i = 4; i >= 0; --i) {
        auto* button = dynamic_cast<Button*>(SceneNode("FIREFLY" + std::to_string(i)));
        if (!button || !button->IsEnabled())
            continue;
        if (GameNode* meter = SceneNode("FIREFLY_METER" + std::to_string(i)))
            meter->SetVisible(false);
        button->SetVisible(false);
        button->SetEnabled(false);
        break;
    }
}

void ShowLayoutHintUseOnIO(TarnwoodObject* object, TarnwoodObject* target)
{
    // The first object is only checked; the firefly goes to the second.
    Require(object, "showLayoutHintUseOnIO", 1);
    TarnwoodObject& aim = Require(target, "showLayoutHintUseOnIO", 2);
    CloseHelpDialog();
    SendFirefly(aim);
}

bool CanFindHint()
{
    Level* level = CurrentLevel();
    // True while the level's fly count stays below Level::kMaxFlies; false without a level.
    return level && level->flies < Level::kMaxFlies;
}

void QueueHelpDialog(int hint, float x, float y)
{
    if (std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->QueueHelpDialog(hint, x, y);
}

void QueueHelpDialogExt(const LuaVar& table)
{
    if (!table.IsTable())
        Refuse("queueHelpDialogExt", "a table expected");
    if (std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->QueueHelpDialogExt(table);
}

void QueueHelpArrow(int arrowIndex, int hint, float x, float y)
{
    // Each queued arrow starts not shown and is marked to show only once.
    HelpArrow arrow;
    arrow.index = arrowIndex;
    arrow.x = x;
    arrow.y = y;
    arrow.shown = false;
    arrow.onlyonce = true;
    if (std::shared_ptr<HintManager> hints = HintManager::GetInstance())
        hints->QueueHelpArrow(arrow, hint);
}

void RemoveHelpDialog()
{
    CloseHelpDialog();
}

LuaVar NewChildParticle(Sprite* parent, const LuaVar& table)
{
    Require(parent, "newChildParticle", 1);
    if (!table.IsTable())
        Refuse("newChildParticle", "argument 2 is not a table");
    return ParticleEffect::NewChildParticle(parent, table);
}

void AnimObjectUsedCorrectly(TarnwoodObject* object, TarnwoodObject*, const std::string& function)
{
    TarnwoodObject& used = Require(object, "animObjectUsedCorrectly", 1);
    // The second object is ignored. The function name must be a text and goes to the level with
    // the used object.
    CheckTexts("animObjectUsedCorrectly", 3, {3});
    if (Level* level = CurrentLevel())
        level->AnimObjectUsedCorrect(&used, function);
}

void AnimObjectUsedIncorrectly(TarnwoodObject* object, TarnwoodObject*, const std::string& function)
{
    TarnwoodObject& used = Require(object, "animObjectUsedIncorrectly", 1);
    CheckTexts("animObjectUsedIncorrectly", 3, {3});
    if (Level* level = CurrentLevel())
        level->AnimObjectUsedIncorrect(&used, function);
}

void AnimParticleEmitterLocationLine(ParticleEffect* effect, const LuaVar& table)
{
    ParticleEffect& target = Require(effect, "animParticleEmitterLocationLine", 1);
    if (!table.IsTable())
        Refuse("animParticleEmitterLocationLine", "argument 2 is not a table");
    // Reads "sx", "sy", "ex" and "ey" as floats and "duration" as an int from the table.
    auto number = [&table](const char* key) { return static_cast<float>(table.Get(key).ToNumber()); };
    const int duration = table.Get("duration").ToInt();
    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("animParticleEmitterLocationLine");
    // Without a scene group the table is read but nothing is animated.
    if (!group)
        return;
    auto step = std::make_shared<ModifierLocationLine>(EasingPair(), number("sx"), number("sy"), number("ex"),
                                                       number("ey"), duration, 0u);
    step->SetTarget(&target);
    // The step moves the emitter's location from (sx, sy) to (ex, ey), writing through
    // SetEmitterLocation instead of the node's own position.
    step->SetPositionSetter([](GameNode& node, float x, float y, bool setX, bool setY) {
        ParticleEffect::SetEmitterLocation(node, x, y, setX, setY);
    });
    group->AddChild(step);
}

bool IsSiblingAfter(GameNode* a, GameNode* b)
{
    GameNode& first = Require(a, "isSiblingAfter", 1);
    GameNode& later = Require(b, "isSiblingAfter", 2);
    // Walks forward from the first node's next sibling. It is true only when the second node comes
    // later among the same siblings, so passing the same node twice gives false.
    for (GameNode* node = first.GetNextSibling(); node; node = node->GetNextSibling())
        if (node == &later)
            return true;
    return false;
}

bool IsDialogActive(const std::string& name)
{
    CheckTexts("isDialogActive", 1, {1});
    // A game scene that is not a Scene, or no game scene at all, answers false.
    auto* scene = dynamic_cast<Scene*>(GameServices::GameScene());
    return scene && scene->FindDialog(name) != nullptr;
}

} // namespace

// Returns a copy of the shared empty table, so callers outside this file can compare against it or
// pass it on.
LuaVar GetStoryEmptyResult()
{
    return s_EmptyResult;
}

void RegisterStoryFunctions()
{
    std::shared_ptr<LuaState> state = Lua();
    if (!state)
        return;
    // Each entry names the Lua global and spells out the std::function signature that SetFunction
    // binds. A wrong signature here changes what the script sees as arguments and results.
    auto set = [&state](const char* name, auto function) { state->Global(name).SetFunction(function); };
    using Text = const std::string&;
    using Value = const LuaVar&;
    set("getCursor", std::function<Value()>(GetCursor));
    set("hasLayout", std::function<bool(Text)>(HasLayout));
    set("getLayout", std::function<Value(Text)>(GetLayout));
    set("hasObject", std::function<bool(Text)>(HasObject));
    set("getObject", std::function<Value(Text)>(GetObject));
    set("hasGoal", std::function<bool(Text)>(HasGoal));
    set("getGoal", std::function<Value(Text)>(GetGoal));
    set("addGoal", std::function<Value(Text)>(AddGoal));
    set("think", std::function<void(Text)>(Think));
    set("throw", std::function<void(Text)>(Throw));
    set("messageBox", std::function<void(Text)>(MessageBox));
    set("devMessageBox", std::function<void(Value)>(DevMessageBox));
    set("endStory", std::function<void()>(EndStory));
    set("logClick", std::function<void(Text, Text, Text)>(LogClick));
    set("allowScrolling", std::function<void(bool)>(AllowScrolling));
    set("isInsideGui", std::function<bool(float, float)>(IsInsideGui));
    set("isInsideInventory", std::function<bool(float, float)>(IsInsideInventory));
    set("isInsideShoppingList", std::function<bool(float, float)>(IsInsideShoppingList));
    set("isInsideGuiElement", std::function<bool(float, float)>(IsInsideGuiElement));
    set("isInsideAlpha", std::function<bool(Sprite*, float, float, float)>(IsInsideAlphaFunction));
    set("isLoading", std::function<bool()>(IsLoading));
    set("isSaving", std::function<bool()>(IsSaving));
    set("isDebug", std::function<bool()>(IsDebug));
    set("intersection", std::function<eClipState(Sprite*, Sprite*)>(Intersection));
    set("intersectsAlpha", std::function<bool(Sprite*, Sprite*)>(IntersectsAlpha));
    set("child", std::function<Value(Text)>(Child));
    set("play", std::function<void(Value)>(Play));
    set("showLayoutHintFirefly", std::function<void(TarnwoodObject*)>(ShowLayoutHintFirefly));
    set("showLayoutHintLayout", std::function<void(Layout*)>(ShowLayoutHintLayout));
    set("showLayoutHintUseOnIO", std::function<void(TarnwoodObject*, TarnwoodObject*)>(ShowLayoutHintUseOnIO));
    set("canFindHint", std::function<bool()>(CanFindHint));
    set("queueHelpDialog", std::function<void(int, float, float)>(QueueHelpDialog));
    set("queueHelpDialogExt", std::function<void(Value)>(QueueHelpDialogExt));
    set("queueHelpArrow", std::function<void(int, int, float, float)>(QueueHelpArrow));
    set("removeHelpDialog", std::function<void()>(RemoveHelpDialog));
    set("newChildParticle", std::function<LuaVar(Sprite*, Value)>(NewChildParticle));
    set("animObjectUsedCorrectly",
        std::function<void(TarnwoodObject*, TarnwoodObject*, Text)>(AnimObjectUsedCorrectly));
    set("animObjectUsedIncorrectly",
        std::function<void(TarnwoodObject*, TarnwoodObject*, Text)>(AnimObjectUsedIncorrectly));
    set("animParticleEmitterLocationLine",
        std::function<void(ParticleEffect*, Value)>(AnimParticleEmitterLocationLine));
    set("isSiblingAfter", std::function<bool(GameNode*, GameNode*)>(IsSiblingAfter));
    set("isDialogActive", std::function<bool(Text)>(IsDialogActive));
}

void StartStory(int story)
{
    std::shared_ptr<LuaState> state = Lua();
    if (!state)
        return;
    // A fresh table for each started story, made before any registered function can be called,
    // because lookups return it by reference.
    s_EmptyResult = state->NewTable();
    // The classes are registered before any script runs, because the shared scripts may use goals
    // and layouts.
    Goal::RegisterLuaClass();
    Layout::RegisterLuaClass();
    RegisterStoryFunctions();

    // The shared scripts run in this fixed order, before the level exists.
    for (const char* script : {"print", "animation", "support", "loadsave", "string", "layout", "goal", "goalStack",
                               "fireFlies", "cursor", "object", "graph"})
        RunScript(*state, std::string("script/levels/") + script + ".lua");

    // The level is created between the shared and the story scripts, so story scripts find it
    // through the current level.
    if (std::shared_ptr<Game> game = Game::GetInstance())
        game->CreateLevel(story);

    // For example, story 2 reads "script/levels/story2/movies.lua" first and then its folders.
    const std::string folder = "script/levels/story" + std::to_string(story);
    for (const char* script : {"movies", "layouts", "objects", "goals", "graph", "audio", "animations", "puzzles"})
        RunScript(*state, folder + "/" + script + ".lua");
    RunFolder(*state, folder + "/abstract");
    RunFolder(*state, folder + "/layouts");
    // OnConstruct runs only after every layout script has run, and before the goal scripts.
    if (Level* level = Game::GetCurrentLevel()) {
        // A copy: a layout's script may change the list.
        const auto layouts = level->layouts.Items();
        for (const auto& entry : layouts)
            if (entry.second)
                entry.second->OnConstruct();
    }
    // The goal scripts run last, once the layouts are constructed.
    RunFolder(*state, folder + "/goals");
}
