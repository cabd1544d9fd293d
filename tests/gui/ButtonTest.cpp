/*
 * Tests the GUI Button's frame choice, mouse and key firing, sounds, cursor requests, data setup
 * and Lua interface. ButtonFixture swaps SceneServices' sound lookup for one that logs each name
 * asked for from the "ui" section, builds a four-frame button at (10, 10) whose native callback
 * counts clicks, and restores the services afterwards. Mouse and Key wrap coordinates or key data
 * in real messages and pass them through Dispatch, whose result tells whether the button consumed
 * the message. ButtonLuaFixture instead creates buttons from Lua tables through the factory and
 * exposes the latest one as the global button.
 */
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/KeyCodes.h"
#include "engine/core/base/MessageSender.h"
#include "engine/gui/Button.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"
#include "scene/SceneLuaFixture.h"

#include <gtest/gtest.h>

#include <lua.h>

using namespace Ov2;

namespace {

std::shared_ptr<Image> FramesImage(int count)
{
    std::vector<std::shared_ptr<ImageFrame>> frames;
    // Frame i sits at x = 20 * i; count sets how many frames the button can show.
    for (int i = 0; i < count; ++i)
        frames.push_back(std::make_shared<ImageFrame>(20 * i, 0, 20, 10, 0.0f, 0.0f, nullptr, 80, 10));
    return std::make_shared<Image>(frames);
}

class RecordingSound : public iPlayableSound {
public:
    explicit RecordingSound(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    int Play(float volume, float pan, float pitch, bool looped) override
    {
        // Logs the name alone for a default play (full volume, centre pan, normal pitch, not
        // looped) and adds "?" otherwise, so the tests catch unexpected play settings.
        m_Log.push_back(m_Name + (volume == 1.0f && pan == 0.0f && pitch == 1.0f && !looped ? "" : "?"));
        return 1;
    }
    int GetLength() const override { return 100; }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

int g_NativeClicks = 0;
BaseObject* g_LastTarget = nullptr;
// Native click callback: counts calls and keeps the target for the Lua test's check.
int CountClick(BaseObject* target, BaseObject*)
{
    ++g_NativeClicks;
    g_LastTarget = target;
    return 0;
}

class ButtonFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset because each test reuses these globals.
        g_NativeClicks = 0;
        g_LastTarget = nullptr;
        SceneServices::Get().getSound = [this](const std::string& section, const std::string& name) {
            // Sections other than "ui" get no sound.
            return section == "ui" ? std::make_shared<RecordingSound>(sounds, name) : nullptr;
        };
        // The tests treat (15, 15) as inside this button and (50, 50) as outside.
        button = SmartPtr<Button>(new Button(10.0f, 10.0f, nullptr, &CountClick, FramesImage(4)));
        button->SetSoundSection("ui");
        button->SetSoundName("click", "press");
        button->SetSoundName("over", "hover");
        button->SetSoundName("disabled", "locked");
    }
    void TearDown() override
    {
        button = SmartPtr<Button>();
        // Resets the services so that the recording lambda, which captures this fixture, is not
        // left behind.
        SceneServices::Get() = SceneServices();
    }

    // Real input messages, offered as the input handler offers them.
    bool Mouse(int id, float x, float y, int buttons = 0)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        data->buttons = buttons;
        // Returns whether the button consumed the message.
        return button->Dispatch(Message(id, data));
    }
    bool Key(int id, int character, int key = kKeyNone)
    {
        auto data = std::make_shared<KeyboardMessageData>();
        data->SetCharacter(character);
        data->key = key;
        return button->Dispatch(Message(id, data));
    }
    // A whole keystroke as the window sends it: key-down, the character
    // (typed, or the one the window adds for Enter and Escape), key-up.
    void Keystroke(int character, int key)
    {
        Key(kMsgKeyDown, character, key);
        Key(kMsgChar, character);
        Key(kMsgKeyUp, character, key);
    }

    SmartPtr<Button> button;
    std::vector<std::string> sounds;
};

} // namespace

