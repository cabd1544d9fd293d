/*
 * Checks Dialog's mouse dragging and which presses it consumes, command routing from buttons to a
 * Lua handleCommand and to OnCommand, sizing and auto-centring, background and cover drawing on
 * screen, and setup and save through Lua. DialogFixture registers the Dialog, Button and
 * DialogPainter factories before each test and resets GuiServices afterwards, so the game-area
 * size or renderer set by one test does not leak into the next. Mouse sends a message straight to
 * a listener and returns whether it was consumed. Click presses and releases at one point inside a
 * button.
 */
#include "engine/gui/Button.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/DialogPainter.h"
#include "engine/gui/GuiServices.h"
#include "engine/render/Graphics.h"
#include "engine/render/TaskRender.h"
#include "engine/scene/Image.h"
#include "engine/script/Property.h"
#include "render/GLTestRenderer.h"
#include "scene/SceneLuaFixture.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <lua.h>

#include <cmath>

using namespace Ov2;

namespace {

class RecordingDialog : public Dialog {
public:
    // Each command is kept as "command@sender" so the test can see which button sent it.
    void OnCommand(const std::string& command, GameNode* sender) override
    {
        commands.push_back(command + (sender ? "@" + sender->GetName() : ""));
    }
    std::vector<std::string> commands;
};

// Counts calls to the native callback; SetUp resets it before each test.
int g_OwnClicks = 0;
int OwnClick(BaseObject*, BaseObject*)
{
    ++g_OwnClicks;
    return 0;
}

class DialogFixture : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        // The Dialog factory gets an empty scene-manager pointer, which is why Close later has
        // nothing to act on.
        factory->RegisterFactory("Dialog", std::make_shared<Dialog::_Factory>(std::weak_ptr<SceneManager>()));
        factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
        // The painter is registered as a shared factory so a painter node nested in a dialog node
        // can be built.
        factory->RegisterSharedFactory("DialogPainter", std::make_shared<DialogPainter::_Factory>());
        g_OwnClicks = 0;
    }
    void TearDown() override
    {
        GuiServices::Get() = GuiServices();
        SceneLuaFixture::TearDown();
    }

    static bool Mouse(iInputListener& listener, int id, float x, float y)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        return listener.Dispatch(Message(id, data));
    }
    static SmartPtr<Button> AddButton(Dialog& dialog, const std::string& name, const std::string& command)
    {
        SmartPtr<Button> button(new Button());
        button->SetName(name);
        button->SetCommand(command);
        // A 10 by 10 size makes the +2, +2 click point fall inside the button.
        button->SetSize(10, 10);
        dialog.AddComponent(button.Get(), true);
        return button;
    }
    static void Click(Button& button)
    {
        Mouse(button, kMsgLeftDown, button.GetGlobalX() + 2, button.GetGlobalY() + 2);
        Mouse(button, kMsgLeftUp, button.GetGlobalX() + 2, button.GetGlobalY() + 2);
    }
};

} // namespace

