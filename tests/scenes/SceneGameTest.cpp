// The game scene in the running game on the demo data: the story's level
// attached when shown, the in-game menu on focus loss, the scroll buttons,
// the firefly meter, Escape on the goal popup, the end of the story and the
// cutscenes.
#include "app/AppTestSupport.h"
#include "scenes/SteppedGame.h"
#include "dialogs/DialogHint.h"
#include "dialogs/TarnwoodCursorManager.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/Storage.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/render/RendererOpenGL.h"
#include "engine/render/TaskRender.h"
#include "engine/render/Video.h"
#include "engine/scene/GameTree.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Goal.h"
#include "game/HintFirefly.h"
#include "game/HintManager.h"
#include "game/InventoryBaseView.h"
#include "game/Inventory.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/ShoppingList.h"
#include "game/TarnwoodObject.h"
#include "game/TarnwoodPlayer.h"
#include "scenes/CutsceneSkipButton.h"
#include "scenes/SceneGame.h"
#include "scenes/SceneSelection.h"
#include "scenes/TarnwoodMain.h"
#include "support/FileOpens.h"
#include "support/FilmLooks.h"
#include "support/SavedNames.h"
#include "support/SavedNumbers.h"
#include "support/UnreadableFiles.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <iterator>
#include <set>

using namespace Ov2;

namespace {

void WindowEvent(TarnwoodMain& game, Uint8 kind)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    e.window.windowID = SDL_GetWindowID(game.GetGameWindow()->GetSDLWindow());
    game.GetGameWindow()->HandleEvent(e);
}

struct SceneGameTest : DemoGameFixture {
    SceneGame* scene = nullptr;
    int storyId = 0;
    // The player asks to continue the saved game.
    bool resume = false;

    void SetUp() override
    {
        if (const char* data = getenv("XDG_DATA_HOME"))
            DeleteFolderContents(data);
        DemoGameFixture::SetUp();
    }

    void NewGame() override
    {
        scene = nullptr;
        DemoGameFixture::NewGame();
    }

    // The player "ANNA" (made when missing) on the story, then the game
    // scene shown.
    void ShowGame()
    {
        const std::shared_ptr<TarnwoodPlayer> player = MakeCurrentPlayer("ANNA");
        ASSERT_TRUE(player);
        player->m_StoryId = storyId;
        player->m_ResumeRequested = resume;
        game->GetSceneManager()->gotoScene("SCENE_GAME");
    }

    // The workshop (two screens wide) as the only open room, on top, with
    // no cutscene of the new-game script running.
    void Look()
    {
        scene = SceneGame::GetInstance();
        ASSERT_TRUE(scene);
        if (!SceneGame::GetCutsceneName().empty())
            scene->EndCutscene();
        Level* level = Game::GetCurrentLevel();
        ASSERT_TRUE(level);
        const auto& rooms = level->layouts.Items();
        for (size_t i = 0; i < rooms.size(); ++i) {
            Layout* room = rooms[i].second.Get();
            const bool workshop = rooms[i].first == "layoutWorkshop";
            room->SetSuspended(!workshop);
            room->SetVisible(workshop);
            if (workshop) {
                room->QuickShow();
                level->currentLayoutIndex = static_cast<int>(i);
                GameNode::AddChild(room, room->GetParent());
            }
        }
    }

    bool Shown() const
    {
        return scene && game->GetSceneManager()->GetCurrentScene() == scene;
    }

    // Runs the steps: the first shows the game, the second waits for it,
    // then the given ones; a missing OpenGL skips the test.
    bool Run(std::vector<std::function<void()>> steps)
    {
        std::vector<std::function<void()>> all = {[this] { ShowGame(); }, [] {}, [this] { Look(); }};
        all.insert(all.end(), steps.begin(), steps.end());
        return RunFromTheMenu(std::move(all));
    }

    // A new game of ANNA, saved by a signal as the program saves it: the
    // saved file's name, empty when OpenGL is missing.
    std::string SaveANewGame()
    {
        std::string file;
        const bool ran = Run({[&] {
                                  file = game->GetPlayerManager()->GetSaveGameFile("ANNA", "0");
                                  raise(SIGTERM);
                              },
                              [] {}});
        return ran ? file : std::string();
    }

    GameNode* Node(const std::string& name) const { return scene ? scene->FindChild(name, true) : nullptr; }
    bool Visible(const std::string& name) const { return Node(name) && Node(name)->IsVisible(); }
    // The node and every node above it are visible.
    bool Drawn(const std::string& name) const
    {
        for (GameNode* node = Node(name); node; node = node->GetParent())
            if (!node->IsVisible())
                return false;
        return Node(name) != nullptr;
    }

    // The middle of the named node as drawn.
    PointF Centre(const std::string& name) const
    {
        GameNode* node = Node(name);
        const BoxF box = node ? node->GetGlobalBoundingRect() : BoxF();
        return PointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }

    // The film the render task shows, if any.
    std::shared_ptr<Video> Film() const { return game->GetRenderTask()->GetVideo(); }
    // The middle of the workshop's cabinet, which opens its close-up.
    PointF CabinetPlace() const
    {
        TarnwoodObject* object = Game::GetCurrentLevel()->GetObject("objectCabinet");
        return object->LocalToGlobal(object->GetWidth() / 2, object->GetHeight() / 2);
    }
    // The screen's pixels (0xAARRGGBB rows) as last drawn.
    std::vector<uint32_t> Screen(int x, int y, int width, int height) const
    {
        auto* gl = dynamic_cast<RendererOpenGL*>(game->GetRenderer().get());
        return gl ? gl->ReadScreenPixels(x, y, width, height) : std::vector<uint32_t>();
    }

    // Input through SDL's queue, read in the next frame: the pointer to a
    // place, the left button or a key.
    void PushMotion(PointF at) const
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(game->GetGameWindow()->GetSDLWindow());
        e.motion.x = static_cast<int>(at.x);
        e.motion.y = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }
    void PushButton(PointF at, bool down) const
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(game->GetGameWindow()->GetSDLWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&e);
    }
    void PushKey(SDL_Keycode key, bool down) const
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(game->GetGameWindow()->GetSDLWindow());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
    }

    // A left click: the pointer goes there, presses and releases, one frame
    // each; none where the place is left of the window.
    void Click(std::vector<std::function<void()>>& steps, std::function<PointF()> where) const
    {
        auto at = std::make_shared<PointF>();
        steps.push_back([this, at, where] {
            *at = where();
            if (at->x >= 0.0f)
                PushMotion(*at);
        });
        for (const bool down : {true, false})
            steps.push_back([this, at, down] {
                if (at->x >= 0.0f)
                    PushButton(*at, down);
            });
    }

    // "Play" in the main menu as ANNA, then "Yes" to the question whether
    // to continue the saved game: a step each. Whether it was asked.
    std::vector<std::function<void()>> PlayAndContinue(bool* asked) const
    {
        return {[this] {
                    ASSERT_TRUE(game->GetPlayerManager()->SetCurrentPlayer("ANNA"));
                    auto* menu = dynamic_cast<SceneSelection*>(game->GetSceneManager()->GetCurrentScene());
                    ASSERT_TRUE(menu);
                    menu->Play();
                },
                [this, asked] {
                    Scene* menu = game->GetSceneManager()->GetCurrentScene();
                    Dialog* question = menu ? menu->FindDialog("CTEXT_START_SAVEGAME") : nullptr;
                    auto* yes = question ? dynamic_cast<Button*>(question->FindChild("BUTTON_YES", true)) : nullptr;
                    *asked = yes != nullptr;
                    if (yes)
                        yes->InvokeNative(yes);
                }};
    }

    // A whole left click at the place, handed out in the next frame.
    void ClickNow(PointF at) const
    {
        PushMotion(at);
        PushButton(at, true);
        PushButton(at, false);
    }
};

// Writes an XML text as the saved game of that file, as the game saves it.
bool SaveAsSavedGame(const std::string& file, const std::string& xml)
{
    PropertyStore spoilt;
    if (!PropertyStore::LoadText(spoilt, xml))
        return false;
    spoilt.SetStorageMode(kStorageEnciphered);
    std::string name;
    const ProfileFolder folder = ProfileFolder::OfFileAt(file, name);
    return spoilt.Save(folder, name, {});
}

void Wait(std::vector<std::function<void()>>& steps, int frames)
{
    for (int i = 0; i < frames; ++i)
        steps.push_back([] {});
}

#define RUN_OR_SKIP(steps)                                                                                            \
    if (!Run(steps))                                                                                                   \
    GTEST_SKIP() << "no OpenGL here"

TEST_F(SceneGameTest, ShowingRunsTheLevelWithTheHudAndTheNewGameScript)
{
    int state = -1;
    bool layoutsAttached = false, fireflyHeld = false, started = false, menuFires = false;
    int ticked = -1;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            ASSERT_TRUE(Shown());
            state = Game::GetInstance()->GetState();
            Level* level = Game::GetCurrentLevel();
            ASSERT_TRUE(level);
            started = level->started;
            layoutsAttached = level->layouts.Size() > 0 &&
                              level->layouts.Items()[0].second->GetParent() == Node("NODE_LAYOUT");
            fireflyHeld = scene->GetFirefly() && scene->GetFirefly()->GetParent() &&
                          scene->GetFirefly()->GetParent()->GetParent() == Node("NODE_LAYOUTANIMATIONS");
            ticked = level->timePlayed;
        },
        [&] {
            ticked = Game::GetCurrentLevel()->timePlayed - ticked;
            // Escape on the menu button is the scene's own key.
            KeyboardMessageData escape;
            escape.SetCharacter(27);
            const GameServices& services = GameServices::Get();
            menuFires = services.sceneKey(&escape, true) && services.sceneKey(&escape, false);
        },
        [] {},
    }));
    EXPECT_EQ(state, Game::kRunning);
    EXPECT_TRUE(layoutsAttached);
    EXPECT_TRUE(fireflyHeld);
    EXPECT_TRUE(started);
    EXPECT_TRUE(menuFires);
    EXPECT_GT(ticked, 0);
    // The key's menu request opened the in-game menu.
    EXPECT_FALSE(Logged("in-game menu could not be opened"));
}

