/*
 * Runs the game's own mouse cursor through a single shared instance. A ticker node in the game
 * tree calls OnFrame each frame. OnFrame reads the mouse and starts a Lua garbage collection once
 * the mouse has rested, then calls Update. From the video, scenes, dialogs and hovered inventory
 * objects, Update picks the cursor, the system cursor and the object label, and applies the
 * frame's cursor properties before resetting them. Green and red flags on those properties give
 * indicator sprites and particles on the cursor. Quick wrong clicks start a spin animation that
 * suspends normal cursor handling until EndFrenzy. CreateInstance exposes the instance to game
 * code through GameServices callbacks.
 */
#include "dialogs/TarnwoodCursorManager.h"

#include "dialogs/CursorSelection.h"
#include "engine/core/app/Application.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Rand.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/gui/SceneTransition.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Easing.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaState.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

namespace {

// The ticker and every GameServices callback reach the manager only through this, so all of them
// see null after DestroyInstance.
std::shared_ptr<TarnwoodCursorManager> g_Instance;

constexpr const char* kAnimationGroup = "CursorAnimation";
constexpr const char* kFrenzyGroup = "FrenzySpin";
constexpr const char* kPositiveIndicator = "INDICATOR_POSITIVE";
constexpr const char* kNegativeIndicator = "INDICATOR_NEGATIVE";
constexpr float kWobbleAngle = 0.07853982f;
// An indicator stays fully visible this long, then fades out over kIndicatorFadeMs before it is
// removed.
constexpr int kIndicatorShowMs = 450;
constexpr int kIndicatorFadeMs = 100;
// The distance of the frenzy throw, and also the least margin its start point keeps from the
// window edges.
constexpr float kFrenzyThrow = 150.0f;
constexpr float kFrenzySpin = 18.849556f;
constexpr int kFrenzyMs = 1200;
constexpr int kEaseOut = 3;

GameWindow* Window()
{
    return gApplication ? gApplication->GetGameWindow().get() : nullptr;
}

// The application's resource manager comes first, then the weak one from GameServices; null when
// neither exists.
std::shared_ptr<ResourceManager> Resources()
{
    if (gApplication && gApplication->GetResourceManager())
        return gApplication->GetResourceManager();
    return GameServices::Get().resources.lock();
}

// The splash, loading and transition scenes, on which only a dialog shows
// the game cursor.
bool IsLoadingScene(Scene* scene)
{
    if (!scene)
        return false;
    return dynamic_cast<SceneTransition*>(scene) || scene->GetName() == "SCENE_SPLASH" ||
           scene->GetName() == "SCENE_LOAD";
}

// The last step of a wobble chain calls this, which starts the next wobble, so the wobble loops
// until its group is cancelled.
int RunWobble(BaseObject* target, BaseObject*)
{
    if (auto* manager = dynamic_cast<TarnwoodCursorManager*>(target))
        manager->StartWobble();
    return 0;
}

} // namespace

// Does nothing when no instance exists, as for a ticker left behind by the destructor.
bool TarnwoodCursorManagerTicker::Update(int)
{
    if (const std::shared_ptr<TarnwoodCursorManager> manager = TarnwoodCursorManager::GetInstance())
        manager->OnFrame();
    return true;
}

TarnwoodCursorManager::TarnwoodCursorManager(const std::shared_ptr<LuaState>& state)
    : m_Clock(&Platform::GetMilliseconds)
    , m_HiddenCursorRequest(kHiddenCursorId, nullptr)
    , m_Properties(state)
    , m_LuaState(state)
{
    // The rest timer starts now, so the first rest collection comes no earlier than kRestCollectMs
    // after construction.
    m_LastMoveTime = Now32();
    m_Ticker = new TarnwoodCursorManagerTicker();
    m_Ticker->SetName("CURSOR_TICKER");
    // The ticker joins the game tree only when there is one; the cursor sprite starts out under
    // the ticker.
    if (gApplication && gApplication->GetGameTree())
        GameNode::AddChild(m_Ticker.Get(), gApplication->GetGameTree().Get());
    m_CursorSprite = new Sprite();
    m_CursorSprite->SetName("CURSOR");
    GameNode::AddChild(m_CursorSprite.Get(), m_Ticker.Get());
}

