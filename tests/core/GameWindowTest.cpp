// The window through the real SDL event queue: push SDL events, pump them,
// look at the engine messages.
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/KeyCodes.h"
#include "engine/core/base/MessageSender.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Ov2;

namespace {

// Listener that keeps a copy of every message it is sent, in arrival order, so tests can compare
// the id sequence and read payloads afterwards; with veto set it also cancels close requests.
class Recorder : public iMessageListener {
public:
    void OnMessage(const Message& message) override
    {
        messages.push_back(message);
        // Only a close request is vetoed, through its CancelMessage payload;
        // CloseRequestWithAndWithoutVeto relies on this to show a vetoed close leaves closed false
        // while a quit closes anyway.
        if (veto && message.id == kMsgCloseRequested)
            message.PayloadAs<CancelMessage>()->cancelled = true;
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& m : messages)
            ids.push_back(m.id);
        return ids;
    }
    // Returns the nth message (counting from zero) with that id. nth is decremented only when the
    // id matches, so with ids {A, B, A}, Find(A, 1) skips the first A (nth 1 becomes 0) and
    // returns the second. The pointer points into messages, so clearing the vector or adding to it
    // invalidates it.
    const Message* Find(int id, size_t nth = 0) const
    {
        for (const auto& m : messages) {
            if (m.id == id && nth-- == 0)
                return &m;
        }
        return nullptr;
    }
    std::vector<Message> messages;
    bool veto = false;
};

// Image that reports only a frame count, enough for the window and CustomCursor to step through
// frames without pixels.
class CursorImage : public iCursorImage {
public:
    explicit CursorImage(int frames) : m_Frames(frames) {}
    int GetFrameCount() const override { return m_Frames; }

private:
    int m_Frames;
};

// Each test gets a fresh 640 by 480 window that sends its messages through sender, with recorder
// as the listener whose record the test reads.
struct GameWindowFixture : ::testing::Test {
    std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<GameWindowSDL> window;
    bool closed = false;

    // Pump runs before the recorder is added, so events the window's creation queued are drained
    // unseen and each test's record starts with its own events. The close handler only sets
    // closed, so a test can check whether the window really chose to close.
    void SetUp() override
    {
        window = GameWindowSDL::CreateGameWindow("Test", 640, 480, sender);
        ASSERT_NE(window->GetSDLWindow(), nullptr) << SDL_GetError();
        window->SetCloseHandler([this] { closed = true; });
        Pump();
        sender->AddListener(recorder);
    }
    // Drops the fixture's reference, so the next test's SetUp starts from a newly created window.
    void TearDown() override { window.reset(); }

    // Handles queued events one at a time until ProcessPendingEvent reports none left, so every
    // event pushed before the call is turned into messages by the time it returns.
    void Pump()
    {
        while (window->ProcessPendingEvent()) {
        }
    }
    // Stamped on every pushed event so the window takes it as addressed to itself.
    Uint32 Id() const { return SDL_GetWindowID(window->GetSDLWindow()); }