TEST_F(SceneGameTest, AStoryWithoutALevelGoesBackToTheMainMenu)
{
    storyId = 7;
    std::string current;
    std::vector<std::function<void()>> steps = {[this] { ShowGame(); }};
    for (int i = 0; i < 10; ++i)
        steps.push_back([] {});
    steps.push_back([&] { current = game->GetSceneManager()->GetCurrentScene()->GetName(); });
    game->steps = steps;
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here";
    EXPECT_TRUE(Logged("no level for story 7"));
    EXPECT_EQ(current, "SCENE_SELECTION");
}

TEST_F(SceneGameTest, FocusLossPausesWithTheMenuAndResumeGoesOn)
{
    bool pausedAfterLoss = false, layerSuspended = false, pausedAfterResume = true, levelHeld = false;
    int played = 0;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            // A full-screen window also minimises; frames go on here.
            WindowEvent(*game, SDL_WINDOWEVENT_FOCUS_LOST);
            game->GetGameWindow()->SetMinimized(false);
        },
        [&] { played = Game::GetCurrentLevel()->timePlayed; },
        [&] {
            pausedAfterLoss = scene->IsPaused();
            layerSuspended = Node("NODE_LAYOUT")->IsSuspended();
            levelHeld = Game::GetCurrentLevel()->timePlayed == played;
            WindowEvent(*game, SDL_WINDOWEVENT_FOCUS_GAINED);
        },
        [&] { scene->ResumeGame(); },
        [&] { pausedAfterResume = scene->IsPaused() || Node("NODE_LAYOUT")->IsSuspended(); },
    }));
    EXPECT_TRUE(pausedAfterLoss);
    EXPECT_TRUE(layerSuspended);
    EXPECT_TRUE(levelHeld);
    EXPECT_FALSE(pausedAfterResume);
}

// Escape closes the open goal popup, as it closes a dialog, and opens no
// menu; with the popup closed it opens the menu again.
TEST_F(SceneGameTest, EscapeClosesTheGoalPopupInsteadOfOpeningTheMenu)
{
    auto escape = [this](bool down) { PushKey(SDLK_ESCAPE, down); };
    auto menuOpen = [this] { return scene->FindDialog("DIALOG_MENU") != nullptr; };
    auto panelShown = [this] {
        GameNode* panel = Node("NODE_FLOATERS") ? Node("NODE_FLOATERS")->FindChild("BACKGROUND", true) : nullptr;
        return panel && panel->IsVisible();
    };
    bool popupOpened = false, popupClosed = false, panelHidden = false, menuWithPopup = true, menuAfter = false;
    std::vector<std::function<void()>> steps = {[&] { scene->HandleGoalClicked(); }};
    auto wait = [&steps](int frames) {
        for (int i = 0; i < frames; ++i)
            steps.push_back([] {});
    };
    // The panel's fade-in.
    wait(30);
    steps.push_back([&] {
        popupOpened = scene->IsGoalShown() && panelShown();
        escape(true);
    });
    steps.push_back([&] { escape(false); });
    // The panel's fade-out.
    wait(30);
    steps.push_back([&] {
        popupClosed = !scene->IsGoalShown();
        panelHidden = !panelShown();
        menuWithPopup = menuOpen() || scene->IsPaused();
        escape(true);
    });
    steps.push_back([&] { escape(false); });
    wait(3);
    steps.push_back([&] { menuAfter = menuOpen(); });
    RUN_OR_SKIP(steps);
    EXPECT_TRUE(popupOpened);
    EXPECT_TRUE(popupClosed);
    EXPECT_TRUE(panelHidden);
    EXPECT_FALSE(menuWithPopup);
    EXPECT_TRUE(menuAfter);
}

// The player scrolls to the clock, opens the inventory and scrolls back with
// the left arrow, in a new game and in a continued one; the game continued
// is the new one, saved with the inventory open, which it shows open again.
TEST_F(SceneGameTest, TheLeftArrowScrollsBackWithTheInventoryOpen)
{
    for (const bool continued : {false, true}) {
        SCOPED_TRACE(continued ? "continued game" : "new game");
        if (continued) {
            // A game saved by a signal, then continued by a new program.
            RUN_OR_SKIP(std::vector<std::function<void()>>({[] { raise(SIGTERM); }, [] {}}));
            NewGame();
            resume = true;
        }
        Layout* workshop = nullptr;
        int pageBefore = -1, pageAfter = -1;
        bool inventoryOpen = false, arrowShown = false;
        std::vector<std::function<void()>> steps = {[&] {
            workshop = Game::GetCurrentLevel()->GetLayout("layoutWorkshop");
            ASSERT_TRUE(workshop);
        }};
        Click(steps, [this] { return Centre("BUTTON_SCROLL_RIGHT"); });
        Wait(steps, 120);
        steps.push_back([&] { pageBefore = workshop->GetCurrentPage(); });
        if (!continued) {
            Click(steps, [this] { return Centre("BUTTON_TOGGLE"); });
            Wait(steps, 60);
        }
        steps.push_back([&] {
            inventoryOpen = Game::GetCurrentLevel()->GetInventory()->IsOpened();
            arrowShown = Visible("BUTTON_SCROLL_LEFT");
        });
        Click(steps, [] { return PointF(22.0f, 384.0f); });
        Wait(steps, 120);
        steps.push_back([&] { pageAfter = workshop->IsScrolling() ? -1 : workshop->GetCurrentPage(); });
        RUN_OR_SKIP(steps);
        EXPECT_EQ(pageBefore, 1);
        EXPECT_TRUE(inventoryOpen);
        EXPECT_TRUE(arrowShown);
        EXPECT_EQ(pageAfter, 0);
    }
}

// The brass key opens the cabinet's drawer: the pendulum lying in it becomes
// wanted, and the copy that flies to the shopping list starts covering it,
// so that one pendulum is seen.
TEST_F(SceneGameTest, AWantedObjectFliesToTheListFromWhereItLies)
{
    Level* level = nullptr;
    TarnwoodObject* pendulum = nullptr;
    auto drawnCentre = [](TarnwoodObject* object) {
        return object->LocalToGlobal(object->GetWidth() / 2, object->GetHeight() / 2);
    };
    // The first shown copy of the pendulum's picture or of its list entry.
    std::function<Sprite*(GameNode*)> copyIn = [&](GameNode* node) -> Sprite* {
        Sprite* entry = pendulum->GetShoppingListSprite();
        for (GameNode* child = node->GetFirstChild(); entry && child; child = child->GetNextSibling()) {
            auto* sprite = dynamic_cast<Sprite*>(child);
            if (sprite && sprite != entry &&
                (sprite->GetImage() == entry->GetImage() || sprite->GetImage() == pendulum->GetImage()) &&
                sprite->IsVisible() && sprite->GetAlpha() > 0.0f)
                return sprite;
            if (Sprite* inner = child->IsVisible() ? copyIn(child) : nullptr)
                return inner;
        }
        return nullptr;
    };
    bool held = false, flew = false;
    BoxF lies, copy;
    std::vector<std::function<void()>> steps = {[&] {
        level = Game::GetCurrentLevel();
        pendulum = level->GetObject("objectPendulum");
        ASSERT_TRUE(pendulum);
        level->GetObject("objectBrassKey")->SwitchState(TarnwoodObjectState::FOUND);
        level->GetLayout("layoutCabinet")->show();
    }};
    Wait(steps, 120);
    // The close-up may have opened the inventory already.
    Click(steps, [&] {
        return level->GetInventory()->IsOpened() ? PointF(-1.0f, -1.0f) : Centre("BUTTON_TOGGLE");
    });
    Wait(steps, 60);
    Click(steps, [&] {
        const BoxF box = level->GetObject("objectBrassKey")->GetInventorySprite()->GetGlobalBoundingRect();
        return PointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    });
    Wait(steps, 5);
    steps.push_back([&] { held = GameServices::Get().getHeldObject() == level->GetObject("objectBrassKey"); });
    Click(steps, [&] { return drawnCentre(level->GetObject("objectDrawerLock")); });
    for (int i = 0; i < 400; ++i)
        steps.push_back([&] {
            if (flew || pendulum->GetState() != TarnwoodObjectState::ACTIVE)
                return;
            if (Sprite* flying = copyIn(Node("NODE_FLOATERS"))) {
                flew = true;
                lies = pendulum->GetGlobalBoundingRect();
                copy = flying->GetGlobalBoundingRect();
            }
        });
    RUN_OR_SKIP(steps);
    EXPECT_TRUE(held);
    ASSERT_TRUE(flew);
    EXPECT_NEAR(copy.left, lies.left, 1.0f);
    EXPECT_NEAR(copy.top, lies.top, 1.0f);
    EXPECT_NEAR(copy.right, lies.right, 1.0f);
    EXPECT_NEAR(copy.bottom, lies.bottom, 1.0f);
}

// The HUD controls the click reached, by name.
std::vector<std::string> g_HudClicks;

int RecordHudClick(BaseObject*, BaseObject* sender)
{
    if (auto* node = dynamic_cast<GameNode*>(sender))
        g_HudClicks.push_back(node->GetName());
    return 0;
}

// The lit fireflies of the meter overlap and act as one.
bool SameControl(const std::string& reached, const std::string& clicked)
{
    auto firefly = [](const std::string& name) { return name.rfind("FIREFLY", 0) == 0; };
    return reached == clicked || (firefly(reached) && firefly(clicked));
}