TarnwoodCursorManager::~TarnwoodCursorManager()
{
    if (m_CursorSprite)
        m_CursorSprite->SetObsolete(true);
    // The ticker stays in the tree until the next purge; it finds no manager.
    if (m_Ticker)
        m_Ticker->SetObsolete(true);
    // The request is withdrawn so that a destroyed manager does not leave the system cursor
    // hidden.
    if (m_HiddenCursorRequest.IsRegistered())
        m_HiddenCursorRequest.Unregister();
}

std::shared_ptr<TarnwoodCursorManager> TarnwoodCursorManager::CreateInstance(const std::shared_ptr<LuaState>& state)
{
    // This replaces any earlier instance. The callbacks capture nothing and read g_Instance when
    // they are called, so they always act on the newest instance, or do nothing when there is
    // none.
    g_Instance = std::make_shared<TarnwoodCursorManager>(state);
    GameServices& services = GameServices::Get();
    services.isClickFrenzy = [] { return g_Instance && g_Instance->m_Frenzy; };
    services.isDragPickup = [] { return g_Instance && g_Instance->m_Properties.m_Dragged; };
    services.setDragPickup = [](bool dragged) {
        if (g_Instance)
            g_Instance->m_Properties.m_Dragged = dragged;
    };
    services.getHeldObject = []() -> TarnwoodObject* {
        return g_Instance ? g_Instance->m_Properties.GetSelection() : nullptr;
    };
    services.getCursorProperties = []() -> LuaObject* { return g_Instance ? &g_Instance->m_Properties : nullptr; };
    services.setHeldObject = [](TarnwoodObject* object) {
        if (g_Instance)
            g_Instance->m_Properties.SetSelection(object);
    };
    // A selection is made even without an instance. The manager keeps it only through
    // m_LevelSelection, which Update locks, so the caller's pointer is what keeps it alive.
    services.createCursorSelection = [] {
        auto selection = std::make_shared<CursorSelection>();
        if (g_Instance)
            g_Instance->m_LevelSelection = selection;
        return selection;
    };
    services.createCursorSelectionView = [](CursorSelection& selection) { selection.CreateView(); };
    return g_Instance;
}

std::shared_ptr<TarnwoodCursorManager> TarnwoodCursorManager::GetInstance()
{
    return g_Instance;
}

void TarnwoodCursorManager::DestroyInstance()
{
    g_Instance.reset();
}

void TarnwoodCursorManager::LoadCursors(ObjectFactory& factory, const DataManager* setups,
                                        const std::string& fileName)
{
    // Setups are applied before the "cursors" list is read. Entries that are not nodes are skipped
    // silently; nodes that do not make a TarnwoodCustomCursor are logged and skipped.
    PropertyStore store(fileName);
    store.Load();
    if (setups)
        store.ApplySetups(*setups);
    const std::shared_ptr<PropertyVector> list = store.GetVector("cursors");
    if (!list)
        return;
    for (const PropertyPtr& entry : list->GetElements()) {
        if (!entry || !entry->IsNode())
            continue;
        auto cursor = std::dynamic_pointer_cast<TarnwoodCustomCursor>(factory.CreateShared(entry));
        if (!cursor) {
            LogPrintf("%s: a list entry is no TarnwoodCustomCursor\n", fileName.c_str());
            continue;
        }
        m_Cursors.Add(cursor->m_Name, cursor);
    }
}