    // SDL_PushEvent returns 1 when the event was queued; a failed ASSERT here ends only this
    // helper, so the calling test goes on and fails on the missing messages.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // The event is zero-initialised, so every field not set here, such as the window event's data,
    // is 0.
    void PushWindowEvent(SDL_WindowEventID what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Id();
        e.window.event = what;
        Push(e);
    }
    void PushMotion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    // clicks is what marks a double click: ButtonsWheelDoubleClickAndLeave presses left with 1 and
    // then 2 and expects doubleClick only on the second.
    void PushButton(bool down, Uint8 button, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // The scancode is derived from the key code through SDL so the two agree; repeat set to 1
    // marks an auto-repeat press.
    void PushKey(bool down, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        Push(e);
    }
    // Copies at most one byte fewer than the buffer, so the last byte of the zeroed event stays 0
    // and the text is always terminated; longer input is cut short.
    void PushText(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Id();
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        Push(e);
    }
    // The nth key message with that id, or nullptr when there is none or its payload is not
    // keyboard data.
    const KeyboardMessageData* Key(int id, size_t nth = 0)
    {
        const Message* m = recorder->Find(id, nth);
        return m ? m->PayloadAs<KeyboardMessageData>() : nullptr;
    }
    const MouseMessageData* Mouse(int id, size_t nth = 0)
    {
        const Message* m = recorder->Find(id, nth);
        return m ? m->PayloadAs<MouseMessageData>() : nullptr;
    }
    // Records a failure and returns false when the message is missing or carries no bool payload,
    // so a missing message cannot pass for a false value.
    bool BoolOf(int id, size_t nth = 0)
    {
        const Message* m = recorder->Find(id, nth);
        auto* data = m ? m->PayloadAs<TemplateMessageData<bool>>() : nullptr;
        EXPECT_NE(data, nullptr) << "message " << id;
        return data && data->value;
    }
};

} // namespace

// Positions beyond the 640 by 480 area are clamped to -1 below and to the width or height above: x
// 645 gives 640, x -3 gives -1, y 500 gives 480; the motion at 100, 50 inside passes unchanged.
TEST_F(GameWindowFixture, MousePositionsMapIntoGameCoordinatesClamped)
{
    PushMotion(100, 50);
    PushButton(true, SDL_BUTTON_LEFT, 645, 10);   // beyond the right edge
    PushButton(false, SDL_BUTTON_LEFT, -3, 500);  // captured, left of and below the area
    Pump();
    ASSERT_EQ(recorder->Ids(), (std::vector<int>{kMsgMouseMove, kMsgLeftDown, kMsgLeftUp}));
    EXPECT_FLOAT_EQ(Mouse(kMsgMouseMove)->x, 100.0f);
    EXPECT_FLOAT_EQ(Mouse(kMsgMouseMove)->y, 50.0f);
    EXPECT_FLOAT_EQ(Mouse(kMsgLeftDown)->x, 640.0f);
    EXPECT_FLOAT_EQ(Mouse(kMsgLeftDown)->y, 10.0f);
    EXPECT_TRUE(Mouse(kMsgLeftDown)->buttons & kMouseLeft);
    EXPECT_FLOAT_EQ(Mouse(kMsgLeftUp)->x, -1.0f);
    EXPECT_FLOAT_EQ(Mouse(kMsgLeftUp)->y, 480.0f);
    EXPECT_FALSE(Mouse(kMsgLeftUp)->buttons & kMouseLeft);
}

TEST_F(GameWindowFixture, ButtonsWheelDoubleClickAndLeave)
{
    // The modifier state is set globally in SDL, so the right button's message carries
    // kMouseShift; it is cleared after Pump so later tests are not affected.
    SDL_SetModState(KMOD_LSHIFT);
    PushButton(true, SDL_BUTTON_RIGHT, 1, 1);
    PushButton(false, SDL_BUTTON_RIGHT, 1, 1);
    PushButton(true, SDL_BUTTON_MIDDLE, 1, 1);
    PushButton(false, SDL_BUTTON_MIDDLE, 1, 1);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1, 1);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1, 2);
    // A wheel turn of -2 gives delta -2, magnitude 2 and up false.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = Id();
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2.0f;
    Push(wheel);
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    Pump();
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgRightDown, kMsgRightUp, kMsgMiddleDown, kMsgMiddleUp, kMsgLeftDown,
                                                 kMsgLeftDown, kMsgMouseWheel, kMsgMouseLeave}));
    EXPECT_EQ(Mouse(kMsgRightDown)->buttons, kMouseRight | kMouseShift);
    EXPECT_FALSE(Mouse(kMsgLeftDown, 0)->doubleClick);
    EXPECT_TRUE(Mouse(kMsgLeftDown, 1)->doubleClick);
    const auto* scroll = recorder->Find(kMsgMouseWheel)->PayloadAs<ScrollMessageData>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FLOAT_EQ(scroll->delta, -2.0f);
    EXPECT_FLOAT_EQ(scroll->magnitude, 2.0f);
    EXPECT_FALSE(scroll->up);
}