// In every state of the room's page, the inventory, a close-up and the
// shopping list, a click on a shown HUD control reaches that control: nothing
// unseen lies over it and none is shown while it refuses the click. The
// controls only record their clicks here.
TEST_F(SceneGameTest, EveryShownHudControlTakesItsClickInEveryState)
{
    const std::vector<std::string> controls = {"BUTTON_MENU", "BUTTON_GOAL",        "BUTTON_TOGGLE",
                                               "FIREFLY0",    "FIREFLY1",           "FIREFLY2",
                                               "FIREFLY3",    "FIREFLY4",           "BUTTON_SCROLL_LEFT",
                                               "BUTTON_SCROLL_RIGHT"};
    std::vector<std::string> missed, shown;
    std::vector<std::function<void()>> steps = {[&] {
        for (const std::string& name : controls) {
            auto* button = dynamic_cast<Button*>(Node(name));
            ASSERT_TRUE(button) << name;
            button->SetTarget(scene);
            button->m_NativeFunction = &RecordHudClick;
        }
    }};
    // A close-up hides the scroll buttons: it is opened on the first page only.
    for (int page = 0; page < 2; ++page)
        for (const bool inventoryOpen : {false, true})
            for (const bool closeUp : {false, true})
                for (const bool listShown : {true, false}) {
                    if (closeUp && page == 1)
                        continue;
                    const std::string state = std::string("page ") + std::to_string(page) +
                                              (inventoryOpen ? ", inventory open" : ", inventory closed") +
                                              (closeUp ? ", close-up" : "") +
                                              (listShown ? ", list shown" : ", list hidden");
                    steps.push_back([=] {
                        Level* level = Game::GetCurrentLevel();
                        level->GetLayout("layoutWorkshop")->ScrollToPage(page);
                        Layout* cabinet = level->GetLayout("layoutCabinet");
                        if (closeUp != cabinet->IsVisible())
                            closeUp ? cabinet->show() : cabinet->hide();
                        level->GetShoppingList()->mode = listShown ? 2 : -1;
                        level->flies = 5;
                        const std::shared_ptr<EventManager> events = EventManager::GetInstance();
                        events->PostTypedEvent(EVENT_VIEW_UPDATE, "test", "test", 1);
                        events->PostTypedEvent(EVENT_FLIES_UPDATE, "test", "test", 1);
                    });
                    // A close-up that closes takes the inventory with it.
                    Wait(steps, 50);
                    steps.push_back([=] { Game::GetCurrentLevel()->GetInventory()->SetOpened(0, inventoryOpen); });
                    Wait(steps, 40);
                    steps.push_back([=, &missed] {
                        Level* level = Game::GetCurrentLevel();
                        if (level->GetInventory()->IsOpened() != inventoryOpen ||
                            level->GetLayout("layoutCabinet")->IsVisible() != closeUp ||
                            level->GetLayout("layoutWorkshop")->GetCurrentPage() != page)
                            missed.push_back(state + ": not reached");
                    });
                    for (const std::string& name : controls) {
                        auto visible = std::make_shared<bool>(false);
                        steps.push_back([this, visible, name, state, &shown] {
                            *visible = Drawn(name);
                            if (*visible)
                                shown.push_back(state + ": " + name);
                            g_HudClicks.clear();
                        });
                        Click(steps, [this, visible, name] { return *visible ? Centre(name) : PointF(-1.0f, -1.0f); });
                        Wait(steps, 2);
                        steps.push_back([visible, name, state, &missed] {
                            if (*visible && !(g_HudClicks.size() == 1 && SameControl(g_HudClicks[0], name)))
                                missed.push_back(state + ": " + name);
                        });
                    }
                }
    RUN_OR_SKIP(steps);
    EXPECT_EQ(missed, std::vector<std::string>{});
    // Each control was shown in some state.
    for (const std::string& name : controls)
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&name](const std::string& seen) {
                                    return seen.size() > name.size() &&
                                           seen.compare(seen.size() - name.size(), name.size(), name) == 0;
                                }))
            << name;
}

TEST_F(SceneGameTest, ScrollButtonsFollowTheRoomAndTheScrollingFlag)
{
    std::vector<std::pair<bool, bool>> seen;
    auto buttons = [&] { seen.emplace_back(Visible("BUTTON_SCROLL_LEFT"), Visible("BUTTON_SCROLL_RIGHT")); };
    std::vector<std::function<void()>> steps = {
        buttons,
        [&] {
            auto* right = dynamic_cast<Button*>(Node("BUTTON_SCROLL_RIGHT"));
            ASSERT_TRUE(right);
            right->InvokeNative(right);
            buttons();
        },
    };
    // The scroll runs its legs, then the left button is offered.
    for (int i = 0; i < 120; ++i)
        steps.push_back([] {});
    steps.push_back(buttons);
    steps.push_back([&] {
        EventManager::GetInstance()->PostTypedEvent(EVENT_SCROLLING_DISALLOWED, "test", "test", 1);
        buttons();
    });
    RUN_OR_SKIP(steps);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(false, true));
    EXPECT_EQ(seen[1], std::make_pair(false, false)) << "both hidden while the room scrolls";
    EXPECT_TRUE(seen[2].first);
    EXPECT_EQ(seen[3], std::make_pair(false, false));
}

TEST_F(SceneGameTest, TheFireflyMeterShowsTheLevelsFireflies)
{
    std::vector<bool> meter;
    bool hintTaken = false;
    int fliesAfterHint = -1;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            Game::GetCurrentLevel()->flies = 3;
            EventManager::GetInstance()->PostTypedEvent(EVENT_FLIES_UPDATE, "test", "test", 1);
        },
        [&] {
            for (int i = 0; i < 5; ++i)
                meter.push_back(Visible("FIREFLY" + std::to_string(i)) &&
                                Visible("FIREFLY_METER" + std::to_string(i)));
            Level* level = Game::GetCurrentLevel();
            Layout* room = level->GetCurrentLayout();
            TarnwoodObject* object = nullptr;
            for (const auto& item : level->objects.Items())
                if (item.second && item.second->GetLayout() == room)
                    object = item.second.Get();
            ASSERT_TRUE(object);
            scene->SendFireflyToObject(object);
            hintTaken = !Visible("FIREFLY2") && Visible("FIREFLY1");
            fliesAfterHint = level->flies;
        },
    }));
    EXPECT_EQ(meter, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(hintTaken);
    EXPECT_EQ(fliesAfterHint, 2);
}

TEST_F(SceneGameTest, EndStoryTwiceEndsOnce)
{
    bool firstDeleted = false, secondKept = false, ended = false;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            const std::shared_ptr<PlayerManager>& players = game->GetPlayerManager();
            PropertyStore save;
            ASSERT_TRUE(players->SaveSaveGame("ANNA", save, "0"));
            scene->EndGame();
            firstDeleted = !players->SaveGameExists("ANNA", "0");
            ended = Game::GetCurrentLevel()->ended;
            ASSERT_TRUE(players->SaveSaveGame("ANNA", save, "0"));
            game->GetSceneManager()->gotoScene("SCENE_GAME");
            scene->EndGame();
            secondKept = players->SaveGameExists("ANNA", "0");
        },
    }));
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(secondKept);
}

// One action a frame, in order, each until it is done; the game quits once
// all are. A film keeps real time while the stepped frames do not wait, so
// an action that waits sleeps a little in each frame.
class FrameScript {
public:
    void Then(std::function<void()> act)
    {
        m_Actions.push_back([act] {
            act();
            return true;
        });
    }
    // Acts in the first frame in which ready holds.
    void When(std::function<bool()> ready, std::function<void()> act)
    {
        m_Actions.push_back([ready, act] {
            if (!ready()) {
                Platform::SleepMilliseconds(4);
                return false;
            }
            act();
            return true;
        });
    }
    void Wait(int frames)
    {
        for (int i = 0; i < frames; ++i)
            Then([] {});
    }
    bool Done() const { return m_Actions.empty(); }
    // The game's steps: at most that many frames.
    std::vector<std::function<void()>> Steps(int frames)
    {
        return std::vector<std::function<void()>>(frames, [this] {
            if (m_Actions.empty())
                return;
            if (everyFrame)
                everyFrame();
            if (m_Actions.front()())
                m_Actions.pop_front();
            if (m_Actions.empty()) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        });
    }

    // Runs in every frame before the action.
    std::function<void()> everyFrame;

private:
    std::deque<std::function<bool()>> m_Actions;
};

