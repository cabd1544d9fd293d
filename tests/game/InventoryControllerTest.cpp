// The controller and the slot button through SDL's event queue, the window
// and the input handler.
#include "engine/core/app/InputHandler.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/core/base/MessageSender.h"
#include "game/InventoryController.h"
#include "tests/game/InventoryFixture.h"

#include <SDL.h>

using namespace Ov2;

namespace test {
namespace {

// Drives the inventory controller end to end: SDL mouse events pushed into the queue reach the
// window, the input handler and the slot buttons, while Hand plays the cursor manager and the
// level so state switches move objects between the hand and the inventory.
class InventoryControllerTest : public InventoryListsFixture
{
protected:
    // Stands in for the cursor manager (the hand) and the level (the
    // inventory rule and the hand-over of events).
    class Hand : public iEventListener
    {
    public:
        explicit Hand(InventoryControllerTest& test) : test(test) {}
        void OnEvent(Event& event) override
        {
            // Only state-switch events that name an object act on the level; every other event is
            // just forwarded below.
            TarnwoodObject* object =
                event.GetType() == EVENT_OBJECT_STATESWITCHED && Event::HasParameter(event, "object")
                    ? test.currentLevel->GetObject(Event::GetParameter(event, "object"))
                    : nullptr;
            if (object) {
                // Entering SELECTED makes the object the held one; leaving SELECTED drops it only
                // if it was the held one, and either change ends any drag pickup.
                if (object->GetState() == SELECTED && test.held.Get() != object) {
                    test.held = SmartPtr<TarnwoodObject>(object);
                    test.dragged = false;
                } else if (object->GetState() != SELECTED && test.held.Get() == object) {
                    test.held = SmartPtr<TarnwoodObject>();
                    test.dragged = false;
                }
                // FOUND puts the object back into the inventory; any other state takes it out, as
                // SELECTED does when it is picked up.
                if (object->GetState() == FOUND)
                    test.inventory->AddObject(object, false);
                else
                    test.inventory->RemoveObject(object);
            }
            // The shopping list sees each event before the controller does.
            test.list->OnEvent(event);
            test.controller->OnEvent(event);
        }
        InventoryControllerTest& test;
    };

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InventoryListsFixture::SetUp());
        // With this speed the panel finishes sliding from y 500 to 450 within the three frames
        // FindAndOpen waits.
        constants["INVENTORY_OPENCLOSE_SPEED"] = "10";
        controller = SmartPtr<InventoryController>(new InventoryController(inventory));
        GameNode::AddChild(controller.Get(), nodeInventory);
        hand = std::make_shared<Hand>(*this);
        // All cursor-manager events go to Hand, which keeps held and dragged, the fields the
        // service hooks below read and write.
        events->SetReceiver(EventManager::kCursorManager, hand);
        GameServices& services = GameServices::Get();
        services.getHeldObject = [this] { return held.Get(); };
        services.isDragPickup = [this] { return dragged; };
        services.setDragPickup = [this](bool value) { dragged = value; };
        Post(EVENT_VIEW_UPDATE); // the panels go up in front of the controller

        window = GameWindowSDL::CreateGameWindow("Inventory", 800, 600, sender);
        ASSERT_NE(window->GetSDLWindow(), nullptr) << SDL_GetError();
        // Drains the events the window creation queued, so the input handler made next does not
        // receive them.
        Pump();
        handler = std::make_shared<InputHandler>(window, gameScene);
        sender->AddListener(handler);
    }

    void TearDown() override
    {
        // The input handler and window go first, and the held reference is dropped before the base
        // fixture tears the level down.
        handler.reset();
        window.reset();
        held = SmartPtr<TarnwoodObject>();
        controller = SmartPtr<InventoryController>();
        InventoryListsFixture::TearDown();
    }

    void Pump()
    {
        // Runs until the window reports no pending SDL event.
        while (window->ProcessPendingEvent()) {
        }
    }