std::shared_ptr<TarnwoodCustomCursor> TarnwoodCursorManager::FindCursor(const std::string& name)
{
    std::shared_ptr<TarnwoodCustomCursor> cursor = m_Cursors.Get(name);
    // insert reports true only the first time, so each missing name is logged once per manager.
    if (!cursor && m_ReportedMissing.insert(name).second)
        LogPrintf("No cursor named \"%s\"\n", name.c_str());
    return cursor;
}

ParticleEffect* TarnwoodCursorManager::GetParticle(bool positive) const
{
    return positive ? m_PositiveParticle.Get() : m_NegativeParticle.Get();
}

void TarnwoodCursorManager::OnFrame()
{
    if (GameWindow* window = Window()) {
        // Without a window, m_X and m_Y keep whatever values they already hold.
        const Point_t<int> mouse = GetMousePosition(window);
        m_Properties.m_X = static_cast<float>(mouse.x);
        m_Properties.m_Y = static_cast<float>(mouse.y);
    }
    const int x = static_cast<int>(m_Properties.m_X);
    const int y = static_cast<int>(m_Properties.m_Y);
    const uint32_t now = Now32();
    if (x != m_LastMouseX || y != m_LastMouseY) {
        m_LastMouseX = x;
        m_LastMouseY = y;
        m_LastMoveTime = now;
    } else if (static_cast<uint32_t>(now - m_LastMoveTime) > kRestCollectMs) {
        if (const std::shared_ptr<LuaState> state = m_LuaState.lock())
            state->CollectGarbage();
        m_LastMoveTime = now;
    }
    Update();
}

