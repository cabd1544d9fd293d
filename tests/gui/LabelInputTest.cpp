// The text entry fed through the real SDL event queue: SDL events are
// pushed, the window turns them into engine messages, and a listener hands
// them to the entry as the input handler would. The mono font puts the
// boundary before character i at 10 i.
#include "GuiTestSupport.h"

#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "engine/gui/LabelInput.h"
#include "engine/gui/LastArgumentFunction.h"
#include "engine/gui/Label.h"
#include "engine/platform/System.h"
#include "engine/scene/Image.h"
#include "engine/script/LuaTableEntry.h"
#include "scene/SceneLuaFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace Ov2;

namespace {

// Hands every input message to the entry; remembers the entry notices.
class EntryFeeder : public iMessageListener {
public:
    void OnMessage(const Message& message) override
    {
        if (message.id >= kMsgTextEntryCreated && message.id <= kMsgTextEntryDestroyed)
            notices.push_back(message.id);
        else if (entry)
            entry->Dispatch(message);
    }
    LabelInput* entry = nullptr;
    std::vector<int> notices;
};

class LabelInputFixture : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        window = GameWindowSDL::CreateGameWindow("Entry", 640, 480, sender);
        ASSERT_NE(window->GetSDLWindow(), nullptr) << SDL_GetError();
        Pump();
        SetMainMessageSender(sender);
        sender->AddListener(feeder);
        entry = SmartPtr<LabelInput>(new LabelInput());
        entry->SetPosition(10.0f, 10.0f);
        entry->SetSize(200.0f, 20.0f);
        entry->SetName("entry");
        state->Global("entry").Set(entry->GetLuaSelf());
        SetLastArgumentFunction(state->Global("record"), [this](const LuaVar& text) {
            changes.push_back(text.ToString());
        });
        state->DoString("entry.textChanged = function(self) record(self.__cpp and 'changed') end");
        Label* label = new Label(0, 0, 0, 0, Label::AutoWidth, test::MonoFont(false, 0.0f, test::MonoGlyphs(", ")));
        state->Global("textLabel").Set(label->GetLuaSelf());
        state->DoString("entry_setup = {label = textLabel}");
        entry->SetupFromLua(state->Global("entry_setup").Value());
        feeder->entry = entry.Get();
    }
    void TearDown() override
    {
        Hold(SDL_SCANCODE_LSHIFT, false);
        Hold(SDL_SCANCODE_LCTRL, false);
        feeder->entry = nullptr;
        entry = SmartPtr<LabelInput>();
        window.reset();
        SetMainMessageSender(nullptr);
        SceneLuaFixture::TearDown();
    }

    void Pump()
    {
        while (window->ProcessPendingEvent()) {
        }
    }
    Uint32 Id() const { return SDL_GetWindowID(window->GetSDLWindow()); }
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Shift and Control are read from the keyboard state, which pushed
    // events do not change: the test sets it as a held key would.
    static void Hold(SDL_Scancode code, bool down)
    {
        const_cast<Uint8*>(SDL_GetKeyboardState(nullptr))[code] = down ? 1 : 0;
    }
    void Key(bool down, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false)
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
        Pump();
    }
    void Press(SDL_Keycode sym, Uint16 mod = 0)
    {
        Key(true, sym, mod);
        Key(false, sym, mod);
    }
    void Type(const char* utf8)
    {
        for (const char* c = utf8; *c; ++c) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = Id();
            e.text.text[0] = *c;
            Push(e);
        }
        Pump();
    }
    void Button(bool down, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        Push(e);
        Pump();
    }
    void Motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
        Push(e);
        Pump();
    }
    // Clicks next to the boundary before character i.
    void ClickAt(int i, Uint8 clicks = 1)
    {
        Button(true, 10 + 10 * i + 1, 15, clicks);
        Button(false, 10 + 10 * i + 1, 15, clicks);
    }
    std::string Selected() const { return entry->GetSelectedText(); }

    std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
    std::shared_ptr<EntryFeeder> feeder = std::make_shared<EntryFeeder>();
    std::shared_ptr<GameWindowSDL> window;
    SmartPtr<LabelInput> entry;
    std::vector<std::string> changes;
};

} // namespace

TEST_F(LabelInputFixture, LimitsAndTheFilterRefuseWholeInsertions)
{
    ClickAt(0);
    ASSERT_TRUE(entry->IsFocused());
    entry->SetMaxLength(3);
    Type("abcd");
    EXPECT_EQ(std::string(entry->GetText()), "abc");
    EXPECT_EQ(changes.size(), 3u);

    // A paste that would pass the limit is refused as a whole.
    entry->SetText("ab", true);
    entry->SetMaxLength(5);
    SetClipboardText("cdefg");
    Hold(SDL_SCANCODE_LCTRL, true);
    Press(SDLK_v, KMOD_LCTRL);
    Hold(SDL_SCANCODE_LCTRL, false);
    EXPECT_EQ(std::string(entry->GetText()), "ab");

    // Filtered characters and characters the font lacks change nothing.
    entry->SetText("12", true);
    changes.clear();
    entry->SetFilter("0123456789");
    Type("x7Q");
    EXPECT_EQ(std::string(entry->GetText()), "127");
    EXPECT_EQ(changes.size(), 1u);

    // A width limit cuts a set text to the longest leading part that fits
    // and refuses one more character.
    entry->SetFilter("");
    entry->SetMaxLength(-1);
    entry->SetMaxWidth(40);
    entry->SetText("abcdefgh", true);
    EXPECT_EQ(std::string(entry->GetText()), "abcd");
    Type("e");
    EXPECT_EQ(std::string(entry->GetText()), "abcd");
}