TEST_F(ButtonFixture, FramesFollowTheStateCappedToTheImage)
{
    struct Case {
        int frames;
        uint32_t state;
        int shown;
    } cases[] = {
        {4, 0, 0}, {4, Button::StateOver, 1}, {4, Button::StatePressed, 1},
        {4, Button::StateOver | Button::StatePressed, 2}, {4, Button::StateDisabled, 3},
        {3, Button::StateDisabled, 2}, {3, Button::StateOver | Button::StatePressed, 2},
        {1, Button::StateDisabled, 0}, {1, Button::StateOver, 0},
    };
    // Expected frames: 0 idle, 1 for over or pressed alone, 2 for both, 3 disabled; with fewer
    // frames the index is capped at the last, so disabled shows 2 of 3 and every state shows 0 of
    // 1.
    for (const Case& c : cases) {
        SmartPtr<Button> b(new Button(0, 0, nullptr, nullptr, FramesImage(c.frames)));
        // The bits 1, 2 and 4 are set one by one from the case's state mask.
        for (uint32_t bit : {1u, 2u, 4u})
            b->SetStateFlag(bit, (c.state & bit) != 0);
        EXPECT_EQ(b->GetFrame(), c.shown) << c.frames << " frames, state " << c.state;
    }
}

TEST_F(ButtonFixture, PressMoveOutAndBackInThenReleaseFiresOnce)
{
    EXPECT_FALSE(Mouse(kMsgMouseMove, 15, 15));
    EXPECT_EQ(button->GetFrame(), 1);
    // A left press inside is consumed and shows frame 2, hovered and pressed.
    EXPECT_TRUE(Mouse(kMsgLeftDown, 15, 15, kMouseLeft));
    EXPECT_EQ(button->GetFrame(), 2);
    Mouse(kMsgMouseMove, 50, 50, kMouseLeft);
    EXPECT_EQ(button->GetFrame(), 1); // pressed with the pointer outside
    Mouse(kMsgMouseMove, 15, 15, kMouseLeft);
    EXPECT_EQ(button->GetFrame(), 2);
    EXPECT_TRUE(Mouse(kMsgLeftUp, 15, 15));
    EXPECT_EQ(g_NativeClicks, 1);
    EXPECT_EQ(button->GetFrame(), 0); // a firing release clears the hover
    EXPECT_EQ(sounds, (std::vector<std::string>{"hover", "press", "hover"})); // back in: hovered anew

    // Released outside: no click.
    Mouse(kMsgLeftDown, 15, 15, kMouseLeft);
    Mouse(kMsgMouseMove, 50, 50, kMouseLeft);
    // The release outside is not consumed and fires nothing.
    EXPECT_FALSE(Mouse(kMsgLeftUp, 50, 50));
    EXPECT_EQ(g_NativeClicks, 1);
    EXPECT_EQ(button->GetFrame(), 0);
}

TEST_F(ButtonFixture, HoverWhileHeldElsewhereAndDisabledPresses)
{
    // The left button went down elsewhere: no highlight, no sound.
    Mouse(kMsgMouseMove, 15, 15, kMouseLeft);
    EXPECT_EQ(button->GetFrame(), 0);
    EXPECT_TRUE(sounds.empty());

    button->SetEnabled(false);
    EXPECT_EQ(button->GetFrame(), 3);
    EXPECT_FALSE(Mouse(kMsgLeftDown, 15, 15, kMouseLeft)); // passes through to what lies below
    EXPECT_FALSE(Mouse(kMsgLeftDown, 15, 15, kMouseLeft));
    EXPECT_FALSE(Mouse(kMsgLeftUp, 15, 15));
    EXPECT_EQ(g_NativeClicks, 0);
    // Each disabled press plays the disabled sound once; the release plays nothing.
    EXPECT_EQ(sounds, (std::vector<std::string>{"locked", "locked"}));
    // A disabled button does not consume characters either.
    EXPECT_FALSE(Key(kMsgChar, 'a'));
    // A release inside that does not fire sets the hover, unconsumed.
    button->SetEnabled(true);
    EXPECT_FALSE(Mouse(kMsgLeftUp, 15, 15));
    EXPECT_EQ(button->GetFrame(), 1);
}