void TarnwoodCursorManager::Update()
{
    TarnwoodCursorProperties& p = m_Properties;
    GameServices& services = GameServices::Get();
    GameWindow* window = Window();

    const bool active = window && window->IsActive();
    // The inactive time is refreshed each frame while the window is inactive, so it ends up
    // holding the last inactive moment.
    if (!active)
        m_LastInactiveTime = m_Clock();

    // A full-screen video: only the hidden cursor, and it plays while the
    // window is active.
    if (gApplication && gApplication->GetRenderTask()) {
        // While a video exists, the hidden-cursor request is registered and the function returns
        // early. No cursor, label or click-feedback step runs, and the properties are not reset.
        if (const std::shared_ptr<Video> video = gApplication->GetRenderTask()->GetVideo()) {
            if (!m_HiddenCursorRequest.IsRegistered())
                m_HiddenCursorRequest.Register();
            if (window)
                window->ApplyCursor();
            video->AttachToWindow();
            if (active)
                video->Play();
            else
                video->Pause();
            video->AttachToWindow();
            return;
        }
    }

    const float x = p.m_X;
    const float y = p.m_Y;
    const std::shared_ptr<Game> game = Game::GetInstance();
    // "Running" needs the game to be in its running state and to have a current level; hover
    // lookups and most cursor rules depend on it.
    const bool running = game && game->GetState() == Game::kRunning && Game::GetCurrentLevel();

    TarnwoodObject* inventoryObject = nullptr;
    TarnwoodObject* shoppingObject = nullptr;
    Sprite* inventorySlot = nullptr;
    Sprite* shoppingSlot = nullptr;
    if (running && services.objectAtPoint) {
        inventoryObject = services.objectAtPoint(x, y, InventoryModel::Inventory);
        shoppingObject = services.objectAtPoint(x, y, InventoryModel::ShoppingList);
        if (services.getSlotSprite) {
            if (inventoryObject)
                inventorySlot = services.getSlotSprite(*inventoryObject, InventoryModel::Inventory);
            if (shoppingObject)
                shoppingSlot = services.getSlotSprite(*shoppingObject, InventoryModel::ShoppingList);
        }
    }

    GameNode* gameSceneNode = GameServices::GameScene();
    auto* gameScene = dynamic_cast<Scene*>(gameSceneNode);
    // Dialogs are checked on the game scene, but the loading rule below looks at the manager's
    // current scene, which may be a transition.
    const bool sceneHasDialog = gameScene && !gameScene->GetDialogs().IsEmpty();
    Scene* current = gApplication && gApplication->GetSceneManager()
                         ? gApplication->GetSceneManager()->GetCurrentSceneOrTransition()
                         : nullptr;

    // A forced cursor: the defaults, with the given cursors and no held object.
    auto force = [&](bool windowsCursor, bool gameCursor) {
        EndFrenzy(false);
        p.Reset();
        p.m_WindowsCursorVisible = windowsCursor;
        p.m_TarnwoodCursorVisible = gameCursor;
        p.m_SelectionVisible = false;
    };
    // The rules are tried in order. On a loading scene outside the game, the game cursor shows
    // only while that scene has a dialog. Then, outside a frenzy, a mouse outside the window gets
    // only the system cursor. Then the in-game rules apply.
    if (!running && IsLoadingScene(current)) {
        force(false, !current->GetDialogs().IsEmpty());
    } else if (!m_Frenzy && window && !window->IsMouseInside()) {
        force(true, false);
    } else if (running) {
        // In order: the menu, quit or puzzle-tips dialog, the mouse over the hint dialog, or a
        // playing cutscene force the game cursor. Hovering an inventory object with nothing held
        // picks "SELECT".
        Dialog* hint = sceneHasDialog ? gameScene->FindDialog("DIALOG_HINT") : nullptr;
        if (sceneHasDialog && (gameScene->FindDialog("DIALOG_MENU") || gameScene->FindDialog("CTEXT_QUESTION_QUIT") ||
                               gameScene->FindDialog("DIALOG_PUZZLETIPS"))) {
            force(false, true);
        } else if (hint && hint->IsInside(x, y)) {
            force(false, true);
        } else if (services.isCutscenePlaying && services.isCutscenePlaying()) {
            force(false, true);
        } else if (!p.GetSelection() && inventoryObject) {
            EndFrenzy(false);
            p.m_Cursor = "SELECT";
            p.m_WindowsCursorVisible = false;
            p.m_TarnwoodCursorVisible = true;
            p.m_SelectionVisible = false;
        }
    }

    // The label is updated before the frenzy check, so during a frenzy an existing label is still
    // removed, and no new one is made.
    UpdateObjectLabel(gameSceneNode, sceneHasDialog, inventoryObject, inventorySlot, shoppingObject, shoppingSlot);
    // During a frenzy the spin animation owns the sprite, so positioning and feedback are skipped,
    // and so is the reset at the end.
    if (m_Frenzy)
        return;

    if (running)
        if (const std::shared_ptr<CursorSelection> selection = m_LevelSelection.lock())
            if (const std::shared_ptr<CursorSelectionView> view = selection->GetView())
                view->Update(p);

    if (m_CursorSprite) {
        m_CursorSprite->SetVisible(p.m_TarnwoodCursorVisible);
        m_CursorSprite->SetPosition(x + p.m_CursorOffsetX, y + p.m_CursorOffsetY);
        // SetCursorName does nothing for an unchanged non-empty name, so the cursor's animation
        // keeps running across frames.
        SetCursorName(p.m_Cursor);
        // The sprite is handed to the game tree on each frame, although the constructor placed it
        // under the ticker.
        if (gApplication && gApplication->GetGameTree())
            GameNode::AddChild(m_CursorSprite.Get(), gApplication->GetGameTree().Get());
    }

    // Feedback comes after the cursor name is set, so the variant looked up is the one for this
    // frame's cursor.
    RunClickFeedback();
    ShowRequestedWindowsCursor();
    if (window)
        window->ApplyCursor();
    // Every frame starts from reset properties, so a request lasts one frame unless it is made
    // again.
    p.Reset();
}