TEST_F(GameWindowFixture, KeysMapOntoEngineKeysWithTheirCharacters)
{
    struct Case {
        SDL_Keycode sym;
        int key;
        int character;
        const char* text;
        int side;
        int specificKey;
    };
    // key is 0 for letters and digits, which report their character instead; side is 0 for keys
    // without sides, 1 for the left and 2 for the right one, while specificKey tells the sided
    // keys apart. A letter's character is upper case ('A') while its text stays lower case ("a").
    const Case cases[] = {
        {SDLK_F5, 57, 0, "", 0, 57},
        {SDLK_a, 0, 'A', "a", 0, 0},
        {SDLK_7, 0, '7', "7", 0, 0},
        {SDLK_NUMLOCKCLEAR, kKeyNumLock, 0, "", 0, kKeyNumLock},
        {SDLK_KP_COMMA, kKeyNumpadSeparator, 10, "\n", 0, kKeyNumpadSeparator},
        {SDLK_KP_5, 38, '5', "5", 0, 38},
        {SDLK_DELETE, kKeyDelete, 127, "\x7f", 0, kKeyDelete},
        {SDLK_F24, 76, 0, "", 0, 76},
        {SDLK_RSHIFT, kKeyShift, 0, "", 2, kKeyRightShift},
        {SDLK_LCTRL, kKeyControl, 0, "", 1, kKeyLeftControl},
        {SDLK_RALT, kKeyAlt, 0, "", 2, kKeyRightAlt},
        {SDLK_LGUI, kKeyWindows, 0, "", 1, kKeyLeftWindows},
        {SDLK_EQUALS, kKeyPlus, '+', "+", 0, kKeyPlus},
    };
    // The record is cleared for each case so the id check sees only this key's press and release,
    // and the down and up messages must carry the same data.
    for (const Case& c : cases) {
        recorder->messages.clear();
        PushKey(true, c.sym);
        PushKey(false, c.sym);
        Pump();
        ASSERT_EQ(recorder->Ids(), (std::vector<int>{kMsgKeyDown, kMsgKeyUp})) << SDL_GetKeyName(c.sym);
        for (int id : {kMsgKeyDown, kMsgKeyUp}) {
            const auto* k = Key(id);
            EXPECT_EQ(k->key, c.key) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(k->character, c.character) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(k->text, c.text) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(k->hasText, c.text[0] != 0) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(k->side, c.side) << SDL_GetKeyName(c.sym);
            EXPECT_EQ(k->specificKey, c.specificKey) << SDL_GetKeyName(c.sym);
        }
    }
    // Keys outside the table and not letters or digits send nothing.
    recorder->messages.clear();
    PushKey(true, SDLK_SLASH);
    Pump();
    EXPECT_TRUE(recorder->messages.empty());
}

// Only the event pushed with the repeat flag comes out as repeated; the first press of the same
// key does not.
TEST_F(GameWindowFixture, RepeatedOnlyForAutoRepeat)
{
    PushKey(true, SDLK_b);
    PushKey(true, SDLK_b, 0, true);
    Pump();
    EXPECT_FALSE(Key(kMsgKeyDown, 0)->repeated);
    EXPECT_TRUE(Key(kMsgKeyDown, 1)->repeated);
}

// Each of these keys sends a character message between its key down and key up, with key 0 and
// side 0: backspace 8, tab 9, return and keypad enter 13, escape 27.
TEST_F(GameWindowFixture, ControlKeysTypeTheirCharacterAfterTheKeyDown)
{
    for (auto [sym, character] : std::vector<std::pair<SDL_Keycode, int>>{
             {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}}) {
        recorder->messages.clear();
        PushKey(true, sym);
        PushKey(false, sym);
        Pump();
        ASSERT_EQ(recorder->Ids(), (std::vector<int>{kMsgKeyDown, kMsgChar, kMsgKeyUp})) << SDL_GetKeyName(sym);
        EXPECT_EQ(Key(kMsgChar)->character, character);
        EXPECT_EQ(Key(kMsgChar)->key, 0);
        EXPECT_EQ(Key(kMsgChar)->side, 0);
    }
}

