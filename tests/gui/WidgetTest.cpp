// Switches, sliders, text and link buttons through real input messages,
// with script callbacks, native clicks and sounds recorded in one log.
#include "GuiTestSupport.h"

#include "engine/gui/ButtonText.h"
#include "engine/gui/LastArgumentFunction.h"
#include "engine/gui/Label.h"
#include "engine/gui/ScrollPanel.h"
#include "engine/script/PropertyStore.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Switch.h"
#include "engine/platform/System.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierSound.h"
#include "engine/script/LuaTableEntry.h"
#include "scene/SceneLuaFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ov2;

namespace {

// Points at the running fixture's events and is null between tests. Plain-function callbacks and
// sound objects log through it into the same list as the script callbacks, so their order can be
// compared.
std::vector<std::string>* g_WidgetLog = nullptr;

// Serves as a widget's native click function and logs the sender's name, or "?" when the sender is
// not a GameNode.
int RecordNative(BaseObject*, BaseObject* sender)
{
    auto* node = dynamic_cast<GameNode*>(sender);
    g_WidgetLog->push_back("native " + (node ? node->GetName() : std::string("?")));
    return 0;
}

// Logs "sound" and its name when played, so a test sees which sound a widget chose and when, among
// the other events.
class LoggedSound : public iPlayableSound {
public:
    explicit LoggedSound(std::string name) : m_Name(std::move(name)) {}
    int Play(float, float, float, bool) override
    {
        g_WidgetLog->push_back("sound " + m_Name);
        return 1;
    }
    int GetLength() const override { return 100; }

private:
    std::string m_Name;
};

// Lays count frames side by side: frame i starts at x = width * i on a sheet width * count wide,
// all on one row.
std::shared_ptr<Image> WidgetFramesImage(int count, int width = 20, int height = 10)
{
    std::vector<std::shared_ptr<ImageFrame>> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(std::make_shared<ImageFrame>(width * i, 0, width, height, 0.0f, 0.0f, nullptr,
                                                      width * count, height));
    return std::make_shared<Image>(frames);
}

class WidgetFixture : public test::SceneLuaFixture {
protected:
    void SetUp() override
    {
        SceneLuaFixture::SetUp();
        g_WidgetLog = &events;
        // The script's global record appends its last argument, as a string, to the event log.
        SetLastArgumentFunction(state->Global("record"), [this](const LuaVar& text) {
            events.push_back(text.ToString());
        });
        // Only the "ui" section yields sounds, and every switch made by MakeSwitch uses that
        // section.
        SceneServices::Get().getSound = [](const std::string& section, const std::string& name) {
            return section == "ui" ? std::make_shared<LoggedSound>(name) : nullptr;
        };
    }
    void TearDown() override
    {
        g_WidgetLog = nullptr;
        SceneLuaFixture::TearDown();
    }

    // Holds the node in nodes so it lives to the end of the test, and hands back the raw pointer
    // for further setup.
    template <class T>
    T* Keep(T* node)
    {
        nodes.push_back(SmartPtr<GameNode>(node));
        return node;
    }

    bool Mouse(iInputListener& listener, int id, float x, float y)
    {
        auto data = std::make_shared<MouseMessageData>();
        data->x = x;
        data->y = y;
        // Only a press carries the left-button flag; releases and moves carry no buttons.
        data->buttons = id == kMsgLeftDown ? kMouseLeft : 0;
        return listener.Dispatch(Message(id, data));
    }
    void Click(iInputListener& listener, float x, float y)
    {
        Mouse(listener, kMsgLeftDown, x, y);
        Mouse(listener, kMsgLeftUp, x, y);
    }

    Switch* MakeSwitch(const std::string& name, int group, float x)
    {
        Switch* s = Keep(new Switch(x, 0.0f, nullptr, &RecordNative, WidgetFramesImage(8)));
        s->SetName(name);
        s->SetGroup(group);
        s->SetSoundSection("ui");
        s->SetSoundName("on", "on");
        s->SetSoundName("off", "off");
        // The global s is rebound for each switch, so its callbacks must be attached here, before
        // the next switch is made. checkedChanged logs "true" whenever self.__cpp is not nil.
        state->Global("s").Set(s->GetLuaSelf());
        state->DoString("s.checkedChanged = function(self) record('" + name +
                        " changed ' .. tostring(self.__cpp ~= nil)) end "
                        "s.onClick = function(self) record('" + name + " onClick') end");
        return s;
    }

    std::vector<std::string> events;
};

} // namespace

// ---------------------------------------------------------------------------
// Switch