// Dragging starts only when the squared distance from the press passes 18, and the dialog then
// moves by the whole offset: at (13, 13) the distance squared is 9 + 9 = 18, so nothing moves.
TEST_F(DialogFixture, DragStartsBeyondTheThreshold)
{
    SmartPtr<Dialog> dialog(new Dialog());
    dialog->SetSize(100, 80);
    dialog->SetMovable(true);
    dialog->Show();
    EXPECT_TRUE(dialog->IsChildrenInputActive());
    EXPECT_TRUE(Mouse(*dialog, kMsgLeftDown, 10, 10));
    EXPECT_FALSE(Mouse(*dialog, kMsgMouseMove, 13, 13)); // distance squared 18: no drag
    EXPECT_EQ(dialog->GetDragState(), Dialog::DragPressed);
    EXPECT_FLOAT_EQ(dialog->GetX(), 0.0f);
    Mouse(*dialog, kMsgMouseMove, 13, 10 + std::sqrt(9.01f)); // 18.01: drags, by the whole way
    EXPECT_EQ(dialog->GetDragState(), Dialog::Dragging);
    // While dragging, children get no input, so buttons under the cursor cannot react to the
    // motion.
    EXPECT_FALSE(dialog->IsChildrenInputActive());
    EXPECT_FLOAT_EQ(dialog->GetX(), 3.0f);
    Mouse(*dialog, kMsgMouseMove, 20, 20);
    EXPECT_FLOAT_EQ(dialog->GetX(), 10.0f);
    EXPECT_FLOAT_EQ(dialog->GetY(), 10.0f);
    EXPECT_TRUE(Mouse(*dialog, kMsgLeftUp, 200, 200)); // the end of a drag is always consumed
    // Child input comes back once the drag ends.
    EXPECT_TRUE(dialog->IsChildrenInputActive());

    // A click that never moved: the release is consumed only inside.
    Mouse(*dialog, kMsgLeftDown, 15, 15);
    EXPECT_TRUE(Mouse(*dialog, kMsgLeftUp, 15, 15));
    Mouse(*dialog, kMsgLeftDown, 15, 15);
    EXPECT_FALSE(Mouse(*dialog, kMsgLeftUp, 300, 15));
    // Presses inside are consumed, movable or not; outside they pass.
    dialog->SetMovable(false);
    EXPECT_TRUE(Mouse(*dialog, kMsgLeftDown, 15, 15));
    EXPECT_EQ(dialog->GetDragState(), Dialog::DragIdle);
    // The dialog spans x 0 to 100, so a press at 300 falls outside it.
    EXPECT_FALSE(Mouse(*dialog, kMsgLeftDown, 300, 15));
}

// The Lua handler receives the sender as the button's Lua object, so comparing it with okButton
// identifies the sender; OnCommand receives the sender's name.
TEST_F(DialogFixture, CommandsReachTheScriptThenOnCommand)
{
    SmartPtr<RecordingDialog> dialog(new RecordingDialog());
    dialog->GetLuaSelf().Push();
    lua_setglobal(state->GetInterpreter(), "dialog");
    state->DoString("calls = {} function dialog:handleCommand(command, sender) "
                    "calls[#calls + 1] = command .. (sender and ('@' .. tostring(sender == okButton)) or '') end");
    SmartPtr<Button> ok = AddButton(*dialog, "BUTTON_OK", "accept");
    ok->GetLuaSelf().Push();
    lua_setglobal(state->GetInterpreter(), "okButton");
    // A button with an empty command sends its own name as the command, as BUTTON_NAMED shows.
    SmartPtr<Button> named = AddButton(*dialog, "BUTTON_NAMED", "");
    // A button with its own native callback keeps it.
    SmartPtr<Button> own(new Button(0, 0, nullptr, &OwnClick));
    own->SetSize(10, 10);
    dialog->AddComponent(own.Get(), true);
    EXPECT_EQ(own->m_NativeFunction, &OwnClick);
    // Binding a button makes the dialog its target.
    EXPECT_EQ(ok->GetTarget(), static_cast<BaseObject*>(dialog.Get()));

    Click(*ok);
    Click(*named);
    Click(*own);
    EXPECT_EQ(Text("return table.concat(calls, ',')"), "accept@true,BUTTON_NAMED@false");
    EXPECT_EQ(dialog->commands, (std::vector<std::string>{"accept@BUTTON_OK", "BUTTON_NAMED@BUTTON_NAMED"}));
    // The button with its own callback reaches neither handler and only bumps the counter.
    EXPECT_EQ(g_OwnClicks, 1);

    // Bound slots deeper in a subtree are found in pre-order.
    SmartPtr<GameNode> group(new GameNode("group"));
    SmartPtr<Button> deep(new Button());
    deep->SetName("DEEP");
    GameNode::AddChild(deep.Get(), group.Get());
    // Adding a group binds buttons nested inside it to the dialog's CommandRouter.
    dialog->AddComponent(group.Get(), true);
    EXPECT_EQ(deep->m_NativeFunction, &Dialog::CommandRouter);
    // SetComponentHandler looks a component up by name, replaces its handler and target, and
    // returns it; an unknown name returns nullptr.
    EXPECT_EQ(dialog->SetComponentHandler("DEEP", nullptr, &OwnClick), deep.Get());
    EXPECT_EQ(deep->GetTarget(), nullptr);
    EXPECT_EQ(dialog->SetComponentHandler("NOBODY", nullptr, &OwnClick), nullptr);
    // Components go under the components node, not straight under the dialog.
    EXPECT_EQ(deep->GetParent()->GetParent(), dialog->GetComponentsNode());
}