// The UTF-8 text is split into code points and one character message is sent for each: 'a', 0xC4,
// 0x20AC and 0x1F600. The text of the second is the lower-case form even though its character is
// the upper-case code point.
TEST_F(GameWindowFixture, OneCharacterMessagePerTypedCodePoint)
{
    PushText("a\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80"); // a, Ä, €, an emoji
    Pump();
    ASSERT_EQ(recorder->Ids(), (std::vector<int>(4, kMsgChar)));
    const int expected[] = {'a', 0xC4, 0x20AC, 0x1F600};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Key(kMsgChar, i)->character, expected[i]);
    EXPECT_EQ(Key(kMsgChar, 0)->text, "a");
    EXPECT_EQ(Key(kMsgChar, 1)->text, "\xC3\xA4"); // lower case, full Unicode
}

// Ctrl+P sends kMsgControlP ahead of its key down; the plain p that follows sends a key down only,
// with character 'P' and key 0.
TEST_F(GameWindowFixture, ControlPSendsItsMessageBeforeTheKeyDown)
{
    PushKey(true, SDLK_p, KMOD_LCTRL);
    PushKey(true, SDLK_p);
    Pump();
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgControlP, kMsgKeyDown, kMsgKeyDown}));
    EXPECT_EQ(Key(kMsgKeyDown)->character, 'P');
    EXPECT_EQ(Key(kMsgKeyDown)->key, 0);
}

// With veto set the window-close event leaves closed false and its request is not marked forced.
TEST_F(GameWindowFixture, CloseRequestWithAndWithoutVeto)
{
    recorder->veto = true;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Pump();
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgCloseRequested}));
    EXPECT_FALSE(closed);

    EXPECT_FALSE(recorder->Find(kMsgCloseRequested, 0)->PayloadAs<CancelMessage>()->forced);

    // A quit from a signal or the session's end is announced the same way
    // but closes even when a listener vetoes it.
    SDL_Event quit{};
    // SDL_QUIT is announced as a second close request, this time marked forced, and closes
    // although veto is still set.
    quit.type = SDL_QUIT;
    Push(quit);
    Pump();
    EXPECT_TRUE(closed);
    const auto* cancel = recorder->Find(kMsgCloseRequested, 1)->PayloadAs<CancelMessage>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->forced);
}

TEST_F(GameWindowFixture, FullScreenSwitchKeepsTheWindowAndSends514)
{
    SDL_Window* before = window->GetSDLWindow();
    // A second request for the state already in force sends nothing, which is why exactly two
    // kMsgFullscreenChanged messages are expected: true, then false.
    window->SetFullscreen(true);
    window->SetFullscreen(true); // unchanged: nothing
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_EQ(window->GetSDLWindow(), before);
    window->SetFullscreen(false);
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgFullscreenChanged, kMsgFullscreenChanged}));
    EXPECT_TRUE(BoolOf(kMsgFullscreenChanged, 0));
    EXPECT_FALSE(BoolOf(kMsgFullscreenChanged, 1));
    EXPECT_EQ(window->GetSDLWindow(), before);
}