TEST_F(LabelInputFixture, ShiftArrowsAndTheMouseSelect)
{
    entry->SetText("hello", true);
    ClickAt(5);
    Hold(SDL_SCANCODE_LSHIFT, true);
    for (int i = 0; i < 3; ++i)
        Press(SDLK_LEFT, KMOD_LSHIFT);
    EXPECT_EQ(Selected(), "llo");
    Press(SDLK_RIGHT, KMOD_LSHIFT);
    EXPECT_EQ(Selected(), "lo");
    Hold(SDL_SCANCODE_LSHIFT, false);

    // Dragging from character 1 to 4.
    Button(true, 10 + 10 + 1, 15);
    Motion(10 + 40 + 1, 15);
    Button(false, 10 + 40 + 1, 15);
    EXPECT_EQ(Selected(), "ell");
    EXPECT_EQ(entry->GetCursor(), 4);
}

TEST_F(LabelInputFixture, DoubleClicksSelectWords)
{
    struct Case {
        const char* text;
        int at;
        const char* word;
    } cases[] = {
        {"hello, world.", 9, "world"}, // no full stop
        {"hello, world.", 2, "hello"}, // no comma
        {"ab cd", 1, "ab "},           // the space after it
        {"ab cd", 4, "cd"},            // to the end
    };
    for (const Case& c : cases) {
        entry->SetText(c.text, true);
        ClickAt(c.at, 2);
        EXPECT_EQ(Selected(), c.word) << c.text << " at " << c.at;
    }
}

TEST_F(LabelInputFixture, ControlKeysUseTheRealClipboardExceptInPasswordMode)
{
    entry->SetText("secret", true);
    ClickAt(6);
    Hold(SDL_SCANCODE_LCTRL, true);
    SetClipboardText("before");
    Press(SDLK_c, KMOD_LCTRL); // nothing selected: the whole text
    EXPECT_EQ(GetClipboardText(), "secret");
    Press(SDLK_a, KMOD_LCTRL);
    EXPECT_EQ(Selected(), "secret");
    Press(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(std::string(entry->GetText()), "");
    Press(SDLK_v, KMOD_LCTRL);
    Press(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(std::string(entry->GetText()), "secretsecret");

    entry->SetPassword(true);
    std::string bullets;
    for (int i = 0; i < 12; ++i)
        bullets += "\xE2\x80\xA2";
    EXPECT_EQ(std::string(entry->GetLabel()->GetText()), bullets);
    SetClipboardText("before");
    Press(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(GetClipboardText(), "before");
    Press(SDLK_a, KMOD_LCTRL);
    Press(SDLK_x, KMOD_LCTRL); // removes the selection, leaves the clipboard
    EXPECT_EQ(std::string(entry->GetText()), "");
    EXPECT_EQ(GetClipboardText(), "before");
    Hold(SDL_SCANCODE_LCTRL, false);
}

TEST_F(LabelInputFixture, HeldKeysActPerRepeatAndEndWithTheFocus)
{
    entry->SetText("abcdef", true);
    ClickAt(6);
    // Backspace acts on release, once per press.
    Key(true, SDLK_BACKSPACE);
    Key(true, SDLK_BACKSPACE, 0, true);
    Key(false, SDLK_BACKSPACE);
    EXPECT_EQ(std::string(entry->GetText()), "abcde");
    // Left moves once per key-down, repeats included.
    Key(true, SDLK_LEFT);
    Key(true, SDLK_LEFT, 0, true);
    Key(false, SDLK_LEFT);
    EXPECT_EQ(entry->GetCursor(), 3);

    // Delete held while the focus goes: later keys after a new focus do
    // not delete.
    Key(true, SDLK_DELETE);
    EXPECT_EQ(std::string(entry->GetText()), "abce");
    Button(true, 600, 400); // elsewhere: the focus goes, the release never comes
    Button(false, 600, 400);
    EXPECT_FALSE(entry->IsFocused());
    ClickAt(0);
    Key(true, SDLK_HOME);
    Key(false, SDLK_HOME);
    EXPECT_EQ(std::string(entry->GetText()), "abce");
}

TEST_F(LabelInputFixture, CreationFocusAndDestructionAreAnnounced)
{
    entry = SmartPtr<LabelInput>();
    feeder->entry = nullptr;
    feeder->notices.clear();
    {
        SmartPtr<LabelInput> other(new LabelInput());
        other->SetCursorImage(std::make_shared<Image>(std::vector<std::shared_ptr<ImageFrame>>{
            std::make_shared<ImageFrame>(0, 0, 2, 10, 0.0f, 0.0f, nullptr, 2, 10)}));
        other->SetFocused(true);
        EXPECT_TRUE(other->GetCursorNode()->IsVisible());
        other->SetFocused(false);
        EXPECT_FALSE(other->GetCursorNode()->IsVisible());
    }
    EXPECT_EQ(feeder->notices, (std::vector<int>{kMsgTextEntryCreated, kMsgTextEntryFocused, kMsgTextEntryDestroyed}));
}
