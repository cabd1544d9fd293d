// Input from the real SDL event queue through the window and the sender to
// the handler's listeners.
#include "engine/core/app/InputHandler.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/scene/GameNode.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ov2;

namespace {

// Records each callback in the shared log as "name.event@x"; OnLeftDown returns consumeClicks, and
// the tests treat a true return as stopping the click for every listener asked later.
class Listener : public iInputListener {
public:
    Listener(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}

    bool OnLeftDown(const MouseMessageData* mouse) override
    {
        m_Log.push_back(m_Name + ".down@" + std::to_string(static_cast<int>(mouse->x)));
        // The hook runs after the entry is logged, so tests can delete listeners or nodes while
        // the handler is still handing out input.
        if (onLeftDown)
            onLeftDown();
        return consumeClicks;
    }
    bool OnMouseMove(const MouseMessageData* mouse) override
    {
        // The button state is appended after the x coordinate, e.g. "move@40,0" for an x of 40
        // with no buttons held.
        m_Log.push_back(m_Name + ".move@" + std::to_string(static_cast<int>(mouse->x)) + "," +
                        std::to_string(mouse->buttons));
        return false;
    }
    bool OnKeyDown(const KeyboardMessageData* key) override
    {
        m_Log.push_back(m_Name + ".key" + std::to_string(key->key));
        return false;
    }
    bool OnChar(const KeyboardMessageData* key) override
    {
        m_Log.push_back(m_Name + ".char" + std::to_string(key->character));
        return false;
    }
    void OnInputDeactivated() override { m_Log.push_back(m_Name + ".deactivated"); }

    bool consumeClicks = false;
    std::function<void()> onLeftDown;

private:
    std::string m_Name;
    // Only a reference is held, so the log must outlive every listener that writes to it.
    std::vector<std::string>& m_Log;
};

// A scene node that takes input.
class ListenerNode : public GameNode, public Listener {
public:
    // Both bases get the same name; the destructor's ".gone" entry shows when the tree frees the
    // node.
    ListenerNode(const std::string& name, std::vector<std::string>& log)
        : GameNode(name), Listener(name, log), m_GoneLog(log)
    {
    }
    ~ListenerNode() override { m_GoneLog.push_back(GetName() + ".gone"); }
    // Marks the node as an input listener for the handler; PlainNode keeps the default.
    bool IsInputListener() const override { return true; }

private:
    // A separate reference, since Listener's own log reference is private.
    std::vector<std::string>& m_GoneLog;
};

struct InputHandlerFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the log, declared first, is destroyed after root,
    // whose node destructors still write to it.
    std::vector<std::string> log; // outlives the nodes, which log when they go
    std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
    std::shared_ptr<GameWindowSDL> window;
    std::shared_ptr<InputHandler> handler;
    SmartPtr<GameNode> root = new GameNode("root");

    void SetUp() override
    {
        // The window forwards its SDL events through the shared sender.
        window = GameWindowSDL::CreateGameWindow("Input", 320, 200, sender);
        ASSERT_NE(window->GetSDLWindow(), nullptr) << SDL_GetError();
        // Drains the events caused by creating the window before the handler is attached, so they
        // never reach it.
        Pump();
        handler = std::make_shared<InputHandler>(window, root);
        sender->AddListener(handler);
    }

    void Pump()
    {
        // ProcessPendingEvent handles one event per call and returns false once the queue is
        // empty.
        while (window->ProcessPendingEvent()) {
        }
    }
    // ASSERT inside a void helper returns only from the helper; the test keeps running after a
    // failed push.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void PushClick(int x)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        // The window ID routes the synthetic event to this window.
        e.button.windowID = SDL_GetWindowID(window->GetSDLWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = 5;
        Push(e);
    }
    void PushMotion(int x)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window->GetSDLWindow());
        e.motion.x = x;
        e.motion.y = 5;
        Push(e);
    }
    void PushFocus(bool gained)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window->GetSDLWindow());
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(e);
    }
};

} // namespace

TEST_F(InputHandlerFixture, ClicksOfOneFrameAreHandedOutInOrderFrontMostFirst)
{
    Listener back("back", log);
    Listener front("front", log);
    handler->AddGlobalListener(&back);
    handler->AddGlobalListener(&front);
    for (int x : {1, 2, 3, 4, 5})
        PushClick(x);
    Pump();
    EXPECT_TRUE(log.empty()); // queued until the frame
    handler->Update(16);
    // Clicks are handed out one at a time, each to every listener, in the order they were pushed.
    EXPECT_EQ(log, (std::vector<std::string>{"back.down@1", "front.down@1", "back.down@2", "front.down@2", "back.down@3",
                                             "front.down@3", "back.down@4", "front.down@4", "back.down@5",
                                             "front.down@5"}));
    // Each listener goes to the front of the global list, and that list is
    // asked from its end: the first one added is asked first.
    log.clear();
    // back is asked first, so consuming the click keeps it from front altogether.
    back.consumeClicks = true;
    PushClick(9);
    Pump();
    handler->Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"back.down@9"}));
}