// Cutscenes on the demo clips; the cursor manager's clock is the test's.
TEST_F(SceneGameTest, CutscenesEndByTheirMessageOrTheSkipButton)
{
    uint64_t now = 100000;
    bool running = false, covered = false, noEarlySkip = false, offered = false, earlyClickIgnored = false;
    bool skipped = false, backdropGone = false, endMessage = false, endBackdropKept = false, layersBack = false;
    bool escapeSkips = false;
    FrameScript script;
    script.Then([&] {
        TarnwoodCursorManager::GetInstance()->m_Clock = [&now] { return now; };
        TarnwoodCursorManager::GetInstance()->m_LastInactiveTime = 0;
        scene->StartCutscene("movies/intro", 0.5f);
        running = GameServices::Get().isCutscenePlaying() && scene->GetBackdrop() &&
                  Node("NODE_LAYOUT")->IsSuspended() && SceneGame::GetCutsceneVolume() == 0.5f;
        // The skip button lies over everything from the start and skips
        // nothing before the offer.
        CutsceneSkipButton* button = scene->GetSkipButton();
        ASSERT_TRUE(button);
        covered = button->GetParent() == game->GetGameTree().Get() && !button->GetNextSibling() &&
                  button->GetWidth() == 1024.0f && button->GetHeight() == 768.0f;
        button->InvokeNative(button);
        noEarlySkip = !scene->IsSkipOffered() && GameServices::Get().isCutscenePlaying();
    });
    script.When([&] { return scene->IsSkipOffered(); },
                [&] {
                    offered = true;
                    KeyStroke escape;
                    escape.SetCharacter(0x1b);
                    const auto& keys = scene->GetSkipButton()->GetFireKeys();
                    escapeSkips = std::find(keys.begin(), keys.end(), escape) != keys.end();
                    TarnwoodCursorManager::GetInstance()->m_LastInactiveTime = now - 500;
                    scene->GetSkipButton()->InvokeNative(scene->GetSkipButton());
                    earlyClickIgnored = !SceneGame::GetCutsceneName().empty();
                    TarnwoodCursorManager::GetInstance()->m_LastInactiveTime = now - 2000;
                    scene->GetSkipButton()->InvokeNative(scene->GetSkipButton());
                    skipped = SceneGame::GetCutsceneName().empty() && !scene->GetSkipButton();
                    backdropGone = !scene->GetBackdrop();
                    layersBack = !Node("NODE_LAYOUT")->IsSuspended();
                });
    script.Then([&] {
        scene->StartCutscene("movies/end", 1.0f);
        const std::shared_ptr<Video> video = game->GetRenderTask()->GetVideo();
        ASSERT_TRUE(video);
        video->Send(Message(1793));
        endMessage = SceneGame::GetCutsceneName().empty();
        endBackdropKept = scene->GetBackdrop() && scene->GetBackdrop()->IsVisible();
    });
    RUN_OR_SKIP(script.Steps(1000));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(running);
    EXPECT_TRUE(covered);
    EXPECT_TRUE(noEarlySkip);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(escapeSkips);
    EXPECT_TRUE(earlyClickIgnored);
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(backdropGone);
    EXPECT_TRUE(layersBack);
    EXPECT_TRUE(endMessage);
    EXPECT_TRUE(endBackdropKept);
}

// The film takes its skip from the first frame that shows "CLICK TO SKIP":
// Escape or a click then ends it in the next frame, a press before does
// nothing, and none of them, nor a second click at once, reaches the menu or
// the room under the film.
TEST_F(SceneGameTest, TheSkipIsTakenFromTheFirstFrameThatShowsItsOffer)
{
    struct Case {
        const char* how;
        bool key;
    };
    const Case cases[] = {{"Escape", true}, {"a click on the cabinet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (&c != cases)
            NewGame();
        FrameScript script;
        PointF cabinet;
        int mismatches = 0, offerFrames = 0;
        bool earlyIgnored = false, skippedInTheNextFrame = false, reachedBelow = true;
        auto press = [&](bool down) { c.key ? PushKey(SDLK_ESCAPE, down) : PushButton(cabinet, down); };
        auto caption = [this] {
            using namespace test;
            return HasSkipCaption(Screen(kCaptionX, kCaptionY, kCaptionWidth, kCaptionHeight));
        };
        script.Then([&] {
            cabinet = CabinetPlace();
            PushMotion(cabinet);
            scene->StartCutscene("movies/workshop", 0.0f);
        });
        // The skip is offered exactly while the caption shows.
        script.everyFrame = [&] {
            if (SceneGame::GetCutsceneName().empty())
                return;
            const bool shown = caption();
            mismatches += shown != scene->IsSkipOffered();
            offerFrames += shown;
        };
        script.When([&] { return Film() && Film()->GetShownTime() >= 600; }, [&] { press(true); });
        script.Then([&] { press(false); });
        script.When(caption,
                    [&] {
                        earlyIgnored = !SceneGame::GetCutsceneName().empty();
                        press(true);
                    });
        // A key skips as it goes down, a click as it is released.
        if (!c.key)
            script.Then([&] { press(false); });
        script.Then([&] {
            skippedInTheNextFrame = SceneGame::GetCutsceneName().empty();
            if (c.key)
                press(false);
        });
        // A second click at once, as in a double click, is still the film's.
        script.Then([&] { PushButton(cabinet, true); });
        script.Then([&] { PushButton(cabinet, false); });
        script.Wait(60);
        script.Then([&] {
            reachedBelow = scene->IsPaused() || scene->FindDialog("DIALOG_MENU") ||
                           Game::GetCurrentLevel()->GetLayout("layoutCabinet")->IsVisible();
        });
        RUN_OR_SKIP(script.Steps(3000));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(mismatches, 0);
        EXPECT_GE(offerFrames, 1);
        EXPECT_TRUE(earlyIgnored);
        EXPECT_TRUE(skippedInTheNextFrame);
        EXPECT_FALSE(reachedBelow);
    }
}

// The clicks meant for a film that ends by itself do not reach the room
// under it: a press held over the film's end, released after it, and a click
// that comes just after the end. A click a moment later does.
TEST_F(SceneGameTest, ClicksMeantForAFilmDoNotReachTheRoomAfterItsEnd)
{
    FrameScript script;
    PointF cabinet;
    bool closeUpAfterRelease = true, closeUpAfterLateClick = true, closeUpLater = false;
    auto closeUp = [] { return Game::GetCurrentLevel()->GetLayout("layoutCabinet")->IsVisible(); };
    auto click = [&] {
        script.Then([&] { PushButton(cabinet, true); });
        script.Then([&] { PushButton(cabinet, false); });
    };
    script.Then([&] {
        cabinet = CabinetPlace();
        PushMotion(cabinet);
        scene->StartCutscene("movies/workshop", 0.0f);
    });
    script.When([&] { return Film() && Film()->GetShownTime() >= 300; }, [&] { PushButton(cabinet, true); });
    // Near its end, so that it ends by itself while the button is held.
    script.Then([&] { Film()->Seek(-200); });
    script.When([] { return SceneGame::GetCutsceneName().empty(); }, [] {});
    // Released once the room takes input again.
    script.Wait(10);
    script.Then([&] { PushButton(cabinet, false); });
    script.Wait(20);
    script.Then([&] { closeUpAfterRelease = closeUp(); });
    // A click that raced the film's end.
    script.Then([&] { scene->StartCutscene("movies/workshop", 0.0f); });
    script.When([&] { return Film() && Film()->GetShownTime() >= 300; }, [&] { Film()->Seek(-200); });
    script.When([] { return SceneGame::GetCutsceneName().empty(); }, [] {});
    script.Wait(10);
    click();
    script.Wait(60);
    script.Then([&] { closeUpAfterLateClick = closeUp(); });
    click();
    script.Wait(60);
    script.Then([&] { closeUpLater = closeUp(); });
    RUN_OR_SKIP(script.Steps(3000));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(closeUpAfterRelease);
    EXPECT_FALSE(closeUpAfterLateClick);
    EXPECT_TRUE(closeUpLater) << "the room takes a click a moment after the film";
}

// From the end film's last picture to the ending, the screen shows nothing
// the film does not hold: that picture, then its fade to black (the
// pointer's corner left out).
TEST_F(SceneGameTest, TheEndFilmsLastPictureStaysUntilTheEnding)
{
    constexpr int kWidth = 1024, kHeight = 768;
    FrameScript script;
    std::vector<uint32_t> last;
    std::vector<std::string> strays;
    int between = 0;
    float darkest = 1.0f;
    auto screen = [this] { return Screen(0, 0, kWidth, kHeight); };
    // The frame is the film's last picture times one brightness.
    auto check = [&](const std::vector<uint32_t>& frame) {
        auto counted = [](size_t i) { return i % kWidth < 960 || i / kWidth >= 64; };
        auto channel = [](uint32_t p, int shift) { return double((p >> shift) & 0xFF); };
        double cross = 0.0, square = 0.0;
        for (size_t i = 0; i < frame.size() && i < last.size(); ++i)
            for (int shift = 0; shift < 24 && counted(i); shift += 8) {
                cross += channel(frame[i], shift) * channel(last[i], shift);
                square += channel(last[i], shift) * channel(last[i], shift);
            }
        const double k = square > 0.0 ? cross / square : 0.0;
        darkest = std::min(darkest, float(k));
        double worst = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < frame.size() && i < last.size(); ++i)
            for (int shift = 0; shift < 24 && counted(i); shift += 8) {
                const double off = std::abs(channel(frame[i], shift) - k * channel(last[i], shift));
                if (off > worst) {
                    worst = off;
                    at = i;
                }
            }
        if (frame.size() != last.size() || worst > 4.0)
            strays.push_back("frame " + std::to_string(between) + ": " + std::to_string(int(worst)) + " off at (" +
                             std::to_string(at % kWidth) + ", " + std::to_string(at / kWidth) + ")");
        ++between;
    };
    script.Then([&] {
        PushMotion(PointF(1000.0f, 16.0f));
        scene->StartCutscene("movies/end", 0.0f);
    });
    script.When([&] { return Film() && Film()->GetShownTime() >= 300; }, [&] { Film()->Seek(-400); });
    script.When(
        [&] {
            if (SceneGame::GetCutsceneName().empty())
                return true;
            last = screen();
            return false;
        },
        [&] { check(screen()); });
    // Until the transition hides the game scene; the story's end goes to
    // the main menu.
    script.When(
        [&] {
            if (!scene->IsVisible())
                return true;
            check(screen());
            return false;
        },
        [] {});
    RUN_OR_SKIP(script.Steps(3000));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(strays, std::vector<std::string>{});
    EXPECT_GT(between, 10);
    EXPECT_LT(darkest, 0.1f) << "the frames faded to black";
}