TEST_F(WidgetFixture, RadioGroupsUncheckTheOthersInOrder)
{
    Switch* a = MakeSwitch("A", 2, 0.0f);
    Switch* b = MakeSwitch("B", 2, 30.0f);
    Switch* other = MakeSwitch("C", 3, 60.0f);
    a->SetChecked(true);
    other->SetChecked(true);
    events.clear();

    // The click first unchecks A, whose checkedChanged runs before B's own. Then come the native
    // click, the "on" sound and onClick. C, in group 3, keeps its check.
    Click(*b, 35.0f, 5.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"A changed true", "B changed true", "native B", "sound on",
                                                "B onClick"}));
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_TRUE(other->IsChecked()); // another group

    // The checked member: nothing but its onClick.
    events.clear();
    Click(*b, 35.0f, 5.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"B onClick"}));

    // A check box toggles on every click; set from a script, only
    // "checkedChanged" runs.
    Switch* box = MakeSwitch("X", -1, 90.0f);
    events.clear();
    // Group -1 makes a plain check box. The second click unchecks it and so plays "off", yet
    // checkedChanged still logs "true", because it reports on the native object rather than the
    // checked state.
    Click(*box, 95.0f, 5.0f);
    Click(*box, 95.0f, 5.0f);
    box->SetChecked(true);
    EXPECT_EQ(events, (std::vector<std::string>{"X changed true", "native X", "sound on", "X onClick",
                                                "X changed true", "native X", "sound off", "X onClick",
                                                "X changed true"}));
}

TEST_F(WidgetFixture, SwitchFramesAddTheCheckedRowCappedToTheImage)
{
    struct Case {
        int frames;
        bool checked;
        uint32_t state;
        int shown;
    } cases[] = {
        {8, false, Button::StateOver, 1},
        {8, true, Button::StateOver, 5},
        {8, true, Button::StateDisabled, 7},
        {8, true, 0, 4},
        {6, true, Button::StateOver | Button::StatePressed, 5},
        {6, true, 0, 3},
        {6, true, Button::StateDisabled, 5}, // frame 6 does not exist: the last one shows
        {1, true, 0, 0},
    };
    // The expected frames imply a row of four states (normal 0, over 1, over and pressed 2,
    // disabled 3) and a checked row starting at half the frame count. With 8 frames, checked and
    // disabled gives 3 + 4 = 7. With 6 frames it gives 3 + 3 = 6, past the last frame, so frame 5
    // shows.
    for (const Case& c : cases) {
        SmartPtr<Switch> s(new Switch(0, 0, nullptr, nullptr, WidgetFramesImage(c.frames)));
        s->SetChecked(c.checked);
        // Each of bits 1, 2 and 4 is set or cleared from the case's state, so nothing left from
        // construction affects the frame.
        for (uint32_t bit : {1u, 2u, 4u})
            s->SetStateFlag(bit, (c.state & bit) != 0);
        EXPECT_EQ(s->GetFrame(), c.shown) << c.frames << " frames, state " << c.state << " checked " << c.checked;
    }
}

TEST_F(WidgetFixture, TheCaptionNodeCountsAsTheSwitch)
{
    Switch* s = MakeSwitch("S", -1, 0.0f);
    SmartPtr<Sprite> caption(new Sprite(100.0f, 0.0f, 50.0f, 10.0f));
    s->SetLabelNode(caption.Get());
    events.clear();
    // The switch's own frames span x 0 to 20, so a click at 120 lands only on the caption, which
    // spans 100 to 150, and still checks the switch. Hovering the caption then shows frame 5,
    // checked and over.
    Click(*s, 120.0f, 5.0f);
    EXPECT_TRUE(s->IsChecked());
    Mouse(*s, kMsgMouseMove, 120.0f, 5.0f);
    EXPECT_EQ(s->GetFrame(), 5);
}

// ---------------------------------------------------------------------------
// Slider