TEST_F(InputHandlerFixture, AddingAgainMovesTheListenerAndDestroyedOnesLeave)
{
    Listener a("a", log);
    {
        Listener gone("gone", log);
        handler->AddGlobalListener(&gone);
        handler->AddGlobalListener(&a);
        // Adding gone again moves it instead of adding a duplicate; leaving the scope destroys it,
        // and it drops out of the list.
        handler->AddGlobalListener(&gone);
    }
    PushClick(1);
    Pump();
    handler->Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"a.down@1"}));
}

TEST_F(InputHandlerFixture, ListenerDestroyedWhileInputIsHandedOutIsSkipped)
{
    Listener first("first", log);
    // The second listener lives on the heap so it can be deleted from inside the first listener's
    // callback.
    Listener* second = new Listener("second", log);
    handler->AddGlobalListener(&first); // asked first
    handler->AddGlobalListener(second);
    first.onLeftDown = [&] {
        delete second; // a no-op on the second click
        second = nullptr;
    };
    PushClick(1);
    PushClick(2);
    Pump();
    handler->Update(16);
    // The second listener is deleted during the first click and is not asked for either click.
    EXPECT_EQ(log, (std::vector<std::string>{"first.down@1", "first.down@2"}));
}

TEST_F(InputHandlerFixture, InactiveWindowQueuesNoMovesAndDeactivationQueuesOne)
{
    Listener l("l", log);
    handler->AddGlobalListener(&l);
    PushMotion(40);
    PushFocus(false);
    PushMotion(50); // window inactive: dropped
    Pump();
    handler->Update(16);
    // Both entries carry x 40: the first motion, then the move queued on losing focus; the motion
    // to 50 is dropped.
    EXPECT_EQ(log, (std::vector<std::string>{"l.move@40,0", "l.move@40,0"}));
    log.clear();
    PushFocus(true);
    PushMotion(60);
    Pump();
    handler->Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"l.move@60,0"}));
}

TEST_F(InputHandlerFixture, KeysAndTypedCharactersArriveInOrder)
{
    Listener l("l", log);
    handler->AddGlobalListener(&l);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window->GetSDLWindow());
    key.key.keysym.sym = SDLK_BACKSPACE;
    Push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = key.key.windowID;
    SDL_strlcpy(text.text.text, "\xC3\xA9", sizeof(text.text.text));
    Push(text);
    Pump();
    handler->Update(16);
    // The key-down yields a key entry and a char entry, then the two-byte text yields one more
    // char entry, in push order.
    EXPECT_EQ(log, (std::vector<std::string>{"l.key1", "l.char8", "l.char233"}));
}

TEST(InputListener, SetInputActiveNotifiesOnceWhenTurnedOff)
{
    std::vector<std::string> log;
    Listener l("l", log);
    // The second call finds input already off and logs nothing, so a single "deactivated" entry
    // appears.
    l.setInputActive(false);
    l.setInputActive(false);
    EXPECT_EQ(log, (std::vector<std::string>{"l.deactivated"}));
    EXPECT_FALSE(l.IsSelfInputActive());
    EXPECT_FALSE(l.IsChildrenInputActive());
    l.setInputActive(true);
    EXPECT_TRUE(l.IsChildrenInputActive());
    l.SetModal(true);
    // ResetFlags clears the modal flag and does not notify, so the log still holds only the first
    // entry.
    l.ResetFlags();
    EXPECT_FALSE(l.IsModal());
    EXPECT_EQ(log.size(), 1u);
}

TEST(InputListener, PayloadOfAnotherKindArrivesAsNull)
{
    struct Probe : iInputListener {
        bool OnLeftDown(const MouseMessageData* mouse) override
        {
            sawNull = mouse == nullptr;
            return true;
        }
        bool sawNull = false;
    } probe;
    // A payload of the wrong kind reaches the handler as null, and Dispatch returns the handler's
    // result.
    EXPECT_TRUE(probe.Dispatch(Message(kMsgLeftDown, std::make_shared<ScrollMessageData>(1.0f))));
    EXPECT_TRUE(probe.sawNull);
    // A message kind with no handler in this listener makes Dispatch return false.
    EXPECT_FALSE(probe.Dispatch(Message(kMsgFullscreenChanged)));
}

namespace {

struct TreeFixture : InputHandlerFixture {
    // Adds a node under parent and returns it (the parent holds it).
    template <class T = ListenerNode>
    T* Add(GameNode* parent, const std::string& name)
    {
        // Every node type is built with the log, which is why PlainNode takes a vector it does not
        // use.
        auto* node = new T(name, log);
        // The parent takes ownership; the node is freed with the tree, not by the test.
        GameNode::AddChild(node, parent);
        return node;
    }
};

class PlainNode : public GameNode {
public:
    PlainNode(const std::string& name, std::vector<std::string>&) : GameNode(name) {}
};

} // namespace