TEST_F(GameWindowFixture, EscapeLeavesFullScreenOnlyWhenTheGameFitsOnScreen)
{
    window->SetFullscreen(true);
    recorder->messages.clear();
    PushKey(true, SDLK_ESCAPE);
    Pump();
    // Escape leaves full screen only when the game fits on the screen; the fullscreen message then
    // comes before the key down and character messages.
    const bool fits = window->FitsOnScreen();
    EXPECT_EQ(window->IsFullscreen(), !fits);
    std::vector<int> expected{kMsgKeyDown, kMsgChar};
    if (fits)
        expected.insert(expected.begin(), kMsgFullscreenChanged);
    EXPECT_EQ(recorder->Ids(), expected);

    // A game as large as the screen stays full screen.
    window->SetFullscreen(true);
    // At the screen's own size the game no longer counts as fitting, so escape keeps full screen.
    window->SetSize(window->GetScreenWidth(), window->GetScreenHeight());
    PushKey(true, SDLK_ESCAPE);
    Pump();
    EXPECT_TRUE(window->IsFullscreen());
}

TEST_F(GameWindowFixture, ADisplayChangeTellsAWindowedGameOnly)
{
    // A windowed game is told of the display change through a kMsgFullscreenChanged message
    // carrying false; in full screen the same event sends nothing.
    SDL_Event change{};
    change.type = SDL_DISPLAYEVENT;
    change.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    Push(change);
    Pump();
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgFullscreenChanged}));
    EXPECT_FALSE(BoolOf(kMsgFullscreenChanged));

    window->SetFullscreen(true);
    recorder->messages.clear();
    Push(change);
    Pump();
    EXPECT_TRUE(recorder->Ids().empty());
    EXPECT_TRUE(window->IsFullscreen());
}

TEST_F(GameWindowFixture, ActivationMinimiseAndRestore)
{
    window->SetFullscreen(true);
    recorder->messages.clear();
    // Losing focus in full screen sends minimised true then activation false; the repeated loss
    // changes nothing and sends nothing.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); // already inactive: nothing
    Pump();
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgMinimizedChanged, kMsgActivationChanged}));
    EXPECT_TRUE(BoolOf(kMsgMinimizedChanged));
    EXPECT_FALSE(BoolOf(kMsgActivationChanged));
    EXPECT_FALSE(window->IsActive());
    EXPECT_TRUE(window->IsMinimized());

    recorder->messages.clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(window->IsActive());
    EXPECT_FALSE(window->IsMinimized());
    const auto ids = recorder->Ids();
    // Only the first two ids are checked, since further messages may follow the restore.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], kMsgMinimizedChanged);
    EXPECT_EQ(ids[1], kMsgActivationChanged);
    EXPECT_TRUE(BoolOf(kMsgActivationChanged));

    window->SetFullscreen(false);
    recorder->messages.clear();
    // In a window, minimising and restoring send two minimised changes and two restored messages,
    // the repeated restore included, in the order the test lists.
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    Pump();
    EXPECT_EQ(recorder->Ids(),
              (std::vector<int>{kMsgMinimizedChanged, kMsgMinimizedChanged, kMsgWindowRestored, kMsgWindowRestored}));
}

TEST_F(GameWindowFixture, DroppedFilesArriveTogetherOnlyWhenAccepted)
{
    // SDL_strdup gives the event its own copy of the path; when the push fails the copy is freed
    // here, since no queued event holds it.
    auto drop = [&](Uint32 type, const char* file) {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = Id();
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        if (SDL_PushEvent(&e) != 1)
            SDL_free(e.drop.file);
    };
    auto dropTwo = [&] {
        drop(SDL_DROPBEGIN, nullptr);
        drop(SDL_DROPFILE, "/tmp/one.png");
        drop(SDL_DROPFILE, "/tmp/zwei ü.txt");
        drop(SDL_DROPCOMPLETE, nullptr);
    };
    // Dropped files are ignored until SetAcceptFiles(true).
    dropTwo();
    Pump();
    EXPECT_TRUE(recorder->messages.empty());

    // Once accepted, the begin, file and complete events arrive as one message holding both paths
    // in order, at the position of the last motion, 30, 40. Accepting is switched off again at the
    // end.
    window->SetAcceptFiles(true);
    PushMotion(30, 40);
    dropTwo();
    Pump();
    const Message* m = recorder->Find(kMsgFilesDropped);
    ASSERT_NE(m, nullptr);
    const auto* data = m->PayloadAs<DragDropMessageData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->files(), (std::vector<std::string>{"/tmp/one.png", "/tmp/zwei ü.txt"}));
    EXPECT_FLOAT_EQ(data->x, 30.0f);
    EXPECT_FLOAT_EQ(data->y, 40.0f);
    window->SetAcceptFiles(false);
}