TEST_F(WidgetFixture, SliderValuesPlaceTheKnobOnTheTrack)
{
    struct Case {
        float minimum, maximum;
        PointF start, end;
        float value;
        PointF knob;
    } cases[] = {
        {0, 100, {10, 5}, {110, 5}, 25, {35, 5}},
        {0, 100, {10, 5}, {110, 5}, 150, {160, 5}}, // stored as given, beyond the end
        {0, 100, {10, 5}, {110, 5}, -50, {60, 5}},  // the fraction's absolute value
        {0, 1, {0, 10}, {0, 110}, 0.5f, {0, 60}},
        {5, 5, {10, 5}, {110, 5}, 5, {10, 5}},      // an empty range: the track start
        {5, 5, {10, 5}, {110, 5}, 7, {10, 5}},
    };
    // The knob sits at the track start plus the track's length times the absolute fraction of the
    // range. For 25 of 0..100 on 10..110 that is 10 + 0.25 * 100 = 35, and for -50 it is 10 + 0.5
    // * 100 = 60. The value itself stays unclamped.
    for (const Case& c : cases) {
        SmartPtr<Slider> slider(new Slider());
        slider->SetRange(c.minimum, c.maximum);
        slider->SetTrack(c.start.x, c.start.y, c.end.x, c.end.y);
        slider->SetValue(c.value);
        const GameNode* holder = slider->GetKnobHolder();
        EXPECT_FLOAT_EQ(holder->GetX(), c.knob.x) << c.value;
        EXPECT_FLOAT_EQ(holder->GetY(), c.knob.y) << c.value;
        EXPECT_EQ(slider->GetValue(), c.value);
    }
}

TEST_F(WidgetFixture, DraggingReportsEveryMoveAndStaysOnTheTrack)
{
    Slider* slider = Keep(new Slider());
    slider->SetName("volume");
    slider->SetSize(120.0f, 10.0f);
    slider->SetRange(0.0f, 100.0f);
    slider->SetTrack(10.0f, 5.0f, 110.0f, 5.0f);
    slider->SetKnob(new Button(0, 0, nullptr, nullptr, WidgetFramesImage(3, 10, 10)));
    slider->m_NativeFunction = &RecordNative;

    // A press on the track makes the knob jump there; a drag beyond the end
    // stops at the end; every move reports, changed or not.
    EXPECT_TRUE(Mouse(*slider, kMsgLeftDown, 60.0f, 5.0f));
    EXPECT_FLOAT_EQ(slider->GetValue(), 50.0f);
    Mouse(*slider, kMsgMouseMove, 500.0f, 40.0f);
    EXPECT_FLOAT_EQ(slider->GetKnobHolder()->GetX(), 110.0f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 100.0f);
    Mouse(*slider, kMsgMouseMove, 600.0f, 5.0f);
    EXPECT_TRUE(Mouse(*slider, kMsgLeftUp, 112.0f, 5.0f)); // on the knob
    // Three reports arrive over the press, the two moves and the release, even though the second
    // move leaves the value at 100.
    EXPECT_EQ(events.size(), 3u);

    // Setting the same value again reports nothing.
    events.clear();
    slider->SetValue(100.0f);
    EXPECT_TRUE(events.empty());

    // Disabled: presses pass, and the knob is disabled with it.
    slider->SetEnabled(false);
    EXPECT_FALSE(Mouse(*slider, kMsgLeftDown, 60.0f, 5.0f));
    EXPECT_FALSE(slider->GetKnob()->IsEnabled());
}

TEST_F(WidgetFixture, ATrackWithoutLengthOrAnEmptyRangeNeverGivesNaN)
{
    // Without a track, the drag resolves to the range minimum even though the value was 3. With a
    // track but an equal minimum and maximum, the test checks only that no NaN appears.
    for (const bool emptyRange : {false, true}) {
        SmartPtr<Slider> slider(new Slider());
        slider->SetSize(50.0f, 10.0f);
        slider->SetRange(2.0f, emptyRange ? 2.0f : 8.0f);
        if (emptyRange)
            slider->SetTrack(0.0f, 5.0f, 50.0f, 5.0f);
        slider->SetValue(3.0f);
        slider->DragTo(30.0f, 5.0f);
        EXPECT_FALSE(std::isnan(slider->GetValue()));
        EXPECT_FALSE(std::isnan(slider->GetKnobHolder()->GetX()));
        if (!emptyRange) {
            EXPECT_EQ(slider->GetValue(), 2.0f); // the minimum
        }
    }
}