    void Push(Uint32 type, PointF at)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(window->GetSDLWindow());
            e.motion.x = static_cast<int>(at.x);
            e.motion.y = static_cast<int>(at.y);
            // The left button is reported held during every motion, so each move after a press
            // counts as a drag.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = SDL_GetWindowID(window->GetSDLWindow());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<int>(at.x);
            e.button.y = static_cast<int>(at.y);
        }
        // On failure this returns only from Push; the calling test goes on.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    // The queued input handed out, then one frame of the tree and the
    // animations.
    void Deliver()
    {
        Pump();
        handler->Update(0);
        Step(100);
        // Purging the scene after the frame keeps SpriteAt from finding slot sprites the frame
        // replaced.
        GameNode::PurgeObsolete(gameScene.Get());
    }

    void Click(PointF at)
    {
        Push(SDL_MOUSEMOTION, at);
        Push(SDL_MOUSEBUTTONDOWN, at);
        Push(SDL_MOUSEBUTTONUP, at);
        Deliver();
    }

    // The middle of the object's slot sprite in the window.
    PointF SpriteAt(const char* id)
    {
        Sprite* sprite = inventory->view->GetSlotObjectSprite(*Object(id));
        EXPECT_NE(sprite, nullptr) << id;
        // The slot sprites are 40 x 40, so +20 on each axis is their centre; a missing sprite
        // yields the origin after the failed expectation.
        return sprite ? PointF(sprite->GetGlobalX() + 20.0f, sprite->GetGlobalY() + 20.0f) : PointF();
    }

    // Each object found, in order, the slots shown and the panel open.
    void FindAndOpen(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            Object(id)->SwitchState(FOUND);
        Post(EVENT_VIEW_UPDATE);
        Post(EVENT_INVENTORY_OPEN);
        // The panel's host sits at y 500 and the panel is 50 high, so open means raised to y 450.
        Frames(3);
        ASSERT_TRUE(inventory->opened);
        ASSERT_FLOAT_EQ(inventory->view->GetRoot()->GetY(), 450.0f);
    }

    std::string Order()
    {
        std::string text;
        // Ids in list order joined by single spaces; an empty inventory gives "".
        for (const auto& item : inventory->objects.Items())
            text += (text.empty() ? "" : " ") + item.first;
        return text;
    }

    SmartPtr<InventoryController> controller;
    std::shared_ptr<Hand> hand;
    SmartPtr<TarnwoodObject> held;
    bool dragged = false;
    std::shared_ptr<MessageSender> sender = std::make_shared<MessageSender>();
    std::shared_ptr<GameWindowSDL> window;
    std::shared_ptr<InputHandler> handler;
};

TEST_F(InventoryControllerTest, ClicksTakeSwapAndReturnObjects)
{
    ASSERT_NO_FATAL_FAILURE(FindAndOpen({"A", "B", "C"}));
    EXPECT_EQ(Order(), "A B C");

    Click(SpriteAt("A"));
    EXPECT_EQ(held.Get(), Object("A"));
    // Taking an object removes it from the list; the refresh that follows repositions the slots
    // before the next SpriteAt.
    EXPECT_EQ(Order(), "B C");
    Post(EVENT_VIEW_UPDATE);

    // Clicking C while holding A: A takes C's place, C goes into the hand.
    Click(SpriteAt("C"));
    EXPECT_EQ(held.Get(), Object("C"));
    EXPECT_EQ(Object("A")->GetState(), FOUND);
    EXPECT_EQ(Order(), "B A");
    Post(EVENT_VIEW_UPDATE);

    // A press on the panel away from the slots takes C back, at the end.
    Click(PointF(490.0f, 495.0f));
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_EQ(Object("C")->GetState(), FOUND);
    EXPECT_EQ(Order(), "B A C");

    // Closed, the slots take nothing.
    Post(EVENT_VIEW_UPDATE);
    // Taken while the panel is open, since closing moves the slots away.
    const PointF atB = SpriteAt("B");
    Post(EVENT_INVENTORY_TOGGLE);
    EXPECT_FALSE(inventory->opened);
    Click(atB);
    EXPECT_EQ(held.Get(), nullptr);
}