void TarnwoodCursorManager::ShowRequestedWindowsCursor()
{
    const bool hide = !m_Properties.m_WindowsCursorVisible;
    // The request is registered or withdrawn only when the wanted state differs from its current
    // one.
    if (hide == m_HiddenCursorRequest.IsRegistered())
        return;
    if (hide)
        m_HiddenCursorRequest.Register();
    else
        m_HiddenCursorRequest.Unregister();
}

void TarnwoodCursorManager::UpdateObjectLabel(GameNode* gameScene, bool sceneHasDialog, TarnwoodObject* inventoryObject,
                                              Sprite* inventorySlot, TarnwoodObject* shoppingObject,
                                              Sprite* shoppingSlot)
{
    // A label stays only while no dialog is open and the slot it follows is still the hovered slot
    // in either list; otherwise it is marked obsolete and dropped.
    if (m_ObjectLabel) {
        GameNode* followed = m_LabelSlot.Lock().Get();
        const bool keep =
            !sceneHasDialog && followed && (followed == inventorySlot || followed == shoppingSlot);
        if (!keep) {
            m_ObjectLabel->SetObsolete(true);
            m_ObjectLabel.Reset();
            m_LabelSlot = nullptr;
        }
    }
    // A new label is made only when none exists, no frenzy runs and no dialog is open. An
    // inventory object wins over a shopping-list object.
    if (m_Frenzy || sceneHasDialog || m_ObjectLabel)
        return;
    const char* blueprint = nullptr;
    TarnwoodObject* object = nullptr;
    Sprite* slot = nullptr;
    if (inventoryObject) {
        blueprint = "DEFAULT_INVENTORY_LABEL";
        object = inventoryObject;
        slot = inventorySlot;
    } else if (shoppingObject) {
        blueprint = "DEFAULT_SHOPPINGLIST_LABEL";
        object = shoppingObject;
        slot = shoppingSlot;
    }
    GameServices& services = GameServices::Get();
    GameNode* floaters = gameScene ? gameScene->FindChild("NODE_FLOATERS", true) : nullptr;
    // All of these are needed: an object with its slot sprite, a "NODE_FLOATERS" node below the
    // game scene, and the createObject service.
    if (!object || !slot || !floaters || !services.createObject)
        return;
    m_ObjectLabel = services.createObject(blueprint);
    if (!m_ObjectLabel)
        return;
    m_LabelSlot = slot;
    if (services.setupObjectLabel)
        services.setupObjectLabel(*m_ObjectLabel, *slot, "TEXT_" + object->GetName());
    GameNode::AddChild(m_ObjectLabel.Get(), floaters);
}

void TarnwoodCursorManager::SetCursorName(const std::string& name)
{
    // An empty name never returns here, so while no cursor is named, each call removes the
    // indicators, resets the sprite and cancels its animation.
    if (name == m_CurrentCursor && !m_CurrentCursor.empty())
        return;
    RemoveIndicators();
    m_CurrentCursor = name;
    ApplyCursor();
}

