// The cheat console in a running program: keys pushed into SDL's event
// queue reach it through the window, the sender and the input handler.
#include "AppTestSupport.h"

#include "engine/core/app/CheatManager.h"
#include "engine/core/app/InputHandler.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/KeyCodes.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/DataManager.h"
#include "support/TestFiles.h"

using namespace apptest;

namespace {

// Sees the key presses the console leaves.
class KeyRecorder : public iInputListener {
public:
    // Records every key that reaches it and returns false so the key is not consumed; the test
    // reads these records to see which keys got past the console.
    bool OnKeyDown(const KeyboardMessageData* key) override
    {
        // A key with a nonzero code is stored as "key" plus its number, for example F8 becomes
        // kF8. Otherwise the typed text is stored, so a typed q is recorded as "q".
        keys.push_back(key->key ? "key" + std::to_string(key->key) : key->text);
        return false;
    }
    std::vector<std::string> keys;
};

// One record per cheat call: the name picked by its userData and the text the console passed in.
struct Ran {
    std::string name;
    std::string text;
};
// Shared by Remember and both tests, so each test clears it before it types anything.
std::vector<Ran> gRan;

bool Remember(GameNode*, uint32_t userData, const std::string& text)
{
    // userData indexes this array directly, so cheats must use userData 0 to 3; the four cheats
    // registered here use exactly those values.
    static const char* const kNames[] = {"abc", "go", "until enter", "bound"};
    gRan.push_back({kNames[userData], text});
    return true;
}

struct CheatConsoleFixture : AppFixture {
    // Builds a key event addressed to the test window's ID so the window accepts it, and derives
    // the scancode from the keycode. ASSERT_EQ inside this void helper returns only from the
    // helper.
    void PushKey(SDL_Keycode sym, bool down = true)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window->GetSDLWindow());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void Type(const std::string& keys)
    {
        // Each character is used as its own keycode, which is correct for the lowercase letters
        // and digits typed here because SDL gives those keys their ASCII values.
        for (char c : keys)
            PushKey(static_cast<SDL_Keycode>(c));
    }
    // Pushed events do not reach SDL's key state, which the console reads
    // for Control; the test holds the key there itself.
    static void HoldControl(bool held)
    {
        // Writes straight into SDL's key-state array. The value stays until it is written again,
        // so every step after ControlF8 calls HoldControl(false).
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[SDL_SCANCODE_LCTRL] = held ? 1 : 0;
    }
    // Leaves Control held on purpose; the next step must release it.
    void ControlF8()
    {
        HoldControl(true);
        PushKey(SDLK_F8);
    }

    // Set in onStarted. recorder is registered as a global listener, so it must live as long as
    // the application.
    std::shared_ptr<GameWindowSDL> window;
    std::shared_ptr<CheatManager> console;
    KeyRecorder recorder;
};

// F8 is the eighth function key, seven codes after kKeyF1, in the form KeyRecorder stores it.
const std::string kF8 = "key" + std::to_string(kKeyF1 + 7);

} // namespace