TEST_F(WidgetFixture, StepButtonsMoveByATenthAndStopAtTheEnds)
{
    PropertyStore store;
    ASSERT_TRUE(PropertyStore::LoadText(
        store, "<x><Slider id=\"s\" width=\"100\" height=\"10\">"
               "<Button id=\"incbutton\" width=\"8\" height=\"8\"/>"
               "<Button id=\"decbutton\" width=\"8\" height=\"8\"/></Slider></x>"));
    // Registered before setup, so the slider's properties can build its incbutton and decbutton
    // children as buttons.
    factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
    Slider* slider = Keep(new Slider());
    slider->SetupFromProperties(store.GetNode("s"));
    ASSERT_NE(slider->GetIncrementButton(), nullptr);
    slider->m_NativeFunction = &RecordNative;
    // Ten reporting steps of a tenth reach the maximum of 1. The two further presses change
    // nothing and report nothing.
    for (int i = 0; i < 12; ++i)
        slider->GetIncrementButton()->CallNative(nullptr);
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    EXPECT_EQ(events.size(), 10u); // the two steps at the maximum report nothing
    slider->StepDown();
    EXPECT_NEAR(slider->GetValue(), 0.9f, 1e-5f);
    // No track keys: the track is fitted to the slider (no knob: its ends).
    EXPECT_EQ(slider->GetTrackStart(), PointF(0.0f, 5.0f));
    EXPECT_EQ(slider->GetTrackEnd(), PointF(100.0f, 5.0f));
    // Both 8-wide step buttons add to the 100-wide slider: 100 + 8 + 8 = 116.
    EXPECT_FLOAT_EQ(slider->GetTotalWidth(), 116.0f);
}

// ---------------------------------------------------------------------------
// Text and link buttons

TEST_F(WidgetFixture, TextButtonCaptionFollowsTheState)
{
    ButtonText* button = Keep(new ButtonText());
    button->SetSize(100.0f, 20.0f);
    button->SetLabel(new Label(0, 0, 0, 0, Label::AutoWidth, test::MonoFont(false)));
    const Color text(0x000000u), highlight(0x004488u), pressed(0x002244u), disabled(0x888888u);
    struct Case {
        uint32_t state;
        Color expected;
    } cases[] = {
        {0, text},
        {Button::StateOver, highlight},
        {Button::StateOver | Button::StatePressed, pressed},
        {Button::StatePressed, highlight}, // held, pointer outside
        {Button::StateDisabled | Button::StateOver | Button::StatePressed, disabled},
    };
    for (const Case& c : cases) {
        // All three flags are written for every case, so each case fully replaces the previous
        // one's state before UpdateState recolours the label.
        for (uint32_t bit : {4u, 1u, 2u})
            button->SetStateFlag(bit, (c.state & bit) != 0);
        button->UpdateState();
        ASSERT_FALSE(button->GetLabel()->GetLines().layerColors.empty());
        // Only the first layer's colour is compared, without alpha. Pressed shows only while the
        // pointer is over the button, and disabled wins over every other flag.
        EXPECT_EQ(button->GetLabel()->GetLines().layerColors[0].ToARGB() & 0xFFFFFF, c.expected.ToARGB() & 0xFFFFFF)
            << c.state;
    }
    // The caption is centred on the button.
    EXPECT_EQ(button->GetLabel()->GetPosition(), PointF(50.0f, 10.0f));
    EXPECT_EQ(button->GetLabel()->GetParent(), button);
}

TEST_F(WidgetFixture, LinkButtonsOpenOnlyWebLinksAndOnlyWithoutAScriptClick)
{
    std::vector<std::string> opened;
    // The hook records URLs instead of opening them. The previous hook it returns is restored
    // after the cases.
    const Platform::OpenURLHook previous = Platform::SetOpenURLHook([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool native;
        bool scriptClick;
        std::vector<std::string> opened;
        std::vector<std::string> events;
    } cases[] = {
        {"https://example.org/", true, false, {"https://example.org/"}, {"native L"}},
        {"file:///etc/passwd", true, false, {}, {"native L"}},  // refused; the click still runs
        {"https://example.org/", false, false, {}, {}},         // no dialog, no native click: nothing
        {"https://example.org/", true, true, {}, {"L script"}}, // the script's click wins
    };
    // A link opens only the https URL, and only when a native click function is set. The refused
    // file scheme still runs the native click, and a script onClick replaces both the native click
    // and the opening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        events.clear();
        ButtonURL* link = Keep(new ButtonURL());
        link->SetName("L");
        link->SetSize(20.0f, 10.0f);
        link->SetURL(c.url);
        if (c.native)
            link->m_NativeFunction = &RecordNative;
        if (c.scriptClick) {
            state->Global("b").Set(link->GetLuaSelf());
            state->DoString("b.onClick = function() record('L script') end");
        }
        Click(*link, 5.0f, 5.0f);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(events, c.events);
    }
    Platform::SetOpenURLHook(previous);
}

// ---------------------------------------------------------------------------
// Scroll panel