TEST_F(SceneGameTest, HostileCutsceneNamesEndAtOnce)
{
    const std::vector<std::string> names = {"../../etc/passwd", "/etc/passwd", "movies/../../x", ""};
    std::vector<std::string> left;
    std::vector<std::function<void()>> steps;
    for (const std::string& name : names) {
        steps.push_back([this, name] { scene->StartCutscene(name, 1.0f); });
        steps.push_back([] {});
        steps.push_back([] {});
        steps.push_back([&left] { left.push_back(SceneGame::GetCutsceneName()); });
    }
    RUN_OR_SKIP(steps);
    EXPECT_EQ(left, std::vector<std::string>(names.size(), std::string())) << "each refused name ends its cutscene";
}

// Stopping from the menu or closing the window while a cutscene plays saves
// it; continuing that game plays it again from its start.
TEST_F(SceneGameTest, ASaveDuringACutsceneRestartsItWhenContinued)
{
    struct Case {
        const char* how;
        std::function<void(SceneGameTest&)> leave;
    };
    const std::vector<Case> cases = {
        {"stop", [](SceneGameTest& t) { t.scene->OnMenuStop(); }},
        {"close", [](SceneGameTest& t) { WindowEvent(*t.game, SDL_WINDOWEVENT_CLOSE); }},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.how);
        if (k > 0)
            NewGame();
        resume = false;
        int64_t playedAtSave = -1;
        FrameScript script;
        script.Then([this] { scene->StartCutscene("movies/intro", 0.5f); });
        // Once the skip is offered, so that a close request is heard.
        script.When([this] { return scene->IsSkipOffered(); },
                    [&, c] {
                        playedAtSave = Film()->GetPosition();
                        c.leave(*this);
                    });
        script.Wait(5);
        RUN_OR_SKIP(script.Steps(1000));
        ASSERT_GT(playedAtSave, 0) << "the clip was playing when saved";

        NewGame();
        resume = true;
        std::string name;
        float volume = 0.0f;
        int64_t played = -1;
        bool covered = false, layersHeld = false, skipOffered = true;
        game->steps = {
            [this] { ShowGame(); },
            [] {},
            [&] {
                scene = SceneGame::GetInstance();
                ASSERT_TRUE(scene);
                name = SceneGame::GetCutsceneName();
                volume = SceneGame::GetCutsceneVolume();
                const std::shared_ptr<Video> video = game->GetRenderTask()->GetVideo();
                played = video ? video->GetPosition() : -1;
                covered = scene->GetBackdrop() && scene->GetBackdrop()->IsVisible();
                layersHeld = Node("NODE_LAYOUT")->IsSuspended();
                skipOffered = scene->IsSkipOffered();
                // Over, so that the closing request at the end is heard.
                if (!name.empty())
                    scene->EndCutscene();
            },
        };
        EXPECT_EQ(game->Run(), Application::kExitNormal);
        EXPECT_EQ(name, "movies/intro");
        EXPECT_EQ(volume, 0.5f);
        EXPECT_GE(played, 0);
        EXPECT_LT(played, playedAtSave) << "played again from its start";
        EXPECT_TRUE(covered);
        EXPECT_TRUE(layersHeld);
        EXPECT_FALSE(skipOffered) << "the skip delay starts again";
    }
}

} // namespace

// A new game shows the workshop alone, every shown object of it with its
// picture: the other rooms wait, unseen, for their exits.
TEST_F(SceneGameTest, ANewGameShowsOnlyItsFirstRoomWithItsPictures)
{
    std::vector<std::string> visible, withoutPicture, missingHudParts;
    std::vector<std::function<void()>> steps = {[this] { ShowGame(); }};
    for (int i = 0; i < 5; ++i)
        steps.push_back([] {});
    steps.push_back([] {
        if (!SceneGame::GetCutsceneName().empty())
            SceneGame::GetInstance()->EndCutscene();
    });
    for (int i = 0; i < 120; ++i)
        steps.push_back([] {});
    steps.push_back([&] {
        scene = SceneGame::GetInstance();
        Level* level = Game::GetCurrentLevel();
        ASSERT_TRUE(level);
        for (const auto& room : level->layouts.Items())
            if (room.second && room.second->IsVisible())
                visible.push_back(room.first);
        Layout* workshop = level->GetLayout("layoutWorkshop");
        ASSERT_TRUE(workshop);
        for (const std::string& name : workshop->GetObjectNames()) {
            TarnwoodObject* object = workshop->getObjectByName(name);
            const int state = object ? object->GetState() : -1;
            if (object && object->IsVisible() && !object->GetImageFrame() &&
                (state == TarnwoodObjectState::LOCKED || state == TarnwoodObjectState::IDLE ||
                 state == TarnwoodObjectState::ACTIVE))
                withoutPicture.push_back(name);
        }
        for (const char* part : {"BUTTON_GOAL_ANIMATION", "PARTICLE_BUTTON_GOAL", "BUTTON_TOGGLE_ANIMATION",
                                 "PARTICLE_BUTTON_TOGGLE"})
            if (!Node(part))
                missingHudParts.push_back(part);
    });
    game->steps = steps;
    EXPECT_EQ(game->Run(), Application::kExitNormal);
    for (const auto& box : boxes)
        if (box.second == "Graphics initialization failed")
            GTEST_SKIP() << "no OpenGL here";
    EXPECT_EQ(visible, std::vector<std::string>{"layoutWorkshop"});
    EXPECT_EQ(withoutPicture, std::vector<std::string>{});
    EXPECT_EQ(missingHudParts, std::vector<std::string>{});
}

// The goal button's sparkle is one node of the HUD that every animation of
// the button plays again; a finished run leaves it in place.
TEST_F(SceneGameTest, TheGoalButtonAnimatesAgainWithItsSparkle)
{
    bool first = false, second = false;
    std::vector<std::function<void()>> steps = {[&] { first = scene->CreateGoalButtonAnimation(scene, nullptr) != nullptr; }};
    // Long enough for the animation and its sparkle to end.
    for (int i = 0; i < 300; ++i)
        steps.push_back([] {});
    steps.push_back([&] { second = scene->CreateGoalButtonAnimation(scene, nullptr) != nullptr; });
    RUN_OR_SKIP(steps);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(Logged("for the button animation"));
}

// A close-up opens with its close button drawn at its top right corner.
TEST_F(SceneGameTest, ACloseUpShowsItsCloseButton)
{
    Layout* cabinet = nullptr;
    Button* close = nullptr;
    bool drawn = false;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            cabinet = Game::GetCurrentLevel()->GetLayout("layoutCabinet");
            ASSERT_TRUE(cabinet);
            cabinet->show();
        },
        [] {},
        [&] {
            close = cabinet->GetCloseButton();
            ASSERT_TRUE(close);
            drawn = close->IsVisible() && close->GetAlpha() > 0.0f && close->GetImageFrame() && close->GetWidth() > 0.0f;
        },
    }));
    EXPECT_TRUE(drawn);
}

// The HUD's mist drifts over the misty rooms only: a close-up or the puzzle
// on top of the room lies above it.
TEST_F(SceneGameTest, TheMistShowsOnlyOverTheRoomOnTop)
{
    Level* level = nullptr;
    std::vector<std::string> seen;
    auto note = [&](const char* when) {
        const bool back = Visible("NODE_UI_MIST_BACK"), front = Visible("NODE_UI_MIST_FRONT");
        seen.push_back(std::string(when) + (back && front ? " misty" : !back && !front ? " clear" : " half"));
    };
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            level = Game::GetCurrentLevel();
            ASSERT_TRUE(level);
            note("workshop");
            level->GetLayout("layoutCabinet")->show();
        },
        [&] {
            note("cabinet");
            level->GetLayout("layoutCabinet")->hide();
        },
        [&] {
            note("cabinet closed");
            level->GetLayout("layoutWorkshop")->hide();
            level->GetLayout("layoutGears")->show();
        },
        [&] {
            note("puzzle");
            level->GetLayout("layoutGears")->hide();
            level->GetLayout("layoutCourtyard")->show();
        },
        [&] { note("courtyard"); },
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"workshop misty", "cabinet clear", "cabinet closed misty",
                                              "puzzle clear", "courtyard misty"}));
}

// Frames for the helps of a run to show: the first waits for the goal's thought.
constexpr int kHelpFrames = 1200;

// The help of that hint index when it is open in the game scene.
DialogHint* OpenHelp(Scene* scene, int hint)
{
    auto* help = scene ? dynamic_cast<DialogHint*>(scene->FindDialog("DIALOG_HINT")) : nullptr;
    return help && help->m_HintIndex == hint ? help : nullptr;
}