TEST_F(TreeFixture, FrontMostListenerFirstAndConsumingStopsTheClick)
{
    // root: a (b), c -- c is drawn last, b is drawn after a.
    ListenerNode* a = Add(root.Get(), "a");
    Add(a, "b");
    ListenerNode* c = Add(root.Get(), "c");
    Listener global("global", log);
    handler->AddGlobalListener(&global);
    PushClick(1);
    Pump();
    handler->Update(16);
    // Global listeners come before the tree, and the tree is walked front-most first: c, then b
    // above its parent a, then a.
    EXPECT_EQ(log, (std::vector<std::string>{"global.down@1", "c.down@1", "b.down@1", "a.down@1"}));

    log.clear();
    c->consumeClicks = true;
    PushClick(2);
    Pump();
    handler->Update(16);
    // c consumes the click, so b and a are not asked; the global listener was already asked before
    // the tree.
    EXPECT_EQ(log, (std::vector<std::string>{"global.down@2", "c.down@2"}));
}

TEST_F(TreeFixture, ModalListenerCutsOffEverythingBehindIt)
{
    Add(root.Get(), "back");
    ListenerNode* dialog = Add(root.Get(), "dialog");
    Add(dialog, "button");
    dialog->SetModal(true);
    PushClick(1);
    Pump();
    handler->Update(16);
    // Everything behind the modal dialog is deactivated during Update before the click is handed
    // out; the dialog's child is asked before the dialog itself.
    EXPECT_EQ(log, (std::vector<std::string>{"back.deactivated", "button.down@1", "dialog.down@1"}));
}

TEST_F(TreeFixture, HiddenSubtreesAndClosedChildrenGetNoInput)
{
    ListenerNode* hidden = Add(root.Get(), "hidden");
    Add(hidden, "under");
    hidden->SetVisible(false);
    PlainNode* group = Add<PlainNode>(root.Get(), "group");
    ListenerNode* panel = Add(group, "panel");
    Add(panel, "inner");
    // Input is cut off below panel, so panel still gets the click while inner is deactivated; the
    // plain group in between passes input through.
    panel->SetChildrenInputActive(false);
    PushClick(1);
    Pump();
    handler->Update(16);
    handler->Update(16); // every frame while it stays hidden
    EXPECT_EQ(log, (std::vector<std::string>{"hidden.deactivated", "under.deactivated", "inner.deactivated",
                                             "panel.down@1", "hidden.deactivated", "under.deactivated",
                                             "inner.deactivated"}));
}

TEST_F(TreeFixture, ReactivatingTheWindowResetsTheTreeBelowTheRoot)
{
    ListenerNode* a = Add(root.Get(), "a");
    Add<PlainNode>(a, "plain");
    // The plain node is a's first child, so deep sits two levels below a, with a plain node
    // between them.
    Add(a->GetFirstChild(), "deep");
    PushFocus(false);
    PushFocus(true);
    Pump();
    // Both listener nodes under root, including the one under the plain node, are deactivated by
    // the focus changes alone, with no Update.
    EXPECT_EQ(log, (std::vector<std::string>{"a.deactivated", "deep.deactivated"}));
}

TEST_F(TreeFixture, NodesReleasedByAHandlerStayAliveUntilTheStepEnds)
{
    Add(root.Get(), "a");
    ListenerNode* b = Add(root.Get(), "b"); // asked first
    // b is asked first and removes every node from root, yet a is still asked for the same click,
    // and both nodes are freed only after that.
    b->onLeftDown = [&] { GameNode::RemoveAllChildren(root.Get()); };
    PushClick(1);
    Pump();
    handler->Update(16);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "b.down@1");
    EXPECT_EQ(log[1], "a.down@1");
    // The first character, the node's name, is skipped, so the check holds whichever node is freed
    // first.
    EXPECT_EQ(log[2].substr(1), ".gone");
    EXPECT_EQ(log[3].substr(1), ".gone");
}

// The handler passes subtrees without listeners by; a listener linked,
// moved, hidden or removed after frames that found none is still found.
TEST_F(TreeFixture, ListenersLinkedIntoSubtreesThatHeldNoneAreFound)
{
    PlainNode* group = Add<PlainNode>(root.Get(), "group");
    PlainNode* inner = Add<PlainNode>(group, "inner");
    PlainNode* other = Add<PlainNode>(root.Get(), "other");
    // Two frames pass while the tree holds no listener at all.
    handler->Update(16);
    handler->Update(16);
    ListenerNode* late = Add(inner, "late");
    PushClick(1);
    Pump();
    handler->Update(16);
    // A listener linked after frames that found none still receives the click.
    EXPECT_EQ(log, (std::vector<std::string>{"late.down@1"}));

    log.clear();
    // Adding an already-linked node moves it: late is now under other and is not cut off when
    // inner is hidden.
    GameNode::AddChild(late, other);
    GameNode::AddChild(new ListenerNode("more", log), inner);
    inner->SetVisible(false);
    PushClick(2);
    Pump();
    handler->Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"more.deactivated", "late.down@2"}));

    log.clear();
    GameNode::RemoveAllChildren(inner);
    GameNode::RemoveAllChildren(other);
    PushClick(3);
    Pump();
    handler->Update(16);
    // Only the ".gone" entries appear: once both subtrees are emptied, no listener is left to
    // receive the third click.
    EXPECT_EQ(log, (std::vector<std::string>{"more.gone", "late.gone"}));
}