namespace {

// A slider bar of the given size with 10 x 10 step buttons.
Slider* Bar(test::SceneLuaFixture&, bool vertical, float width, float height)
{
    PropertyStore store;
    // Builds the slider's XML with both 10 x 10 step buttons. std::to_string writes the sizes with
    // six decimals.
    const std::string xml = std::string("<x><Slider id=\"s\" width=\"") + std::to_string(width) + "\" height=\"" +
                            std::to_string(height) + "\" vertical=\"" + (vertical ? "true" : "false") +
                            "\"><Button id=\"incbutton\" width=\"10\" height=\"10\"/>"
                            "<Button id=\"decbutton\" width=\"10\" height=\"10\"/></Slider></x>";
    EXPECT_TRUE(PropertyStore::LoadText(store, xml));
    auto* slider = new Slider();
    slider->SetupFromProperties(store.GetNode("s"));
    return slider;
}

} // namespace

TEST_F(WidgetFixture, ScrollPanelsScrollTheirAreaByFractionsAndTheWheel)
{
    // Registered so that Bar's sliders can build their step buttons.
    factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
    ScrollPanel* panel = Keep(new ScrollPanel());
    panel->SetVerticalBar(Bar(*this, true, 16.0f, 80.0f));
    panel->SetSize(200.0f, 100.0f);
    panel->SetWidth(200.0f);
    panel->SetHeight(100.0f);
    panel->AddComponent(new Sprite(0.0f, 0.0f, 50.0f, 500.0f));
    // The vertical bar's width of 16 comes off the 200-wide window, leaving 184.
    EXPECT_FLOAT_EQ(panel->GetVisibleWidth(), 184.0f);
    // Content 500 high in a window 100 high leaves 400 to scroll, so half way puts the area at y
    // -200.
    panel->ScrollVertical(0.5f);
    EXPECT_FLOAT_EQ(panel->GetScrollArea()->GetY(), -200.0f);
    EXPECT_FLOAT_EQ(panel->GetVerticalBar()->GetValue(), 0.5f);
    // The area only grows: a component at x 300, 50 wide, makes it 350.
    panel->AddComponent(new Sprite(300.0f, 0.0f, 50.0f, 10.0f));
    EXPECT_FLOAT_EQ(panel->GetScrollArea()->GetWidth(), 350.0f);

    // The wheel steps the vertical bar by a tenth; away from the user up.
    auto wheel = [&](float notches) {
        return panel->Dispatch(Message(kMsgMouseWheel, std::make_shared<ScrollMessageData>(notches)));
    };
    // One notch of -1 raises the value by a tenth, to 0.6, moving the area to -0.6 * 400 = -240.
    EXPECT_TRUE(wheel(-1.0f));
    EXPECT_NEAR(panel->GetVerticalBar()->GetValue(), 0.6f, 1e-5f);
    EXPECT_NEAR(panel->GetScrollArea()->GetY(), -240.0f, 1e-3f);
    EXPECT_TRUE(wheel(1.0f));
    EXPECT_NEAR(panel->GetVerticalBar()->GetValue(), 0.5f, 1e-5f);

    // With a horizontal bar too, the wheel scrolls horizontally.
    panel->SetHorizontalBar(Bar(*this, false, 100.0f, 12.0f));
    // The horizontal bar needs its 100 plus two 10-wide buttons, so a width of 50 becomes 120.
    panel->SetWidth(50.0f); // raised to the bar with its buttons
    EXPECT_FLOAT_EQ(panel->GetWidth(), 120.0f);
    wheel(-1.0f);
    // With both bars, the notch moves only the horizontal bar, and the vertical value stays 0.5.
    EXPECT_NEAR(panel->GetHorizontalBar()->GetValue(), 0.1f, 1e-5f);
    EXPECT_NEAR(panel->GetVerticalBar()->GetValue(), 0.5f, 1e-5f);

    // A script's onScroll replaces the scrolling.
    state->Global("p").Set(panel->GetLuaSelf());
    state->DoString("p.onScroll = function() record('scrolled') end");
    events.clear();
    wheel(-1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"scrolled"}));
    // The horizontal value staying at 0.1 shows the wheel scrolled nothing once onScroll ran.
    EXPECT_NEAR(panel->GetHorizontalBar()->GetValue(), 0.1f, 1e-5f);

    // Content smaller than the window never moves.
    ScrollPanel* small = Keep(new ScrollPanel());
    small->SetSize(200.0f, 100.0f);
    small->AddComponent(new Sprite(0.0f, 0.0f, 20.0f, 20.0f));
    small->ScrollVertical(1.0f);
    small->ScrollHorizontal(1.0f);
    EXPECT_EQ(small->GetScrollArea()->GetPosition(), PointF(0.0f, 0.0f));
    // A panel that cannot scroll leaves the wheel message unhandled, so Dispatch returns false.
    EXPECT_FALSE(small->Dispatch(Message(kMsgMouseWheel, std::make_shared<ScrollMessageData>(1.0f))));
}