void TarnwoodCursorManager::ApplyCursor()
{
    // During a frenzy the sprite is left alone; EndFrenzy calls this again afterwards.
    if (m_Frenzy || !m_CursorSprite)
        return;
    Sprite& sprite = *m_CursorSprite;
    sprite.SetImage(nullptr);
    sprite.SetAnchorPoint(AnchorPoint::Center);
    sprite.SetRotation(0.0f);
    sprite.SetScale(1.0f);
    // The old cursor's animation ends with it, also when no cursor follows.
    if (const std::shared_ptr<ModifierGroup> running = AnimTree::FindModifier(kAnimationGroup))
        Modifier::Cancel(running);
    if (m_CurrentCursor.empty())
        return;
    const std::shared_ptr<TarnwoodCustomCursor> cursor = FindCursor(m_CurrentCursor);
    if (!cursor)
        return;
    const std::shared_ptr<ResourceManager> resources = Resources();
    // The image is set only when the resource exists. Otherwise the sprite stays without an image
    // but still takes the hotspot below.
    if (resources && resources->HasResource(cursor->m_Section, cursor->m_Image))
        sprite.SetImage(cursor->GetImage(*resources));
    // The hotspot becomes a custom anchor, so that point sits at the mouse position; rotation
    // turns about the centre.
    sprite.SetAnchorPoint(AnchorPoint(AnchorPoint::Custom, cursor->m_HotspotX, cursor->m_HotspotY));
    sprite.SetPivotPoint(AnchorPoint::Center);
    // The cursor's sparks flag shows or hides both click particles, but only those already
    // created.
    for (ParticleEffect* particle : {m_PositiveParticle.Get(), m_NegativeParticle.Get()})
        if (particle)
            particle->SetVisible(cursor->m_Sparks);
    // The magnifying glass wobbles. Any other cursor with at least two frames gets a frame
    // animation with a count of -1 in the animation group.
    if (m_CurrentCursor == "MAGNIFYINGGLASS") {
        StartWobble();
    } else if (sprite.GetFrameCount() >= 2) {
        AnimTree::CreateSceneGroup(kAnimationGroup)
            ->AddChild(ModifierFrame::Create(&sprite, cursor->m_FrameTime, -1));
    }
}

void TarnwoodCursorManager::StartWobble()
{
    if (!m_CursorSprite)
        return;
    Sprite* sprite = m_CursorSprite.Get();
    const EasingPair linear = GetEasingCurves(0);
    // Each step is added under the previous one. The sprite turns from 0 to +kWobbleAngle in 200
    // ms, across to -kWobbleAngle in 400 ms, and back to 0 in 200 ms, so each wobble takes 800 ms
    // before RunWobble starts the next.
    ModifierPtr step = AnimTree::CreateSceneGroup(kAnimationGroup)
                           ->AddChild(ModifierRotation::Create(sprite, 0.0f, kWobbleAngle, 200, linear));
    step = step->AddChild(ModifierRotation::Create(sprite, kWobbleAngle, -kWobbleAngle, 400, linear));
    step = step->AddChild(ModifierRotation::Create(sprite, -kWobbleAngle, 0.0f, 200, linear));
    step->AddChild(ModifierGuiMethod::Create(this, &RunWobble));
}

TarnwoodCursorManager::Feedback TarnwoodCursorManager::JudgeClicks(uint32_t now)
{
    const bool green = m_Properties.m_Green;
    const bool red = m_Properties.m_Red;
    // A wrong click counts only when HasVariant("_NEGATIVE") holds. Push and rotate put the newest
    // time at the front, and the list is cut to kFrenzyClicks, newest first.
    if (red && HasVariant("_NEGATIVE")) {
        m_WrongClicks.PushBack(static_cast<long>(now));
        std::rotate(m_WrongClicks.begin(), m_WrongClicks.end() - 1, m_WrongClicks.end());
        if (m_WrongClicks.Size() > kFrenzyClicks)
            m_WrongClicks.Erase(m_WrongClicks.begin() + kFrenzyClicks, m_WrongClicks.end());
    }
    // A frenzy needs a full list whose newest and oldest times lie closer than kFrenzyWindowMs:
    // 5200 and 4100 give 1100 ms. It wins over the green and red flags, and the signed cast keeps
    // the span right across the clock wrap.
    if (m_WrongClicks.Size() == kFrenzyClicks &&
        static_cast<int32_t>(m_WrongClicks[0] - m_WrongClicks[kFrenzyClicks - 1]) < kFrenzyWindowMs)
        return Feedback::Frenzy;
    if (green)
        return Feedback::Positive;
    if (red)
        return Feedback::Negative;
    return Feedback::None;
}

TarnwoodCursorManager::Feedback TarnwoodCursorManager::RunClickFeedback()
{
    const Feedback feedback = JudgeClicks(Now32());
    switch (feedback) {
    case Feedback::Frenzy:
        OnFrenzy();
        break;
    case Feedback::Positive:
        ShowPositiveFeedback();
        break;
    case Feedback::Negative:
        ShowNegativeFeedback();
        break;
    case Feedback::None:
        break;
    }
    return feedback;
}