TEST_F(GameWindowFixture, HighestRequestedCursorWins)
{
    PushMotion(10, 10);
    Pump();
    MouseCursorCounter hand(kCursorHand, this);
    MouseCursorCounter beam(kCursorIBeam, this);
    hand.Register(window);
    beam.Register(window);
    // Of the two registered cursors the I-beam is the one shown; withdrawing it brings back the
    // hand.
    window->ApplyCursor();
    EXPECT_EQ(window->GetCurrentCursor(), kCursorIBeam);
    beam.Unregister();
    window->ApplyCursor();
    EXPECT_EQ(window->GetCurrentCursor(), kCursorHand);

    // Two requests of the same id and owner: one withdrawal leaves the other.
    {
        // Requests are counted per id and owner, so one withdrawal of two equal requests leaves
        // the cursor chosen, and the scope's end withdraws the last.
        MouseCursorCounter again(kCursorForbidden, this);
        MouseCursorCounter twice(kCursorForbidden, this);
        again.Register(window);
        twice.Register(window);
        again.Unregister();
        EXPECT_EQ(window->ComputeCursorId(), kCursorForbidden);
    } // the destructor withdraws the last one
    EXPECT_EQ(window->ComputeCursorId(), kCursorHand);

    // Custom ids count only while custom cursors are enabled.
    MouseCursorCounter custom(1001, this);
    custom.Register(window);
    EXPECT_EQ(window->ComputeCursorId(), 1001);
    window->SetCustomCursorsEnabled(false);
    EXPECT_EQ(window->ComputeCursorId(), kCursorHand);
}

TEST_F(GameWindowFixture, PointerOutsideShowsTheArrowAndKeepsTheChoice)
{
    PushMotion(10, 10);
    Pump();
    MouseCursorCounter beam(kCursorIBeam, this);
    beam.Register(window);
    window->ApplyCursor();
    recorder->messages.clear();
    // Leaving the window sends kMsgMouseLeave, and the next ApplyCursor sends kMsgCursorChanged,
    // while the chosen cursor stays the I-beam; applying again sends nothing.
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    Pump();
    window->ApplyCursor();
    EXPECT_EQ(window->GetCurrentCursor(), kCursorIBeam);
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgMouseLeave, kMsgCursorChanged}));
    window->ApplyCursor(); // arrow already shown: no message
    EXPECT_EQ(recorder->messages.size(), 2u);
}

TEST_F(GameWindowFixture, AnimatedCustomCursorAdvancesAndRestartsOnlyOnANewChoice)
{
    PushMotion(10, 10);
    Pump();
    // Four frames; the updates below show each frame lasting 100.
    window->RegisterCursor(1001, std::make_shared<CursorImage>(4), 3, 4, 100);
    MouseCursorCounter custom(1001, this);
    custom.Register(window);
    recorder->messages.clear();

    // Frame by frame as the input task does it: apply, then update.
    window->ApplyCursor();
    EXPECT_TRUE(window->IsCustomCursorShown());
    // 250 goes through two whole frames with 50 left, so the image is on frame 2 with 50 elapsed;
    // the apply and the update each sent kMsgCursorChanged.
    window->UpdateCursor(250);
    EXPECT_EQ(window->CurrentCursorImage()->CurrentFrame(), 2);
    EXPECT_EQ(window->CurrentCursorImage()->GetElapsed(), 50);
    EXPECT_EQ(recorder->Ids(), (std::vector<int>{kMsgCursorChanged, kMsgCursorChanged}));
    window->ApplyCursor();
    // 50 + 100 reaches frame 3; the next 100 passes the fourth frame and wraps to 0.
    window->UpdateCursor(100);
    EXPECT_EQ(window->CurrentCursorImage()->CurrentFrame(), 3);
    window->ApplyCursor();
    window->UpdateCursor(100);
    EXPECT_EQ(window->CurrentCursorImage()->CurrentFrame(), 0); // wrapped

    // Choosing it again after another cursor starts it from its first frame.
    window->UpdateCursor(100);
    MouseCursorCounter other(1002, this);
    other.Register(window);
    window->ApplyCursor();
    other.Unregister();
    window->ApplyCursor();
    EXPECT_EQ(window->CurrentCursorImage()->CurrentFrame(), 0);
    EXPECT_EQ(window->CurrentCursorImage()->GetElapsed(), 0);

    // A custom id with nothing registered under it shows no custom cursor.
    MouseCursorCounter missing(1500, this);
    missing.Register(window);
    window->ApplyCursor();
    EXPECT_EQ(window->CurrentCursorImage(), nullptr);
    EXPECT_FALSE(window->IsCustomCursorShown());
}