bool Overlap(const BoxF& a, const BoxF& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each help's arrow points down at its button from just above it, clear of
// it: the first goal's (shown as the opening film ends) at the right scroll
// button, the fireflies' (shown once the first is collected) at the meter.
TEST_F(SceneGameTest, AHelpArrowPointsAtItsButtonFromBesideIt)
{
    struct Help {
        int hint;
        const char* arrow;
        const char* button;
        bool seen;
        BoxF arrowBox, buttonBox;
    } helps[] = {
        {4, "HINT_ARROW_4", "BUTTON_SCROLL_RIGHT", false, {}, {}},
        {23, "HINT_ARROW_24", "FIREFLY_CASE", false, {}, {}},
    };
    // Above the button, no farther than this.
    constexpr float kMostGap = 16.0f;
    auto look = [this](Help& help) {
        help.seen = true;
        help.arrowBox = Node(help.arrow) ? Node(help.arrow)->GetGlobalBoundingRect() : BoxF();
        help.buttonBox = Node(help.button) ? Node(help.button)->GetGlobalBoundingRect() : BoxF();
        HintManager::GetInstance()->CloseHelpDialog();
    };
    FrameScript script;
    script.When([&] { return OpenHelp(scene, 4) != nullptr; },
                [&] {
                    look(helps[0]);
                    Game::GetCurrentLevel()->OnFireflyCollected();
                });
    script.When([&] { return OpenHelp(scene, 23) != nullptr; }, [&] { look(helps[1]); });
    RUN_OR_SKIP(script.Steps(kHelpFrames));
    for (const Help& help : helps) {
        SCOPED_TRACE(help.arrow);
        ASSERT_TRUE(help.seen);
        const BoxF& arrow = help.arrowBox;
        const BoxF& button = help.buttonBox;
        ASSERT_FALSE(arrow.IsEmpty());
        ASSERT_FALSE(button.IsEmpty());
        EXPECT_FALSE(Overlap(arrow, button));
        EXPECT_LE(arrow.bottom, button.top);
        EXPECT_LE(button.top - arrow.bottom, kMostGap);
        const float middle = (arrow.left + arrow.right) / 2;
        EXPECT_TRUE(button.left <= middle && middle <= button.right) << middle;
    }
}

// The first goal's help points at the right scroll button: a close-up
// opened over the workshop as the goal starts holds it back (the close-up
// hides the button), also once the goal's thought is over; closed, the help
// opens with its arrow over the button, which shows.
TEST_F(SceneGameTest, TheFirstHelpWaitsForTheButtonItPointsAt)
{
    bool openOverTheCloseUp = false, thoughtOver = false, buttonShown = false;
    auto cabinet = [] { return Game::GetCurrentLevel()->GetLayout("layoutCabinet"); };
    FrameScript script;
    script.everyFrame = [&] {
        if (cabinet()->GetLayoutState() == Layout::ACTIVE && scene->FindDialog("DIALOG_HINT"))
            openOverTheCloseUp = true;
    };
    script.Then([&] { cabinet()->show(); });
    script.When([] { return Game::GetCurrentLevel()->GetGameMessage()->GetView()->GetPhase() > 0; }, [] {});
    script.When([] { return Game::GetCurrentLevel()->GetGameMessage()->GetView()->GetPhase() == -1; },
                [&] { thoughtOver = true; });
    script.Wait(60);
    script.Then([&] { cabinet()->hide(); });
    script.When([&] { return OpenHelp(scene, 4) != nullptr; },
                [&] { buttonShown = Drawn("BUTTON_SCROLL_RIGHT") && Drawn("HINT_ARROW_4"); });
    RUN_OR_SKIP(script.Steps(kHelpFrames));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(thoughtOver);
    EXPECT_FALSE(openOverTheCloseUp);
    EXPECT_TRUE(buttonShown);
}

// A help leaves the room its clicks: a click on the help keeps it open; a
// click on the room answers it as its OK does (the hint is not shown again)
// and still reaches the room, whose close-up opens with no arrow over it.
// The first goal's help is clicked away once it has settled, the
// fireflies' in the frame it appears, while it fades in.
TEST_F(SceneGameTest, AClickOnTheRoomClosesTheHelpAndReachesTheRoom)
{
    struct Seen {
        float alpha = -1.0f;
        bool helpOpen = true, arrowShown = true, cabinetOpen = false;
    } onItself, first, second;
    std::vector<int32_t> neverShown;
    auto cabinet = [] { return Game::GetCurrentLevel()->GetLayout("layoutCabinet"); };
    auto look = [&](Seen& seen, const char* arrow) {
        seen.helpOpen = scene->FindDialog("DIALOG_HINT") != nullptr;
        seen.arrowShown = Node(arrow) && Node(arrow)->IsVisible() && !Node(arrow)->IsObsolete();
        seen.cabinetOpen = cabinet()->GetLayoutState() == Layout::ACTIVE;
    };
    // Clicks at the place once the help is open, noting how far it has faded in.
    FrameScript script;
    auto clickWhenOpen = [&](Seen& seen, int hint, std::function<PointF()> where) {
        script.When([this, hint] { return OpenHelp(scene, hint) != nullptr; },
                    [&seen, this, hint, where] {
                        seen.alpha = OpenHelp(scene, hint)->GetAlpha();
                        ClickNow(where());
                    });
    };
    auto cabinetCentre = [this] { return CabinetPlace(); };
    // The first goal's help: a click on its text, then on the cabinet.
    clickWhenOpen(onItself, 4, [&] {
        const BoxF box = OpenHelp(scene, 4)->m_LabelText->GetGlobalBoundingRect();
        return PointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    });
    script.Wait(30);
    script.Then([&] { look(onItself, "HINT_ARROW_4"); });
    clickWhenOpen(first, 4, cabinetCentre);
    script.Wait(60);
    script.Then([&] {
        look(first, "HINT_ARROW_4");
        cabinet()->hide();
        Game::GetCurrentLevel()->OnFireflyCollected();
    });
    // The fireflies' help, at once.
    clickWhenOpen(second, 23, cabinetCentre);
    script.Wait(60);
    script.Then([&] {
        look(second, "HINT_ARROW_24");
        const auto player = std::dynamic_pointer_cast<TarnwoodPlayer>(game->GetPlayerManager()->GetCurrentPlayer());
        if (player)
            neverShown.assign(player->m_NeverShowHints.begin(), player->m_NeverShowHints.end());
    });
    RUN_OR_SKIP(script.Steps(kHelpFrames));

    EXPECT_TRUE(onItself.helpOpen);
    EXPECT_TRUE(onItself.arrowShown);
    EXPECT_FALSE(onItself.cabinetOpen);
    EXPECT_EQ(first.alpha, 1.0f);
    EXPECT_LT(second.alpha, 0.5f);
    for (const Seen* seen : {&first, &second}) {
        SCOPED_TRACE(seen == &first ? "settled" : "fading in");
        EXPECT_FALSE(seen->helpOpen);
        EXPECT_FALSE(seen->arrowShown);
        EXPECT_TRUE(seen->cabinetOpen);
    }
    EXPECT_EQ(neverShown, (std::vector<int32_t>{4, 23}));
}

// A signal ends the game without a question; the running story is saved
// first, so "Continue" finds it.
TEST_F(SceneGameTest, ASignalDuringPlaySavesTheGame)
{
    std::shared_ptr<PlayerManager> players;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            players = game->GetPlayerManager();
            players->DeleteSaveGame("ANNA", "0");
            raise(SIGTERM);
        },
        [] {},
    }));
    ASSERT_TRUE(players);
    EXPECT_TRUE(players->SaveGameExists("ANNA", "0"));
}

// A saved game whose every number is hostile, continued from the game scene:
// the game plays on (a scroll, a click), and what it saves, continued again,
// holds only numbers in range.
TEST_F(SceneGameTest, HostileNumbersOfASavedGameAreContinuedWithinRange)
{
    const std::string file = SaveANewGame();
    if (file.empty())
        GTEST_SKIP() << "no OpenGL here";
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));
    const std::string playedXml = played.ToXml();

    // The game's own tests take every hostile text; here the extremes.
    for (const char* hostile : {"2147483647", "-2147483648", "nan", "inf", "-inf", "1e300"}) {
        SCOPED_TRACE(std::string("every number \"") + hostile + "\"");
        ASSERT_TRUE(SaveAsSavedGame(file, test::SpoiltSavedNumbers(playedXml, hostile, true)));
        // Continued, then its save continued again.
        for (int round = 0; round < 2; ++round) {
            NewGame();
            resume = true;
            bool checked = false;
            std::vector<std::function<void()>> steps;
            Click(steps, [this] { return Centre("BUTTON_SCROLL_RIGHT"); });
            Wait(steps, 30);
            Click(steps, [] { return PointF(512.0f, 400.0f); });
            steps.push_back([&] {
                Game::GetInstance()->SaveGame();
                PropertyStore saved;
                ASSERT_TRUE(saved.LoadFile(file, kStorageEnciphered));
                test::ExpectSavedNumbersInRange(saved.ToXml(), *Game::GetCurrentLevel());
                checked = true;
            });
            RUN_OR_SKIP(steps);
            EXPECT_TRUE(checked);
        }
    }
}

// "Play" in the main menu reads the saved game for its question, and "Yes"
// restores what it read: the game's own file is opened once. A saved game
// of hostile names and lists, continued so, is read again only to name
// where it is not as the game writes it; it saves no larger than the game's
// own file continued the same way and holds none of them; that continues
// whole again.
TEST_F(SceneGameTest, ContinueFromTheMenuReadsTheSavedGameOnceAndLeavesHostileNamesOut)
{
    const std::string file = SaveANewGame();
    if (file.empty())
        GTEST_SKIP() << "no OpenGL here";
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));

    struct Continued {
        bool asked = false;
        int opens = -1;
        std::string saved;
    };
    // The text as the saved game, continued from the menu and saved again at once.
    auto continueFromTheMenu = [&](const std::string& xml) {
        PropertyStore store;
        EXPECT_TRUE(PropertyStore::LoadText(store, xml));
        store.SetStorageMode(kStorageEnciphered);
        std::string name;
        const ProfileFolder folder = ProfileFolder::OfFileAt(file, name);
        EXPECT_TRUE(store.Save(folder, name, {}));
        NewGame();
        Continued result;
        test::FileOpens opens(GetStorageFileName(file, kStorageEnciphered));
        EXPECT_TRUE(opens.Watching());
        FrameScript script;
        for (const auto& step : PlayAndContinue(&result.asked))
            script.Then(step);
        script.When(
            [&] {
                SceneGame* shown = SceneGame::GetInstance();
                return shown && game->GetSceneManager()->GetCurrentScene() == shown && Game::GetCurrentLevel();
            },
            [&] {
                result.opens = opens.Count();
                Game::GetInstance()->SaveGame();
                PropertyStore saved;
                saved.SetUntrusted(PlayerManager::kSavedGameBounds);
                EXPECT_TRUE(saved.LoadFile(file, kStorageEnciphered));
                result.saved = saved.ToXml();
            });
        EXPECT_TRUE(RunFromTheMenu(script.Steps(3000)));
        EXPECT_TRUE(script.Done());
        return result;
    };

    const Continued own = continueFromTheMenu(played.ToXml());
    EXPECT_TRUE(own.asked);
    EXPECT_EQ(own.opens, 1);
    const Continued hostile = continueFromTheMenu(test::SpoiltSavedNames(played.ToXml(), 16384));
    EXPECT_TRUE(hostile.asked);
    EXPECT_EQ(hostile.opens, 2);
    EXPECT_FALSE(hostile.saved.empty());
    EXPECT_LE(hostile.saved.size(), own.saved.size());
    for (const char* left : {"objectGone", "&apos;", "&#x01;", "layoutworkshop", "object1999"})
        EXPECT_EQ(hostile.saved.find(left), std::string::npos) << left;
    const Continued again = continueFromTheMenu(hostile.saved);
    EXPECT_EQ(again.opens, 1);
    EXPECT_FALSE(again.saved.empty());
}