void TarnwoodCursorManager::ShowPositiveFeedback()
{
    ShowFeedback(true);
}

void TarnwoodCursorManager::ShowNegativeFeedback()
{
    ShowFeedback(false);
}

SmartPtr<Sprite> TarnwoodCursorManager::MakeIndicator(const TarnwoodCustomCursor& variant, const char* name)
{
    SmartPtr<Sprite> indicator(new Sprite(*m_CursorSprite));
    indicator->SetPosition(0.0f, 0.0f);
    const std::shared_ptr<ResourceManager> resources = Resources();
    indicator->SetImage(resources ? variant.GetImage(*resources) : nullptr);
    indicator->SetFrame(m_CursorSprite->GetFrame());
    indicator->SetName(name);
    return indicator;
}

void TarnwoodCursorManager::ShowFeedback(bool positive)
{
    RemoveIndicators();
    // A right click clears the wrong-click history. So does a click for a cursor that has no
    // variant of that kind, which then shows nothing.
    if (positive)
        m_WrongClicks.Clear();
    const std::shared_ptr<TarnwoodCustomCursor> variant =
        m_Cursors.Get(m_CurrentCursor + (positive ? "_POSITIVE" : "_NEGATIVE"));
    if (!variant) {
        m_WrongClicks.Clear();
        return;
    }
    if (!m_CursorSprite)
        return;
    SmartPtr<Sprite> indicator = MakeIndicator(*variant, positive ? kPositiveIndicator : kNegativeIndicator);
    const auto& sceneGroup = SceneServices::Get().getCurrentSceneGroup;
    // Without a current scene group there is no fade, and the indicator stays until
    // RemoveIndicators.
    if (const std::shared_ptr<ModifierGroup> group = sceneGroup ? sceneGroup() : nullptr) {
        group->AddChild(ModifierDelay::Create(kIndicatorShowMs))
            ->AddChild(ModifierAlpha::Create(indicator.Get(), 0.0f, kIndicatorFadeMs))
            ->AddChild(ModifierObsolete::Create(indicator.Get()));
    }

    SmartPtr<ParticleEffect>& particle = positive ? m_PositiveParticle : m_NegativeParticle;
    // One particle effect of each kind is made on first use and reused. Releasing and recreating
    // the emitter restarts its burst at each click.
    if (!particle) {
        const std::shared_ptr<ResourceManager> resources = Resources();
        const char* library = positive ? "PARTICLE_MOUSE_CLICK_CORRECT" : "PARTICLE_MOUSE_CLICK_INCORRECT";
        particle = new ParticleEffect(resources ? resources->GetParticleLibrary("particles", library) : nullptr);
        particle->SetName(positive ? "PARTICLE_POSITIVE" : "PARTICLE_NEGATIVE");
    }
    particle->ReleaseEmitter();
    const AnchorPoint& anchor = m_CursorSprite->GetAnchorPoint();
    // The particle's offset is measured from the sprite's current anchor point.
    particle->SetPosition(24.0f - anchor.x, 31.0f - anchor.y);
    particle->SetVisible(true);
    particle->CreateEmitter();
    // Both become children of the cursor sprite, so they follow it, and RemoveIndicators finds the
    // indicator by its name.
    GameNode::AddChild(indicator.Get(), m_CursorSprite.Get());
    GameNode::AddChild(particle.Get(), m_CursorSprite.Get());
}