TEST_F(DialogFixture, SizesFitThePainterAndCentreOnScreen)
{
    SmartPtr<Dialog> dialog(new Dialog());
    auto painter = std::make_shared<DialogPainter>();
    dialog->SetSize(30, 20);
    dialog->SetPainter(painter);
    EXPECT_FLOAT_EQ(dialog->GetWidth(), 30.0f); // a new painter alone never resizes
    // Setting the painter marks it dirty so that the next draw repaints the background.
    EXPECT_TRUE(painter->m_Dirty);
    dialog->SetWidth(55);
    EXPECT_FLOAT_EQ(dialog->GetRequestedWidth(), 55.0f);
    dialog->SetAutoCenter(true);
    GuiServices::Get().getGameAreaSize = [](int& w, int& h) {
        w = 641;
        h = 480;
        return true;
    };
    dialog->SetHeight(51);
    dialog->Show();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FLOAT_EQ(dialog->GetX(), 293.0f); // floor((641 - 55) / 2)
    // floor((480 - 51) / 2) = floor(214.5) = 214.
    EXPECT_FLOAT_EQ(dialog->GetY(), 214.0f);
    dialog->Hide();
    EXPECT_FALSE(dialog->IsShown());
    // Hiding also turns child input off.
    EXPECT_FALSE(dialog->IsChildrenInputActive());

    // From a property node: a painter node and the minimum size it fits.
    auto node = std::make_shared<PropertyNode>("DIALOG_TEST", "Dialog");
    node->AddValue(PropertyValue::FromString("width", "40", true));
    node->AddValue(PropertyValue::FromString("height", "25", true));
    node->AddValue(PropertyValue::FromString("minwidth", "70", true));
    node->AddValue(PropertyValue::FromString("movable", "true", true));
    auto painterNode = node->AddNode("painter", "DialogPainter");
    painterNode->AddValue(PropertyValue::FromString("centercolor", "0xFF0000", true));
    auto components = node->AddVector("components");
    auto button = components->AddNode("BUTTON_A", "Button");
    button->AddValue(PropertyValue::FromString("name", "BUTTON_A", true));
    SmartPtr<GameNode> made = factory->CreateNode(node);
    auto* fromData = dynamic_cast<Dialog*>(made.Get());
    ASSERT_TRUE(fromData);
    ASSERT_TRUE(fromData->GetPainter());
    // minwidth 70 raises the node's width of 40.
    EXPECT_FLOAT_EQ(fromData->GetWidth(), 70.0f);
    EXPECT_FLOAT_EQ(fromData->GetHeight(), 25.0f); // no minheight: the sprite's height stays
    EXPECT_FLOAT_EQ(fromData->GetRequestedHeight(), 25.0f);
    EXPECT_TRUE(fromData->IsMovable());
    ASSERT_TRUE(fromData->GetComponentsNode()->GetFirstChild());
    EXPECT_EQ(fromData->GetComponentsNode()->GetParent(), fromData);
    EXPECT_EQ(fromData->GetSetupNode(), node);
}