// The game never saves a level that has ended (its end deletes the saved
// game): a saved game's ended="true" is not taken, so the continued level
// is saved again when the player leaves for the main menu.
TEST_F(SceneGameTest, ASavedGameMarkedEndedIsContinuedAndSavesAgain)
{
    const std::string file = SaveANewGame();
    if (file.empty())
        GTEST_SKIP() << "no OpenGL here";
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));
    std::string xml = played.ToXml();
    const size_t at = xml.find("ended=\"false\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 13, "ended=\"true\"");
    ASSERT_TRUE(SaveAsSavedGame(file, xml));

    NewGame();
    resume = true;
    bool ended = true;
    RUN_OR_SKIP(std::vector<std::function<void()>>({
        [&] {
            Level* level = Game::GetCurrentLevel();
            ASSERT_TRUE(level);
            ended = level->ended;
            level->timePlayed = 1234567;
            SceneGame::GetInstance()->OnMenuStop();
        },
        [] {},
    }));
    EXPECT_FALSE(ended);
    PropertyStore saved;
    ASSERT_TRUE(saved.LoadFile(file, kStorageEnciphered));
    ASSERT_TRUE(saved.GetNode("level"));
    EXPECT_EQ(saved.GetNode("level")->GetString("timePlayed"), "1234567");
}

// The story never disallows scrolling, so the game saves
// allowScrolling="true" always; a saved game of "false" would hide the
// scroll buttons of the two-screen workshop for good (the clock, the door
// and three parts lie on its second screen): the story lets its rooms
// scroll again when it is continued.
TEST_F(SceneGameTest, ASavedGameThatDisallowsScrollingStillScrollsTheRoom)
{
    const std::string file = SaveANewGame();
    if (file.empty())
        GTEST_SKIP() << "no OpenGL here";
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));
    std::string xml = played.ToXml();
    const size_t at = xml.find("allowScrolling=\"true\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 21, "allowScrolling=\"false\"");
    ASSERT_TRUE(SaveAsSavedGame(file, xml));

    NewGame();
    resume = true;
    bool rightShown = false;
    std::vector<std::function<void()>> steps;
    Wait(steps, 30);
    steps.push_back([&] {
        if (SceneGame* shown = SceneGame::GetInstance())
            shown->UpdateScrollButtons();
        rightShown = Visible("BUTTON_SCROLL_RIGHT");
        Game::GetInstance()->SaveGame();
    });
    RUN_OR_SKIP(steps);
    EXPECT_TRUE(rightShown);
    PropertyStore saved;
    ASSERT_TRUE(saved.LoadFile(file, kStorageEnciphered));
    ASSERT_TRUE(saved.GetNode("level"));
    EXPECT_EQ(saved.GetNode("level")->GetString("allowScrolling"), "true");
}

// The game saves the rooms on screen as it shows them, one room of the
// whole screen with any close-up over it. A saved game listing no room, only
// a close-up, or two rooms of the whole screen still shows one whole room
// (the level's first when it lists none), so a room is current and only
// one takes input.
TEST_F(SceneGameTest, ASavedGameShowsOneWholeRoomWhateverRoomsItLists)
{
    const std::string file = SaveANewGame();
    if (file.empty())
        GTEST_SKIP() << "no OpenGL here";
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));
    const std::string xml = played.ToXml();
    const size_t from = xml.find("<Vector id=\"layoutsVisible\"");
    ASSERT_NE(from, std::string::npos);
    const size_t to = xml.find("</Vector>", from) + 9;
    for (const char* list :
         {// the game's own list
          "<Vector id=\"layoutsVisible\"><Layout id=\"layoutWorkshop\"/></Vector>",
          "<Vector id=\"layoutsVisible\"/>", "<Vector id=\"layoutsVisible\"><Layout id=\"layoutCabinet\"/></Vector>",
          "<Vector id=\"layoutsVisible\"><Layout id=\"layoutCourtyard\"/><Layout id=\"layoutWorkshop\"/></Vector>"}) {
        SCOPED_TRACE(list);
        std::string spoiltXml = xml;
        spoiltXml.replace(from, to - from, list);
        ASSERT_TRUE(SaveAsSavedGame(file, spoiltXml));
        NewGame();
        resume = true;
        int wholeRooms = -1;
        bool current = false;
        // Shown without the fixture's look at the workshop.
        std::vector<std::function<void()>> steps = {[this] { ShowGame(); }};
        Wait(steps, 30);
        steps.push_back([&] {
            Level* level = Game::GetCurrentLevel();
            ASSERT_TRUE(level);
            wholeRooms = 0;
            for (const auto& room : level->layouts.Items())
                if (room.second->IsVisible() && room.second->isFullscreen())
                    ++wholeRooms;
            current = level->GetCurrentLayout() != nullptr;
        });
        if (!RunFromTheMenu(steps))
            GTEST_SKIP() << "no OpenGL here";
        EXPECT_EQ(wholeRooms, 1);
        EXPECT_TRUE(current);
    }
}

// Each room and close-up of the story shows the same exit marks (arrows and
// labels, each once) after a Stop and a Continue as before: the puzzle's
// back sign, an arrow itself, shows no exit arrow either way.
TEST_F(SceneGameTest, EveryRoomShowsTheSameExitMarksAfterAContinue)
{
    struct Case {
        const char* room;
        std::function<void(Level&)> enter;
    };
    const auto enterRoom = [](const char* name) {
        return [name](Level& level) {
            level.GetLayout("layoutWorkshop")->hide();
            level.GetLayout(name)->show();
        };
    };
    const std::vector<Case> cases = {
        {"workshop", [](Level&) {}},
        {"workshop's right page", [](Level& level) { level.GetLayout("layoutWorkshop")->ScrollToPage(1); }},
        {"cabinet", [](Level& level) { level.GetLayout("layoutCabinet")->show(); }},
        {"courtyard", enterRoom("layoutCourtyard")},
        {"wheels", enterRoom("layoutGears")},
    };
    // The marks drawn in the shown rooms, by room and name.
    const auto marks = [this] {
        std::vector<std::string> drawn;
        for (const auto& room : Game::GetCurrentLevel()->layouts.Items()) {
            if (!room.second->IsVisible())
                continue;
            std::function<void(GameNode*)> visit = [&](GameNode* node) {
                for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
                    if (child->IsObsolete() || !child->IsVisible())
                        continue;
                    const std::string& name = child->GetName();
                    if (name.rfind("ARROW_EXIT_", 0) == 0 || name.rfind("LABEL_EXIT_", 0) == 0)
                        drawn.push_back(room.first + " " + name);
                    visit(child);
                }
            };
            visit(room.second.Get());
        }
        std::sort(drawn.begin(), drawn.end());
        return drawn;
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.room);
        if (k > 0)
            NewGame();
        resume = false;
        std::vector<std::string> before, after;
        std::vector<std::function<void()>> steps = {[&] { c.enter(*Game::GetCurrentLevel()); }};
        Wait(steps, 60);
        steps.push_back([&] {
            before = marks();
            scene->OnMenuStop();
        });
        Wait(steps, 5);
        RUN_OR_SKIP(steps);

        NewGame();
        bool asked = false;
        steps = PlayAndContinue(&asked);
        Wait(steps, 60);
        steps.push_back([&] { after = marks(); });
        if (!RunFromTheMenu(steps))
            GTEST_SKIP() << "no OpenGL here";
        EXPECT_TRUE(asked);
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(after, before);
    }
}