TEST(CustomCursor, StillCursorNeverAdvances)
{
    // The last argument 0 leaves the cursor still: Advance(1000) reports no change and the frame
    // stays 0; a null image has frame -1.
    CustomCursor still(std::make_shared<CursorImage>(3), 0, 0, 0);
    EXPECT_FALSE(still.Advance(1000));
    EXPECT_EQ(still.CurrentFrame(), 0);
    CustomCursor empty(nullptr, 0, 0, 50);
    EXPECT_EQ(empty.CurrentFrame(), -1);
}

TEST_F(GameWindowFixture, FullScreenOnAScreenOfAnotherShapeMapsThroughTheCentredPicture)
{
    // A 640 by 400 game in full screen; if the driver kept that size there is no letterbox to
    // test, so the test is skipped.
    window->SetSize(640, 400);
    window->SetFullscreen(true);
    Pump();
    const Rectangle_t<int> client = window->GetClientRect();
    if (client.width == 640 && client.height == 400)
        GTEST_SKIP() << "the video driver kept the window's size";
    // The picture keeps the 1.6 ratio and is centred: twice its offset plus its size equals the
    // client size on each axis.
    const Rectangle_t<float> view = window->GetGameViewport();
    // The picture keeps the game's shape and is centred.
    EXPECT_NEAR(view.width / view.height, 640.0f / 400.0f, 0.01f);
    EXPECT_NEAR(view.x * 2 + view.width, static_cast<float>(client.width), 0.5f);
    EXPECT_NEAR(view.y * 2 + view.height, static_cast<float>(client.height), 0.5f);

    recorder->messages.clear();
    // The picture's centre maps to 320, 200 within a pixel; the second motion lies halfway up the
    // top bar, and its clamped y of -1 is checked only when the bar is at least 2 pixels tall.
    PushMotion(static_cast<int>(view.x + view.width / 2), static_cast<int>(view.y + view.height / 2));
    PushMotion(static_cast<int>(view.x + view.width / 2), static_cast<int>(view.y / 2)); // in the bar above
    Pump();
    EXPECT_NEAR(Mouse(kMsgMouseMove, 0)->x, 320.0f, 1.0f);
    EXPECT_NEAR(Mouse(kMsgMouseMove, 0)->y, 200.0f, 1.0f);
    if (view.y >= 2.0f) {
        EXPECT_FLOAT_EQ(Mouse(kMsgMouseMove, 1)->y, -1.0f);
    }

    // Back in a window, the picture fills the client area from 0, 0, so client coordinates pass
    // through unchanged.
    window->SetFullscreen(false);
    EXPECT_EQ(window->GetGameViewport(), Rectangle_t<float>(0, 0, 640, 400));
    EXPECT_FLOAT_EQ(window->ClientToGame(10, 20).y, 20.0f);
}