TEST_F(CheatConsoleFixture, KeysTypedAfterControlF8RunTheMatchingCheats)
{
    std::vector<std::string> commands = WindowedCommands("Cheats");
    commands.push_back("<Node name=\"cheatmanager\" playsound=\"true\"/>");
    WriteManifest(commands);
    auto app = MakeApplication();
    // The recorder's address, reinterpreted as a GameNode pointer, is used only as a bind target
    // for AddCheat and RemoveCheatsOf, and it is never the current scene.
    GameNode* const otherScene = reinterpret_cast<GameNode*>(&recorder);
    app->onStarted = [&](TestApplication& a) {
        window = a.GetGameWindow();
        console = a.GetCheatManager();
        ASSERT_TRUE(console);
        EXPECT_TRUE(console->GetPlaySounds());
        // Judging by the expected results, the fourth field controls what follows the name: with 0
        // the cheat runs as soon as its name is typed, 3 takes three more characters ("123"), and
        // -1 collects text until Return ("7"). The name is registered as "ABC" but is typed as
        // "abc".
        console->AddCheat({&Remember, "ABC", 0, 0, nullptr});
        console->AddCheat({&Remember, "go", 1, 3, nullptr});
        console->AddCheat({&Remember, "til", 2, -1, nullptr});
        console->AddCheat({&Remember, "bound", 3, 0, otherScene});
        a.GetInputHandler()->AddGlobalListener(&recorder);
        gRan.clear();
    };
    std::vector<std::string> seen;
    auto takeSeen = [&] {
        seen = recorder.keys;
        recorder.keys.clear();
    };
    app->steps = {
        [&] { Type("q"); }, // console off: the key goes on
        [&] {
            takeSeen();
            EXPECT_EQ(seen, (std::vector<std::string>{"q"}));
            ControlF8();
            // The stray x before abc does not stop the abc cheat from running.
            Type("xabc");
        },
        [&] {
            HoldControl(false);
            takeSeen();
            // Only the recorded F8 got through; x, a, b and c were consumed by the console.
            EXPECT_EQ(seen, (std::vector<std::string>{kF8})) << "Control+F8 is not consumed, the letters are";
            ASSERT_EQ(gRan.size(), 1u);
            EXPECT_EQ(gRan[0].name, "abc");
            EXPECT_EQ(gRan[0].text, "abc");
            EXPECT_EQ(console->GetState(), CheatManager::kOff) << "a cheat switches the console off";
            ControlF8();
            Type("go123");
        },
        [&] {
            HoldControl(false);
            ASSERT_EQ(gRan.size(), 2u);
            EXPECT_EQ(gRan[1].name, "go");
            EXPECT_EQ(gRan[1].text, "123");
            ControlF8();
            Type("til7");
            PushKey(SDLK_RETURN);
        },
        [&] {
            HoldControl(false);
            ASSERT_EQ(gRan.size(), 3u);
            EXPECT_EQ(gRan[2].name, "until enter");
            EXPECT_EQ(gRan[2].text, "7");
            ControlF8();
            // The cheat is bound to otherScene, which is not the current scene, so it must be
            // refused.
            Type("bound");
        },
        [&] {
            HoldControl(false);
            EXPECT_EQ(gRan.size(), 3u) << "a cheat bound to a scene that is not current is refused";
            EXPECT_EQ(console->GetState(), CheatManager::kOff);
            // With the bound cheat removed, typing "bound" matches no cheat at all.
            console->RemoveCheatsOf(otherScene);
            ControlF8();
            Type("bound");
        },
        [&] {
            EXPECT_EQ(console->GetState(), CheatManager::kTypingName) << "no such cheat: the console stays on";
            // After a name that matches nothing, the typed buffer is empty again.
            EXPECT_EQ(console->GetTyped(), "");
            PushKey(SDLK_F8); // Control still held: off, not consumed
        },
        [&] {
            HoldControl(false);
            EXPECT_EQ(console->GetState(), CheatManager::kOff);
            ControlF8();
        },
        [&] {
            HoldControl(false);
            EXPECT_EQ(console->GetState(), CheatManager::kTypingName);
            // F8 without Control counts as a typed key, and Escape then turns the console off.
            PushKey(SDLK_F8); // without Control: consumed like any key
            Type("zz");
            PushKey(SDLK_ESCAPE);
        },
        [&] {
            EXPECT_EQ(console->GetState(), CheatManager::kOff);
            // Drops the earlier records, including the F8 that got through while Control was held,
            // so only the next key is checked.
            takeSeen();
            Type("a");
        },
        [&] {
            takeSeen();
            EXPECT_EQ(seen, (std::vector<std::string>{"a"})) << "off again: keys go on";
            EXPECT_EQ(gRan.size(), 3u);
        },
    };
    EXPECT_EQ(app->Run(), Application::kExitNormal);
    // Counts the frames the run took, as well as the steps.
    EXPECT_EQ(app->frameSteps->frames, 12);
}

// Scene- and dialog-bound cheats against a real scene manager: a cheat bound
// to a dialog runs while the current scene has that dialog open and shown.
TEST(CheatContextTest, DialogBoundCheatsRunWhileTheirDialogIsShownInTheCurrentScene)
{
    // The console reads Control through SDL's key map, which video sets up.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    auto factory = std::make_shared<ObjectFactory>();
    auto data = std::make_shared<DataManager>(factory);
    const std::string file = test::TempPath("cheat-dialogs.xml");
    // A Dialog with id D sits under the "dialogs" node. The Dialog factory is registered before
    // Load so that this element can be built.
    test::WriteText(file, "<root><Node id=\"dialogs\"><Dialog id=\"D\"/></Node></root>");
    data->GetFiles().PushBack(file);
    auto manager = std::make_shared<SceneManager>(data, factory, nullptr, nullptr, nullptr);
    factory->RegisterFactory("Dialog", std::make_shared<Dialog::_Factory>(manager));
    data->Load();
    Scene* scene = new Scene(manager);
    manager->RegisterScene(scene, "S");
    manager->gotoScene("S");
    manager->Update(16);
    // The dialog is created but not opened; this makes the first "bound" attempt fail.
    Dialog* dialog = scene->createDialog("D");
    ASSERT_NE(dialog, nullptr);

    // This console is driven by direct OnKeyDown calls, not by SDL events through a window.
    CheatManager console(nullptr, manager);
    console.AddCheat({&Remember, "bound", 3, 0, dialog});
    console.AddCheat({&Remember, "abc", 0, 0, scene});
    // Each call holds Control only for F8 to switch the console on, then releases it and sends
    // each character as text.
    auto type = [&console](const std::string& keys) {
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[SDL_SCANCODE_LCTRL] = 1;
        KeyboardMessageData f8;
        f8.key = kKeyF1 + 7;
        console.OnKeyDown(&f8);
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[SDL_SCANCODE_LCTRL] = 0;
        for (char c : keys) {
            KeyboardMessageData key;
            key.SetCharacter(c);
            console.OnKeyDown(&key);
        }
    };
    gRan.clear();
    type("bound"); // the dialog is not open: refused
    type("abc");   // bound to the current scene: runs
    scene->OpenDialog(dialog);
    type("bound");
    EXPECT_EQ(gRan.size(), 2u);
    // Guards the indexing so that a wrong count fails the test without reading past the end.
    if (gRan.size() == 2u) {
        EXPECT_EQ(gRan[0].name, "abc");
        EXPECT_EQ(gRan[1].name, "bound");
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