// A game stopped while the banner of the wheels' solve shows, skipped or
// solved by hand, continues to the same story: the solve ends, the end film
// plays, then the ending, then the main menu. The game's own saved game is
// read whole and goes at the end; one that held a part the game does not
// take is read in part, and a copy of it stays.
TEST_F(SceneGameTest, AGameStoppedDuringTheWheelsSolveContinuesToTheEnding)
{
    struct Case {
        const char* name;
        bool skip;
        bool foreignPart;
    };
    const Case cases[] = {
        {"skipped", true, false},
        {"by hand", false, false},
        {"skipped, with a part the game does not take", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewGame();
        resume = false;
        std::string file;
        bool bannerShown = false;
        std::vector<std::function<void()>> steps = {[] {
            Level& level = *Game::GetCurrentLevel();
            level.GetLayout("layoutWorkshop")->hide();
            level.GetLayout("layoutGears")->show();
        }};
        Wait(steps, 60);
        steps.push_back([&] {
            Layout* gears = Game::GetCurrentLevel()->GetLayout("layoutGears");
            if (c.skip) {
                gears->SetSkipped(true);
                gears->solve();
            } else {
                game->GetLuaState()->DoString("local g = getLayout('layoutGears') for _, w in ipairs({'R', 'M', "
                                              "'L'}) do g:onObjectClicked(g:getObjectByName('WHEEL_' .. w .. "
                                              "'_0'), 0, 0) end");
            }
        });
        Wait(steps, 5);
        steps.push_back([&] {
            Layout* gears = Game::GetCurrentLevel()->GetLayout("layoutGears");
            bannerShown = gears->IsSolvedOrSolving() && !gears->IsSolved() &&
                          scene->FindChild("DEFAULT_PUZZLE_SOLVE", true) != nullptr;
            file = game->GetPlayerManager()->GetSaveGameFile("ANNA", "0");
            scene->OnMenuStop();
        });
        Wait(steps, 5);
        RUN_OR_SKIP(steps);
        ASSERT_TRUE(bannerShown);
        PropertyStore saved;
        ASSERT_TRUE(saved.LoadFile(file, kStorageEnciphered));
        const std::string own = saved.ToXml();
        ASSERT_NE(own.find("solvingAnimation=\"true\""), std::string::npos);
        if (c.foreignPart) {
            saved.AddValue(PropertyValue::FromString("foreign", "kept", true));
            ASSERT_TRUE(SaveAsSavedGame(file, saved.ToXml()));
        }

        NewGame();
        log.clear();
        bool asked = false, ended = false, savedGameLeft = true;
        FrameScript script;
        for (const auto& step : PlayAndContinue(&asked))
            script.Then(step);
        script.When([] { return SceneGame::IsEndCutscene(); }, [] {});
        auto menu = [this] {
            Scene* current = game->GetSceneManager()->GetCurrentScene();
            return current && current->GetName() == "SCENE_SELECTION" ? current : nullptr;
        };
        auto endingOk = [menu]() -> Button* {
            Dialog* ending = menu() ? menu()->FindDialog("DIALOG_END_GAME") : nullptr;
            return ending && ending->IsVisible() && ending->IsSelfInputActive()
                       ? dynamic_cast<Button*>(ending->FindChild("BUTTON_OK", true))
                       : nullptr;
        };
        script.When([endingOk] { return endingOk() != nullptr; },
                    [&] {
                        ended = true;
                        savedGameLeft = game->GetPlayerManager()->SaveGameExists("ANNA", "0");
                        endingOk()->InvokeNative(endingOk());
                    });
        script.When([menu] { return menu() && menu()->GetDialogs().IsEmpty(); }, [] {});
        EXPECT_TRUE(RunFromTheMenu(script.Steps(6000)));
        EXPECT_TRUE(asked);
        EXPECT_TRUE(ended) << "the end film, then the ending";
        EXPECT_TRUE(script.Done()) << "then the main menu";
        const std::string folder = file.substr(0, file.rfind('/'));
        EXPECT_FALSE(savedGameLeft);
        // The part, last in the file, is where the file is not as the game
        // writes what it restored, before "</root>".
        std::vector<std::string> notAsWritten;
        std::copy_if(log.begin(), log.end(), std::back_inserter(notAsWritten),
                     [](const std::string& line) { return line.find(" is not as the game writes it ") != std::string::npos; });
        std::vector<std::string> expected;
        if (c.foreignPart)
            expected.push_back("The saved game '" + file + kEncipheredSuffix + "' is not as the game writes it from line " +
                               std::to_string(std::count(own.begin(), own.end(), '\n')) +
                               ", column 1 on; the file is kept whole at its next write.\n");
        EXPECT_EQ(notAsWritten, expected);
        EXPECT_EQ(test::KeptAside(folder).size(), c.foreignPart ? 1u : 0u);
        DeleteFolderContents(folder);
    }
}

// A game saved during the opening film, continued with its film and with
// the film's entry removed: either way the film plays once, and once it is
// over the first goal starts (without its film, nothing would start it).
TEST_F(SceneGameTest, ANewGameSavedDuringItsFilmStartsTheStoryWithOrWithoutTheFilmsEntry)
{
    std::string file;
    std::vector<std::function<void()>> steps = {[this] { ShowGame(); }};
    Wait(steps, 5);
    steps.push_back([&] {
        ASSERT_EQ(SceneGame::GetCutsceneName(), "movies/workshop");
        file = game->GetPlayerManager()->GetSaveGameFile("ANNA", "0");
        raise(SIGTERM);
    });
    Wait(steps, 2);
    if (!RunFromTheMenu(steps))
        GTEST_SKIP() << "no OpenGL here";
    ASSERT_FALSE(file.empty());
    PropertyStore played;
    ASSERT_TRUE(played.LoadFile(file, kStorageEnciphered));
    ASSERT_TRUE(played.GetNode("cutscene"));

    for (const bool withFilm : {true, false}) {
        SCOPED_TRACE(withFilm ? "with the film's entry" : "without it");
        PropertyStore saved;
        ASSERT_TRUE(PropertyStore::LoadText(saved, played.ToXml()));
        if (!withFilm)
            saved.Remove("cutscene");
        ASSERT_TRUE(SaveAsSavedGame(file, saved.ToXml()));
        NewGame();
        resume = true;
        std::set<Video*> films;
        bool startedDuringFilm = true, startedAfter = false;
        const auto firstGoalStarted = [] {
            const std::shared_ptr<Goal> goal = Game::GetCurrentLevel()->GetGoal("GOAL_FIND_PARTS");
            return goal && goal->isStarted();
        };
        FrameScript script;
        script.Then([this] { ShowGame(); });
        script.everyFrame = [&] {
            if (Film() && !SceneGame::GetCutsceneName().empty())
                films.insert(Film().get());
        };
        script.When([] { return SceneGame::GetCutsceneName() == "movies/workshop"; }, [] {});
        script.Wait(30);
        script.Then([&] {
            startedDuringFilm = firstGoalStarted();
            SceneGame::GetInstance()->EndCutscene();
        });
        script.Wait(30);
        script.Then([&] { startedAfter = firstGoalStarted(); });
        if (!RunFromTheMenu(script.Steps(600)))
            GTEST_SKIP() << "no OpenGL here";
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(films.size(), 1u);
        EXPECT_FALSE(startedDuringFilm);
        EXPECT_TRUE(startedAfter);
    }
}

namespace {

// The lists as the player sees them, slot by slot from the left: per list
// its scroll position, then each entry's object, its count (a group's) and
// where its slot is drawn.
std::vector<std::string> ListRows(Level& level)
{
    std::vector<std::string> rows;
    const std::pair<const char*, InventoryBase*> lists[] = {{"shopping list", level.GetShoppingList().get()},
                                                            {"inventory", level.GetInventory().get()}};
    for (const auto& [name, list] : lists) {
        rows.push_back(std::string(name) + " at " + std::to_string(list->scrollPosition));
        std::vector<std::pair<float, std::string>> slots;
        for (const auto& entry : list->objects.Items()) {
            TarnwoodObject& object = *entry.second;
            GameNode* slot = list->view->GetSlot(object);
            Label* count = list->view->GetSlotCountLabel(object);
            const std::string counted = object.IsGroup() && count ? " " + std::string(count->GetText()) : "";
            const float x = slot ? slot->LocalToGlobal(0.0f, 0.0f).x : -1.0f;
            slots.emplace_back(x, entry.first + counted + " at x " + std::to_string(static_cast<int>(x)));
        }
        std::stable_sort(slots.begin(), slots.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& slot : slots)
            rows.push_back(slot.second);
    }
    return rows;
}

} // namespace

// Found in the rooms, some taken from the inventory in the cabinet's
// close-up and given back (refused by the lock, or put back on the panel):
// after Stop game and Continue, both lists show the same entries in the
// same slots with the same counts.
TEST_F(SceneGameTest, BothListsComeBackSlotBySlotAfterAContinue)
{
    Level* level = nullptr;
    auto found = [&level](const char* name) { level->GetObject(name)->SwitchState(TarnwoodObjectState::FOUND); };
    auto slotCentre = [&level](const char* name) {
        const BoxF box = level->GetObject(name)->GetInventorySprite()->GetGlobalBoundingRect();
        return PointF((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    };
    std::vector<std::string> before, after;
    std::vector<std::function<void()>> steps = {[&] {
        level = Game::GetCurrentLevel();
        for (const char* name : {"objectGearHalfA", "objectGearHalfB", "objectBrassKey", "objectWeight"})
            found(name);
        level->GetLayout("layoutCabinet")->show();
    }};
    Wait(steps, 120);
    // The weight on the lock: refused, back to the end of the row.
    Click(steps, [&] { return slotCentre("objectWeight"); });
    Wait(steps, 5);
    Click(steps, [&] {
        TarnwoodObject* lock = level->GetObject("objectDrawerLock");
        return lock->LocalToGlobal(lock->GetWidth() / 2, lock->GetHeight() / 2);
    });
    Wait(steps, 120);
    // The gear taken and put back on the panel.
    Click(steps, [&] { return slotCentre("objectGear"); });
    Wait(steps, 5);
    Click(steps, [&] {
        // An empty slot of the open panel.
        InventoryBaseView& view = *level->GetInventory()->view;
        return view.GetObjectsNode()->LocalToGlobal(view.GetSlotX(5), view.GetSlotY(5));
    });
    Wait(steps, 120);
    std::vector<std::string> row;
    steps.push_back([&] {
        before = ListRows(*level);
        for (const auto& entry : level->GetInventory()->objects.Items())
            row.push_back(entry.first);
        scene->OnMenuStop();
    });
    Wait(steps, 5);
    RUN_OR_SKIP(steps);

    NewGame();
    bool asked = false;
    steps = PlayAndContinue(&asked);
    Wait(steps, 120);
    steps.push_back([&] { after = ListRows(*Game::GetCurrentLevel()); });
    if (!RunFromTheMenu(steps))
        GTEST_SKIP() << "no OpenGL here";
    EXPECT_TRUE(asked);
    // The weight and the gear, given back, went to the end of the row.
    EXPECT_EQ(row, (std::vector<std::string>{"objectBrassKey", "objectWeight", "objectGear"}));
    EXPECT_EQ(after, before);
}