TEST_F(ButtonFixture, OneFiringPerKeystroke)
{
    struct Case {
        const char* fireKey;
        int character;
        int key;
    } cases[] = {
        {"a", 'a', kKeyNone},          // a letter: character message, then its key-up
        {"A", 'A', kKeyNone},          // upper case in data: the lower-case text matches
        {"7", '7', kKeyNone},
        {"#d", 13, kKeyEnter},         // Enter's character message
        {"#1b", 27, kKeyEscape},
        {"#20", ' ', kKeySpace},       // the space bar's typed character
    };
    // For each fire key text a fresh button is set up from data and one keystroke is sent piece by
    // piece; it must fire once and leave the pressed flag cleared.
    for (const Case& c : cases) {
        SmartPtr<Button> b(new Button(0, 0, nullptr, &CountClick, FramesImage(4)));
        auto node = std::make_shared<PropertyNode>("button", "Button");
        node->AddValue(PropertyValue::FromString("firekey", c.fireKey, true));
        b->SetupFromProperties(node);
        button = b;
        g_NativeClicks = 0;
        Key(kMsgKeyDown, c.character, c.key);
        Key(kMsgChar, c.character);
        const bool upConsumed = Key(kMsgKeyUp, c.character, c.key);
        EXPECT_EQ(g_NativeClicks, 1) << c.fireKey;
        EXPECT_EQ(b->GetStateFlags() & Button::StatePressed, 0u) << c.fireKey;
        (void)upConsumed;
        // The next keystroke fires again.
        Keystroke(c.character, c.key);
        EXPECT_EQ(g_NativeClicks, 2) << c.fireKey;
    }
    // A key-up without a character message still fires.
    g_NativeClicks = 0;
    // The key-down with 'Q' presses a button whose fire key is 'q', so case does not matter.
    button->AddFireKey('q');
    EXPECT_TRUE(Key(kMsgKeyDown, 'Q'));
    EXPECT_EQ(button->GetStateFlags() & Button::StatePressed, Button::StatePressed);
    EXPECT_TRUE(Key(kMsgKeyUp, 'Q'));
    EXPECT_EQ(g_NativeClicks, 1);
    // After the key-up, a character for a key that is not a fire key is not consumed.
    EXPECT_FALSE(Key(kMsgChar, 'x'));
}

TEST_F(ButtonFixture, FireKeyListsFromData)
{
    auto node = std::make_shared<PropertyNode>("button", "Button");
    // Spaces are trimmed and empty items dropped, leaving a, #d and b; #d is read as hex, 13,
    // Enter's character.
    node->AddValue(PropertyValue::FromString("firekey", " a, #d,,b ", true));
    node->AddValue(PropertyValue::FromString("enabled", "false", true));
    button->SetupFromProperties(node);
    ASSERT_EQ(button->GetFireKeys().size(), 3u);
    EXPECT_EQ(button->GetFireKeys()[1].character, 13);
    EXPECT_FALSE(button->IsEnabled());
}

TEST_F(ButtonFixture, HandCursorOnTheWindowWhileHoveredOrHeld)
{
    // A real SDL window is made the main window so that the button's cursor requests reach
    // ComputeCursorId.
    auto window = GameWindowSDL::CreateGameWindow("button test", 64, 48, std::make_shared<MessageSender>());
    ASSERT_TRUE(window->GetSDLWindow());
    SetMainGameWindow(window);
    Mouse(kMsgMouseMove, 15, 15);
    EXPECT_EQ(window->ComputeCursorId(), kCursorButtonHand);
    Mouse(kMsgMouseMove, 50, 15);
    EXPECT_EQ(window->ComputeCursorId(), kCursorArrow);
    Mouse(kMsgLeftDown, 15, 15, kMouseLeft);
    Mouse(kMsgMouseMove, 50, 15, kMouseLeft);
    EXPECT_EQ(window->ComputeCursorId(), kCursorButtonHand); // held
    // Losing input drops the held button's request, back to the arrow.
    button->OnInputDeactivated();
    EXPECT_EQ(window->ComputeCursorId(), kCursorArrow);
    Mouse(kMsgMouseMove, 15, 15);
    // Disabling while hovered withdraws the hand; enabling again restores it.
    button->SetEnabled(false);
    EXPECT_EQ(window->ComputeCursorId(), kCursorArrow);
    button->SetEnabled(true);
    EXPECT_EQ(window->ComputeCursorId(), kCursorButtonHand);
    button = SmartPtr<Button>(); // a destroyed button withdraws its request
    EXPECT_EQ(window->ComputeCursorId(), kCursorArrow);
    // Cleared so that later tests do not see this window.
    SetMainGameWindow(nullptr);
}

namespace {

class Doomed : public GameNode {
public:
    // Sets the flag passed in when destroyed, so the test can tell when the node dies.
    explicit Doomed(bool& gone) : GameNode("doomed"), m_Gone(gone) {}
    ~Doomed() override { m_Gone = true; }

private:
    bool& m_Gone;
};

SmartPtr<GameNode>* g_Holder = nullptr;
bool* g_Gone = nullptr;
bool g_AliveDuringCall = false;

int DropTarget(BaseObject* target, BaseObject*)
{
    *g_Holder = SmartPtr<GameNode>(); // the last outside reference
    g_AliveDuringCall = target && !*g_Gone && static_cast<GameNode*>(target)->GetName() == "doomed";
    return 0;
}

} // namespace