TEST_F(InventoryControllerTest, ADragOfMoreThanFivePixelsTakesTheObject)
{
    ASSERT_NO_FATAL_FAILURE(FindAndOpen({"A", "B"}));
    Post(EVENT_VIEW_UPDATE);
    const PointF press = SpriteAt("A");
    Push(SDL_MOUSEMOTION, press);
    Push(SDL_MOUSEBUTTONDOWN, press);
    // A 3, 4 move is exactly 5 pixels, which must not start a drag; the next move (4, 4), about
    // 5.66, must.
    Push(SDL_MOUSEMOTION, PointF(press.x + 3.0f, press.y + 4.0f)); // 5 exactly
    Deliver();
    EXPECT_EQ(held.Get(), nullptr);
    Push(SDL_MOUSEMOTION, PointF(press.x + 4.0f, press.y + 4.0f));
    Deliver();
    EXPECT_EQ(held.Get(), Object("A"));
    EXPECT_TRUE(dragged);
    EXPECT_EQ(Order(), "B");

    // Released over the open panel: back to the list, at the end.
    Push(SDL_MOUSEMOTION, PointF(490.0f, 495.0f));
    Push(SDL_MOUSEBUTTONUP, PointF(490.0f, 495.0f));
    Deliver();
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_EQ(Order(), "B A");

    // Released outside the panel, it stays in the hand.
    Post(EVENT_VIEW_UPDATE);
    const PointF again = SpriteAt("B");
    Push(SDL_MOUSEMOTION, again);
    Push(SDL_MOUSEBUTTONDOWN, again);
    // 100 pixels above the slot is outside the panel, so releasing there keeps the object held.
    Push(SDL_MOUSEMOTION, PointF(again.x, again.y - 100.0f));
    Push(SDL_MOUSEBUTTONUP, PointF(again.x, again.y - 100.0f));
    Deliver();
    EXPECT_EQ(held.Get(), Object("B"));

    // The threshold in fractions of a pixel, straight to the button.
    Object("B")->SwitchState(FOUND);
    Post(EVENT_VIEW_UPDATE);
    auto* button = dynamic_cast<InventoryButton*>(inventory->view->GetSlotObjectSprite(*Object("A")));
    ASSERT_NE(button, nullptr);
    const PointF start = SpriteAt("A");
    for (float distance : {5.0f, 5.01f}) {
        MouseMessageData down;
        down.x = start.x;
        down.y = start.y;
        button->OnLeftDown(&down);
        MouseMessageData move = down;
        move.x += distance;
        button->OnMouseMove(&move);
        // Strictly more than 5 pixels takes the object: 5.0 leaves A FOUND, 5.01 selects it.
        EXPECT_EQ(Object("A")->GetState(), distance > 5.0f ? SELECTED : FOUND) << distance;
        // Each press is closed before the next distance is tried.
        button->OnLeftUp(&move);
    }
}

TEST_F(InventoryControllerTest, TheToggleIsIgnoredWhileTheFireflyFlies)
{
    int firefly = 4;
    GameServices::Get().getFireflyState = [&firefly] { return firefly; };
    // Centre of the 50 x 50 toggle button at (700, 550).
    const PointF atToggle(725.0f, 575.0f);
    // Discards earlier events so only the click's events are compared.
    recorder->Take();
    Click(atToggle);
    // With the firefly state at 4 the click posts nothing at all.
    EXPECT_EQ(recorder->Take(), std::vector<std::string>{});
    EXPECT_FALSE(inventory->opened);

    // State 1 lets the toggle through, which then alternates open and close.
    firefly = 1;
    Click(atToggle);
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"EVENT_INVENTORY_TOGGLE", "EVENT_INVENTORY_OPEN"}));
    EXPECT_TRUE(inventory->opened);
    Click(atToggle);
    EXPECT_EQ(recorder->Take(), (std::vector<std::string>{"EVENT_INVENTORY_TOGGLE", "EVENT_INVENTORY_CLOSE"}));
    EXPECT_FALSE(inventory->opened);
}