TEST_F(DialogFixture, BackgroundAndCoverOnScreen)
{
    auto renderer = Ov2::Test::GLTestRenderer();
    ASSERT_TRUE(renderer) << SDL_GetError();
    // The dialog creates its background image through this renderer.
    GuiServices::Get().renderer = renderer;
    SmartPtr<GameNode> root(new GameNode("root"));
    SmartPtr<Dialog> dialog(new Dialog());
    GameNode::AddChild(dialog.Get(), root.Get());
    auto painter = std::make_shared<DialogPainter>();
    auto node = std::make_shared<PropertyNode>("p", "DialogPainter");
    node->AddValue(PropertyValue::FromString("centercolor", "0xFF0000", true));
    painter->SetupFromProperties(node.get());
    dialog->SetPainter(painter);
    dialog->SetAutoEnlarge(false);
    dialog->SetPosition(10, 10);
    dialog->SetSize(2000, 8); // beyond the renderer's limit: no background, and no retry every frame
    // Each frame clears the screen to white and then draws the whole tree, so any pixel the dialog
    // leaves alone stays white.
    auto frame = [&] {
        auto g = renderer->GetScreenGraphics();
        g->Reset();
        g->Begin();
        g->SetColor(Color(0xFFFFFFFFu));
        g->ClearTarget();
        TaskRender::DrawNode(*root.Get(), *g);
        g->End();
    };
    auto pixel = [&](int x, int y) { return renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFF; };
    frame();
    frame();
    // Two frames at the oversized width still yield no image.
    EXPECT_FALSE(dialog->GetImage());
    dialog->SetSize(20, 8);
    frame();
    // Once the size fits, the next frame creates a 20-wide image and paints it.
    ASSERT_TRUE(dialog->GetImage());
    EXPECT_EQ(dialog->GetImage()->GetFirstFrame()->GetWidth(), 20);
    EXPECT_FALSE(painter->m_Dirty);
    // The dialog covers x 10 to 30 and y 10 to 18, so (15, 12) shows the red centre.
    EXPECT_EQ(pixel(15, 12), 0xFF0000u);
    EXPECT_EQ(pixel(5, 5), 0xFFFFFFu); // no cover: alpha 0 draws nothing

    // The cover spreads over the whole target, times the dialog's alpha.
    dialog->SetCoverColor(Color(0.5f, 0.0f, 0.0f, 0.0f));
    dialog->SetAlpha(0.5f);
    frame();
    EXPECT_NEAR(int(pixel(5, 40) & 0xFF), 191, 2);
    // DarkenBackground at full strength and alpha 1 turn a point far outside the dialog fully
    // black.
    dialog->DarkenBackground(1.0f);
    dialog->SetAlpha(1.0f);
    frame();
    EXPECT_EQ(pixel(60, 40), 0u);
    // The dialog was never made movable here.
    EXPECT_FALSE(dialog->IsMovable());
}

TEST_F(DialogFixture, LuaSetupAndAddComponent)
{
    SmartPtr<GameNode> made = factory->CreateNodeByTypeFromLua(
        "Dialog", state->DoString("return {width = 50, height = 40, autoCenter = true, coverColor = {a = 0.5, r = 0},"
                                  " background = 'ui:frame', components = {{class = 'Button', name = 'B1'}},"
                                  " painter = {class = 'DialogPainter', section = 'ui'}, software = false}"));
    auto* dialog = dynamic_cast<Dialog*>(made.Get());
    ASSERT_TRUE(dialog);
    // The fixture's nodes list holds the new dialog for the rest of the test.
    nodes.push_back(made);
    EXPECT_TRUE(dialog->GetAutoCenter());
    EXPECT_FALSE(dialog->GetSoftware());
    // Channels not given stay full, so r = 0 with a = 0.5 gives 0x8000FFFF.
    EXPECT_EQ(dialog->GetCoverColor().ToARGB(), 0x8000FFFFu);
    EXPECT_TRUE(dialog->GetPainter());
    // The background name is kept on the Lua object under "__background".
    EXPECT_EQ(dialog->GetLuaSelf().Get("__background").ToString(), "ui:frame");
    ASSERT_TRUE(dialog->FindChild("B1", true));
    LuaVar saved = state->DoString("return {}");
    // SaveToLua writes the settings back into the given table.
    dialog->SaveToLua(saved);
    EXPECT_TRUE(saved.Get("autoCenter").ToBool());
    EXPECT_FALSE(saved.Get("software").ToBool());
    EXPECT_FLOAT_EQ(float(saved.Get("coverColor").Get("a").ToNumber()), 0.5f);

    dialog->GetLuaSelf().Push();
    lua_setglobal(state->GetInterpreter(), "dialog");
    // addComponent returns the component it was given.
    EXPECT_TRUE(Truth("local s = ovx.Sprite.new() return dialog:addComponent(s) == s"));
    // Each call must fail with the given text in its error: a number where a table is needed, a
    // dot call with two plain tables, and a plain table passed as the component.
    const std::pair<const char*, const char*> cases[] = {
        {"dialog:addComponent(5)", "table expected, got number"},
        {"dialog.addComponent({}, {})", "not a C++ object"},
        {"dialog:addComponent({})", "not a C++ object"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Error(c.first).find(c.second), std::string::npos) << c.first << ": " << Error(c.first);
    dialog->Close(); // no scene manager: nothing happens
    EXPECT_FALSE(dialog->IsObsolete());
}
