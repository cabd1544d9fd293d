// The game's small sprites: mist, labels, exit arrows and puzzle banners.
#include "game/GameFixture.h"

#include "engine/gui/Label.h"
#include "engine/script/Property.h"
#include "game/Game.h"
#include "game/LocationArrow.h"
#include "game/MistLayer.h"
#include "game/PuzzleSolve.h"
#include "game/TooltipLabel.h"

using namespace Ov2;
using test::GameFixture;

namespace {

// Builds a "setup" property node that holds only float values, in the given order, for
// SetupFromProperties.
std::shared_ptr<PropertyNode> Props(const std::vector<std::pair<const char*, float>>& values)
{
    auto node = std::make_shared<PropertyNode>("setup", "Node");
    for (const auto& [key, value] : values)
        node->AddValue(PropertyValue::FromFloat(key, value));
    return node;
}

// Walks the sibling list to its end and returns nullptr for a node with no children. Tests use it
// to see which child was added last.
GameNode* LastChild(GameNode* node)
{
    GameNode* last = nullptr;
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        last = child;
    return last;
}

} // namespace

using GameSprites = GameFixture;

TEST_F(GameSprites, MistDriftsAndWrapsByItsSize)
{
    struct Case
    {
        const char* name;
        float speedX;
        float startX;
        std::vector<float> xs; // after each 16 ms frame
    };
    // At 30 px/s a 16 ms frame moves 0.48 px. From 799.8 that gives 800.28, which is past the 800
    // width, so it wraps to 0.28 and then reaches 0.76. From -799.8 it gives -800.28, below -800,
    // so it wraps to -0.28. From 0.2 it gives -0.28 with no wrap, because only passing -800 wraps.
    const Case cases[] = {
        {"no speed keys", 0.0f, 790.0f, {790.0f, 790.0f}},
        {"right, 30 px/s", 30.0f, 799.8f, {0.28f, 0.76f}},
        {"left wraps below -W only", -30.0f, -799.8f, {-0.28f, -0.76f}},
        {"left past 0 does not wrap", -30.0f, 0.2f, {-0.28f, -0.76f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<MistLayer> mist(new MistLayer());
        // The "no speed keys" case leaves speedX out entirely, so the mist must stand still under
        // its default speed.
        auto node = c.speedX == 0.0f ? Props({{"width", 800.0f}}) : Props({{"width", 800.0f}, {"speedX", c.speedX}});
        mist->SetupFromProperties(node);
        EXPECT_EQ(mist->GetWidth(), 800.0f);
        EXPECT_EQ(mist->GetHeight(), 600.0f); // the game area's
        mist->SetX(c.startX);
        for (float x : c.xs) {
            mist->Update(16);
            EXPECT_NEAR(mist->GetX(), x, 1e-3f);
        }
    }
    // 30 px/s for 16 ms from 790: 790.48.
    SmartPtr<MistLayer> mist(new MistLayer());
    mist->SetupFromProperties(Props({{"width", 800.0f}, {"speedX", 30.0f}}));
    mist->SetX(790.0f);
    mist->Update(16);
    EXPECT_NEAR(mist->GetX(), 790.48f, 1e-3f);

    // A script table sets nothing.
    SmartPtr<MistLayer> scripted(new MistLayer());
    scripted->SetupFromLua(state->DoString("return {x = 5, speedX = 100, width = 20}"));
    // A full second at speedX 100 would move the mist 100 px if the table were read. Instead x and
    // width both stay 0.
    scripted->Update(1000);
    EXPECT_EQ(scripted->GetX(), 0.0f);
    EXPECT_EQ(scripted->GetWidth(), 0.0f);
}

TEST_F(GameSprites, LabelsTakeTheirTextsKeysAndArea)
{
    texts["TEXT_DOOR"] = "The door";
    SmartPtr<GameNode> holder = test::MakeExitLabel();
    auto* label = static_cast<LocationLabel*>(holder.Get());
    auto* text = static_cast<Label*>(label->FindChild("LABEL_TEXT", true));
    label->SetTextKey("TEXT_DOOR");
    EXPECT_EQ(std::string(text->GetText()), "The door");
    // A key with no text leaves the previous text in place rather than clearing it.
    label->SetTextKey("TEXT_MISSING");
    EXPECT_EQ(std::string(text->GetText()), "The door");
    texts["TEXT_BLANK"] = ""; // a key that holds an empty text sets it
    label->SetTextKey("TEXT_BLANK");
    EXPECT_EQ(std::string(text->GetText()), "");
    // The alignment and anchor set on the label are passed down to its LABEL_TEXT child.
    label->SetAlignH(2);
    label->SetAnchorPoint(AnchorPoint::Center);
    EXPECT_EQ(text->GetAlignH(), 2);
    EXPECT_EQ(text->GetAnchorPoint().type, 4);
    EXPECT_EQ(label->GetAnchorPoint().type, 0); // the label's own anchor stays

    // Without a text label, nothing changes and nothing breaks.
    SmartPtr<TooltipLabel> bare(new TooltipLabel());
    bare->SetText("x");
    bare->SetAlignH(1);
    bare->SetAnchorPoint(AnchorPoint::Center);
    // The bare label keeps anchor type 0 as well. SetText, SetAlignH and SetAnchorPoint simply
    // find no child to reach.
    EXPECT_EQ(bare->GetAnchorPoint().type, 0);

    // An object label follows its node inside its area.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> keys;
        float nodeX;
        float x;
    };
    // With width 50 and the area 0 to 300, node x 280 clamps to 300 - 50 = 250. With the area
    // starting at 100, x 20 becomes 100. With width 150 and the area 100 to 200, the right clamp
    // gives 200 - 150 = 50, which wins over the left bound. With no area, x is only offset: 900 +
    // 10 = 910.
    const Case cases[] = {
        {"no area: no clamp", {{"clientOffsetX", 10.0f}}, 900.0f, 910.0f},
        {"right bound", {{"areaMinX", 0.0f}, {"areaMaxX", 300.0f}}, 280.0f, 250.0f},
        {"left bound", {{"areaMinX", 100.0f}, {"areaMaxX", 300.0f}}, 20.0f, 100.0f},
        {"wider than the area: the right bound wins", {{"areaMinX", 100.0f}, {"areaMaxX", 200.0f}}, 120.0f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<ObjectLabel> follow(new ObjectLabel());
        follow->SetupFromProperties(Props(c.keys));
        // Only the "wider than the area" case, whose name starts with 'w', gets a 150 px width.
        // All other cases use 50.
        follow->SetSize(c.name[0] == 'w' ? 150.0f : 50.0f, 20.0f);
        SmartPtr<GameNode> node(new GameNode("object"));
        node->SetX(c.nodeX);
        follow->SetObject(node.Get());
        EXPECT_EQ(follow->GetObject(), node.Get());
        EXPECT_EQ(follow->GetX(), c.x);
        // The label's reference does not keep the node alive: once the test drops its own,
        // GetObject returns nullptr.
        node = SmartPtr<GameNode>();
        EXPECT_EQ(follow->GetObject(), nullptr);
    }
    // A node that is gone puts the label at (0, 0), then clamps.
    SmartPtr<ObjectLabel> orphan(new ObjectLabel());
    orphan->SetupFromProperties(Props({{"areaMinX", 40.0f}, {"areaMaxX", 400.0f}}));
    orphan->SetSize(50.0f, 20.0f);
    orphan->SetObject(nullptr);
    // 40 is areaMinX, because x 0 lies left of the area.
    EXPECT_EQ(orphan->GetX(), 40.0f);
    EXPECT_EQ(orphan->GetY(), 0.0f);
}

namespace {

// An exit arrow with its two arrow sprites.
SmartPtr<LocationArrow> MakeArrow(bool withSecond = true)
{
    SmartPtr<LocationArrow> arrow(new LocationArrow());
    for (const char* name : {"SPRITE_ARROW1", "SPRITE_ARROW2"}) {
        // name[12] is the final digit of either name, so with withSecond false only SPRITE_ARROW1
        // is added. Both sprites start at alpha 0.
        if (!withSecond && name[12] == '2')
            continue;
        auto* sprite = new Sprite(0, 0, 10, 10);
        sprite->SetName(name);
        sprite->SetAlpha(0.0f);
        GameNode::AddChild(sprite, arrow.Get());
    }
    return arrow;
}

} // namespace

TEST_F(GameSprites, ArrowsChaseEachOtherAndLeaveNothingRunning)
{
    constants["EXIT_ARROW_APPEAR_TIME"] = "200";
    constants["EXIT_ARROW_FADE_TIME"] = "1800";
    constants["EXIT_ARROW_DELAY_BETWEEN_ARROWS"] = "1000";
    constants["EXIT_ARROW_FADE_DISTANCE"] = "-90";
    SmartPtr<LocationArrow> arrow = MakeArrow();
    SmartPtr<LocationArrow> next = MakeArrow();
    // Each new LocationArrow takes the next ID, which keeps the named modifiers of different
    // arrows apart.
    EXPECT_EQ(next->GetArrowId(), arrow->GetArrowId() + 1);
    // Null properties still start the animation; the timings come from the EXIT_ARROW constants
    // set above.
    arrow->SetupFromProperties(nullptr);
    auto* one = static_cast<Sprite*>(arrow->FindChild("SPRITE_ARROW1", false));
    auto* two = static_cast<Sprite*>(arrow->FindChild("SPRITE_ARROW2", false));
    EXPECT_EQ(LastChild(arrow.Get()), one); // drawn on top while it runs

    // Every 10 ms: when did each arrow start a cycle (back at y 0 after
    // moving), and how far did it get? The first cycles every 2000 ms from
    // 0, the second from 1000; each moves 90 px towards negative y.
    std::vector<int> firstStarts{0}, secondStarts;
    float firstLowest = 0.0f;
    float lastFirst = one->GetY(), lastSecond = two->GetY();
    for (int t = 10; t <= 4500; t += 10) {
        Frame(10);
        // A rise in y marks a restart for the first arrow, whose start at 0 is recorded up front.
        // The second arrow has not moved before 1000 ms, so its first start is taken as its first
        // move below 0.
        if (one->GetY() > lastFirst)
            firstStarts.push_back(t);
        if (two->GetY() > lastSecond || (secondStarts.empty() && two->GetY() < 0.0f))
            secondStarts.push_back(t);
        firstLowest = std::min(firstLowest, one->GetY());
        lastFirst = one->GetY();
        lastSecond = two->GetY();
    }
    // Over 4500 ms the first arrow starts at 0, 2000 and 4000, and the second at 1000 and 3000.
    ASSERT_EQ(firstStarts.size(), 3u);
    ASSERT_EQ(secondStarts.size(), 2u);
    // Each start may lag by the frames its one-shot steps take.
    for (size_t i = 0; i < firstStarts.size(); ++i)
        EXPECT_NEAR(firstStarts[i], 2000 * static_cast<int>(i), 30) << i;
    for (size_t i = 0; i < secondStarts.size(); ++i)
        EXPECT_NEAR(secondStarts[i], 1000 + 2000 * static_cast<int>(i), 30) << i;
    EXPECT_NEAR(firstLowest, -90.0f, 0.5f);
    EXPECT_EQ(LastChild(arrow.Get()), one); // restarted last

    const std::string id = arrow->GetArrowIdText();
    EXPECT_TRUE(AnimTree::FindModifier("animateLocationArrow" + id));
    // Dropping the last reference mid-cycle must remove all three named modifiers within one frame
    // and leave the fixture's scene with no members.
    arrow = SmartPtr<LocationArrow>(); // in the middle of a cycle
    Frame(100);
    EXPECT_FALSE(AnimTree::FindModifier("animateLocationArrow" + id));
    EXPECT_FALSE(AnimTree::FindModifier("animateLocationArrow2" + id));
    EXPECT_FALSE(AnimTree::FindModifier("delayFireSecondArrow" + id));
    EXPECT_TRUE(scene->GetMembers().empty());

    // Without its second sprite the arrow runs the first and logs the gap.
    SmartPtr<LocationArrow> half = MakeArrow(false);
    half->SetupFromProperties(nullptr);
    Frames(15, 100);
    // A y below 0 shows that the first arrow moves even when the second sprite is absent.
    EXPECT_LT(static_cast<Sprite*>(half->FindChild("SPRITE_ARROW1", false))->GetY(), 0.0f);
}

TEST_F(GameSprites, PuzzleBannersFireOnceWhenTheirCountdownEnds)
{
    // PuzzleStart: 1500 ms from construction; a 2000 ms step fires it.
    static int fired = 0;
    // fired is static, so the lambda needs no capture and can be stored in m_NativeFunction. A
    // PuzzleSolve sender adds 1 and any other sender adds 100, so a wrong sender shows up in the
    // count.
    fired = 0;
    const auto record = [](BaseObject*, BaseObject* sender) {
        fired += dynamic_cast<PuzzleSolve*>(sender) ? 1 : 100;
        return 0;
    };
    SmartPtr<PuzzleStart> start(new PuzzleStart());
    start->m_NativeFunction = record;
    start->Update(2000);
    // Both 2000 ms steps pass the 1500 ms countdown, yet the banner fires only once.
    start->Update(2000);
    EXPECT_EQ(fired, 1);

    // PuzzleSolve: idle until played, then "PUZZLE_SOLVEANIMATION_DURATION";
    // 0 or less fires at the next update.
    struct Case
    {
        const char* duration;
        std::vector<int> steps;
        std::vector<int> fired;
    };
    // For 1000 ms, the steps reach 600, then 900, then exactly 1000, where it fires; the extra 500
    // does not fire again. A missing constant reads as an empty string and behaves like 0.
    const Case cases[] = {
        {"1000", {600, 300, 100, 500}, {0, 0, 1, 1}},
        {"0", {16, 16}, {1, 1}},
        {"-5", {16}, {1}},
        {nullptr, {16, 16}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration ? c.duration : "missing");
        fired = 0;
        if (c.duration)
            constants["PUZZLE_SOLVEANIMATION_DURATION"] = c.duration;
        else
            constants.erase("PUZZLE_SOLVEANIMATION_DURATION");
        SmartPtr<PuzzleSolve> solve(new PuzzleSolve());
        solve->m_NativeFunction = record;
        // A long update before Play must not fire, because only Play starts the countdown.
        solve->Update(5000);
        EXPECT_EQ(fired, 0);
        solve->Play();
        std::vector<int> after;
        for (int ms : c.steps) {
            solve->Update(ms);
            after.push_back(fired);
        }
        EXPECT_EQ(after, c.fired);
    }
}

TEST_F(GameSprites, TheSolveBannerShowsWellDoneOrSkippedAndPlaysItsSound)
{
    std::vector<std::string> sounds;
    GameServices::Get().playSound = [&sounds](const std::string& definition) {
        sounds.push_back(definition);
        return true;
    };
    auto game = std::make_shared<Game>(std::weak_ptr<DataManager>(), std::weak_ptr<BasicProperties>());
    Game::LevelList().PushBack(std::make_shared<LevelData>());
    // A game with empty data and property handles plus one level entry is enough for
    // CreateLevel(0) to make a current level.
    game->CreateLevel(0);
    Level* level = Game::GetCurrentLevel();
    ASSERT_NE(level, nullptr);
    AddLayoutData("Clock", {});
    Layout* clock = MakeLayout("Clock");
    clock->initialize();
    clock->show();
    level->layouts.Add("Clock", SmartPtr<Layout>(clock));
    // The banner reads the puzzle that started it, not the current layout.
    AddLayoutData("Safe", {});
    Layout* safe = MakeLayout("Safe");
    safe->initialize();
    level->layouts.Add("Safe", SmartPtr<Layout>(safe));
    ASSERT_EQ(level->GetCurrentLayout(), clock);

    for (bool skipped : {false, true}) {
        SCOPED_TRACE(skipped);
        // Clock was shown and Safe was only initialized, so Clock is current while the banner
        // targets Safe. The two skipped flags are set opposite to each other, so reading the wrong
        // layout would pick the other text.
        safe->SetSkipped(skipped);
        clock->SetSkipped(!skipped);
        SmartPtr<PuzzleSolve> banner(new PuzzleSolve());
        banner->SetTarget(safe);
        Sprite* texts[2];
        const char* names[2] = {"TEXT_WELLDONE", "TEXT_SKIPPED"};
        // The banner finds its texts by name: TEXT_WELLDONE when the puzzle was solved,
        // TEXT_SKIPPED when it was skipped.
        for (int i = 0; i < 2; ++i) {
            texts[i] = new Sprite(0, 0, 10, 10);
            texts[i]->SetName(names[i]);
            GameNode::AddChild(texts[i], banner.Get());
        }
        banner->Play();
        Sprite* shown = texts[skipped ? 1 : 0];
        Sprite* hidden = texts[skipped ? 0 : 1];
        // Right after Play, the other text is hidden and the chosen one starts at alpha 0.8. At
        // 1750 ms it is scaling between half and full size, and by 4000 ms it has reached scale 1
        // and faded to alpha 0.
        EXPECT_FALSE(hidden->IsVisible());
        EXPECT_FLOAT_EQ(shown->GetAlpha(), 0.8f);
        Frame(1750);
        EXPECT_TRUE(shown->IsVisible());
        EXPECT_GT(shown->GetScaleX(), 0.5f);
        EXPECT_LT(shown->GetScaleX(), 1.0f);
        Frame(1750);
        Frame(500);
        EXPECT_FLOAT_EQ(shown->GetScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(shown->GetAlpha(), 0.0f);
        EXPECT_FALSE(hidden->IsVisible());
    }
    // One WELL_DONE sound per banner, including the skipped one.
    EXPECT_EQ(sounds, (std::vector<std::string>{"WELL_DONE", "WELL_DONE"}));
    // Releases the level and clears the static level list, so no level outlives this test.
    game->ReleaseLevel();
    Game::LevelList().Clear();
}