void TarnwoodCursorManager::OnFrenzy()
{
    RemoveIndicators();
    // m_Frenzy makes Update and ApplyCursor leave the sprite alone until EndFrenzy. Clearing the
    // clicks stops the frenzy from firing again at once.
    m_Frenzy = true;
    m_WrongClicks.Clear();
    if (!m_CursorSprite)
        return;
    Sprite* sprite = m_CursorSprite.Get();
    SmartPtr<Sprite> indicator;
    if (const std::shared_ptr<TarnwoodCustomCursor> variant = m_Cursors.Get(m_CurrentCursor + "_NEGATIVE")) {
        indicator = MakeIndicator(*variant, kNegativeIndicator);
        GameNode::AddChild(indicator.Get(), sprite);
    }

    const GameWindow* window = Window();
    const float width = static_cast<float>(window ? window->GetWidth() : GameServices::Get().screenWidth);
    const float height = static_cast<float>(window ? window->GetHeight() : GameServices::Get().screenHeight);
    // Thrown from a point at least the throw distance inside the game area.
    auto inside = [](float size, float at) {
        const float c = std::min(size - kFrenzyThrow, at);
        return c > kFrenzyThrow ? c : kFrenzyThrow;
    };
    const float cx = inside(width, sprite->GetX());
    const float cy = inside(height, sprite->GetY());
    const std::shared_ptr<Random>& random = GetRandomSource();
    // Without a random source the angle is 0: sin gives 0 and cos gives 1, so the target is cx, cy
    // + 150.
    const float angle = random ? random->RandomFloat(0.0f, 1000.0f) : 0.0f;
    const float tx = std::floor(std::sin(angle) * kFrenzyThrow + cx);
    const float ty = std::floor(std::cos(angle) * kFrenzyThrow + cy);

    sprite->SetPivotPoint(AnchorPoint(AnchorPoint::Custom, 34.0f, 48.0f));
    const std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup(kFrenzyGroup);
    if (indicator)
        group->AddChild(ModifierBlink::Create(indicator.Get(), 0.0f, 1.0f, 200, 200, 0, 0, -1));
    group->AddChild(ModifierRotation::Create(sprite, kFrenzySpin, kFrenzyMs, true, GetEasingCurves(kEaseOut)));
    // The rotation and the move run side by side in the group. When the move ends,
    // EndFrenzy(false) runs and stops the blink loop.
    group->AddChild(ModifierLocationLine::Create(sprite, tx, ty, kFrenzyMs, false, kEaseOut))
        ->AddChild(ModifierMethodParam<TarnwoodCursorManager, bool>::Create(this, false,
                                                                           &TarnwoodCursorManager::EndFrenzy));
}

void TarnwoodCursorManager::EndFrenzy(bool)
{
    AnimTree::CancelAllNamed(kFrenzyGroup);
    // Leaving a frenzy removes the indicators and reapplies the cursor, which resets rotation,
    // scale and image. Otherwise, as on every forced frame, only the scale is reset.
    if (m_Frenzy) {
        m_Frenzy = false;
        RemoveIndicators();
        ApplyCursor();
    } else if (m_CursorSprite) {
        m_CursorSprite->SetScale(1.0f);
    }
}

void TarnwoodCursorManager::RemoveIndicators()
{
    if (!m_CursorSprite)
        return;
    // Only children with the two indicator names are marked obsolete; the particle effects stay
    // attached.
    for (GameNode* child = m_CursorSprite->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetName() == kNegativeIndicator || child->GetName() == kPositiveIndicator)
            child->SetObsolete(true);
}

void TarnwoodCursorManager::OnEvent(Event& event)
{
    if (event.GetType() == EVENT_OBJECT_STATESWITCHED)
        OnObjectStateSwitched(Event::GetObject(event));
}

void TarnwoodCursorManager::OnObjectStateSwitched(TarnwoodObject* object)
{
    if (!object)
        return;
    // A selected object with inventory data becomes the held object. Any other state switch of the
    // held object releases it.
    if (object->GetState() == SELECTED && object->GetInventoryData())
        m_Properties.SetSelection(object);
    else if (object == m_Properties.GetSelection())
        m_Properties.SetSelection(nullptr);
}