TEST_F(InventoryControllerTest, CloseUpsOpenThePanelOnceSomethingWasFound)
{
    constants["INVENTORY_ANIMPOI_OPEN_DELAY"] = "200";
    constants["INVENTORY_ANIMPOI_CLOSE_DELAY"] = "100";
    AddImage("layout_room", "BACKGROUND", 800, 600);
    AddLayoutData("Room", {{"BACKGROUND", 0, 0, 800, 600}});
    AddImage("layout_closeup", "BACKGROUND_CLOSEUP", 400, 300);
    AddLayoutData("Closeup", {{"BACKGROUND_CLOSEUP", 200, 150, 400, 300}});
    Layout* room = MakeLayout("Room");
    room->show();
    Layout* closeup = MakeLayout("Closeup");
    GameNode* panel = inventory->view->GetRoot();
    auto enter = [&](Layout* layout) {
        closeup->SetVisible(layout == closeup);
        Post(EVENT_LAYOUT_STATESWITCHED);
    };

    enter(closeup);
    EXPECT_FALSE(inventory->opened);
    // A close-up with nothing ever found neither opens the panel nor arms later close-ups.
    EXPECT_FALSE(controller->IsCloseUpOpenArmed());
    enter(room);

    Object("A")->SwitchState(FOUND);
    enter(closeup);
    EXPECT_TRUE(inventory->opened);
    Frames(2);
    // The panel is marked open at once, but the open delay holds it at y 500 for the first frames.
    EXPECT_FLOAT_EQ(panel->GetY(), 500.0f); // the delay
    Frames(3);
    EXPECT_FLOAT_EQ(panel->GetY(), 450.0f);

    enter(room);
    EXPECT_FALSE(inventory->opened);
    Frames(4);
    EXPECT_FLOAT_EQ(panel->GetY(), 500.0f);

    // Armed once, a close-up opens the panel with nothing found.
    Object("A")->SwitchState(USED);
    // A is USED, so nothing is in the inventory, yet the earlier arming still opens the panel.
    enter(closeup);
    EXPECT_TRUE(inventory->opened);

    // Back in a room with an object in the hand, the panel stays open.
    Object("B")->SwitchState(SELECTED);
    ASSERT_EQ(held.Get(), Object("B"));
    enter(room);
    EXPECT_TRUE(inventory->opened);
}

TEST_F(InventoryControllerTest, ThrownEventsWithoutParametersChangeNothing)
{
    for (int type : {EVENT_OBJECT_STATESWITCHED, EVENT_INVENTORYVIEW_OBJECT_ADDED,
                     EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, EVENT_SPARKLE})
        Post(type);
    // An id the level does not know must be ignored as well.
    events->Post(std::make_shared<Event>(EVENT_INVENTORYVIEW_OBJECT_ADDED, Event::Parameters{{"object", "NOPE"}}),
                 "test", "", 0);
    EXPECT_EQ(Order(), "");
    // A click on a group parent with parts still missing asks for a message.
    state->DoString("G.groupChildren = {G1, G2}");
    Object("G")->SwitchState(ACTIVE);
    inventory->opened = true;
    recorder->Take();
    InventoryController::OnClickObject(Object("G"), nullptr);
    EXPECT_EQ(recorder->Take(), std::vector<std::string>{"EVENT_MESSAGE_NEW"});
    // A null object must return without effect; the test fails on a crash only.
    InventoryController::OnClickObject(nullptr, nullptr);
}

} // namespace
} // namespace test