TEST_F(ButtonFixture, TargetStaysAliveUntilTheCallbackReturns)
{
    bool gone = false;
    SmartPtr<GameNode> holder(new Doomed(gone));
    g_Holder = &holder;
    g_Gone = &gone;
    iGuiMethod slot(holder.Get(), &DropTarget);
    slot.InvokeNative(nullptr);
    EXPECT_TRUE(g_AliveDuringCall);
    // Once the call returns that reference is released: the node is destroyed and the slot's
    // target is null.
    EXPECT_TRUE(gone);
    EXPECT_EQ(slot.GetTarget(), nullptr);
}

class ButtonLuaFixture : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        // Registered so that CreateNodeByTypeFromLua can build "Button" from a table.
        factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
        g_NativeClicks = 0;
    }
    SmartPtr<Button> Make(const std::string& table)
    {
        LuaVar value = state->DoString("return " + table);
        SmartPtr<GameNode> node = factory->CreateNodeByTypeFromLua("Button", value);
        SmartPtr<Button> made(dynamic_cast<Button*>(node.Get()));
        // Kept in the fixture's nodes so the button lives for the whole test.
        nodes.push_back(node);
        made->GetLuaSelf().Push();
        // Pushes the button's Lua object and stores it as the global button for the test's
        // scripts.
        lua_setglobal(state->GetInterpreter(), "button");
        return made;
    }
    static void Click(Button& b)
    {
        // A press and release at (5, 5), a point inside the 20 x 10 buttons these tests click.
        auto data = std::make_shared<MouseMessageData>();
        data->x = 5;
        data->y = 5;
        b.Dispatch(Message(kMsgLeftDown, data));
        b.Dispatch(Message(kMsgLeftUp, data));
    }
};

TEST_F(ButtonLuaFixture, ScriptClickWinsOverTheNativeFunction)
{
    auto b = Make("{width = 20, height = 10, onClick = function(sender, target) clicked = sender end, "
                  "fireKey = {'x', '', '#d'}, clickSound = 'c', soundSection = 'ui'}");
    // A native function is set as well, to show that the script's onClick runs instead of it.
    b->m_NativeFunction = &CountClick;
    Click(*b);
    EXPECT_TRUE(Truth("return clicked == button"));
    EXPECT_EQ(g_NativeClicks, 0);
    // The empty string in the fireKey list is dropped, leaving x and #d.
    EXPECT_EQ(b->GetFireKeys().size(), 2u);
    // Without a script function the native one runs, with its target.
    state->DoString("button.onClick = nil");
    // The target set here is what the native callback receives, checked through g_LastTarget.
    b->SetTarget(b.Get());
    Click(*b);
    EXPECT_EQ(g_NativeClicks, 1);
    EXPECT_EQ(g_LastTarget, static_cast<BaseObject*>(b.Get()));

    // A string becomes the body of a method whose result is the callback.
    auto s = Make("{width = 20, height = 10, onClick = 'return function() count = (count or 0) + 1 end'}");
    Click(*s);
    Click(*s);
    EXPECT_EQ(Number("return count"), 2.0);

    LuaVar saved = state->DoString("return {}");
    b->SetEnabled(false);
    b->SaveToLua(saved);
    EXPECT_FALSE(saved.Get("enabled").ToBool());
    // enabled is saved as a Lua boolean, not as a number or string.
    EXPECT_TRUE(saved.Get("enabled").IsBoolean());
    EXPECT_EQ(saved.Get("clickSound").ToString(), "c");
    // The second saved fire key is #d, the empty entry not being kept.
    EXPECT_EQ(saved.Get("fireKey").GetAt(2).ToString(), "#d");
}

TEST_F(ButtonLuaFixture, MethodsAndTheirErrors)
{
    auto b = Make("{}");
    // Both enabled and isEnabled read the same flag.
    EXPECT_TRUE(Truth("return button:enabled() and button:isEnabled()"));
    state->DoString("button:setEnabled(false)");
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_FALSE(Truth("return button:isEnabled()"));
    // A non-boolean 1 is accepted and taken as true.
    state->DoString("button:setEnabled(1)");
    EXPECT_TRUE(b->IsEnabled());
    // Each wrong call must raise an error containing the given text: a missing value, a dot call
    // with a number or nothing as self, and a table that is not a C++ object.
    const std::pair<const char*, const char*> cases[] = {
        {"button:setEnabled()", "value expected"},
        {"button.enabled(3)", "table expected, got number"},
        {"button.isEnabled()", "table expected, got no value"},
        {"button.setEnabled({}, true)", "not a C++ object"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Error(c.first).find(c.second), std::string::npos) << c.first << ": " << Error(c.first);
}
