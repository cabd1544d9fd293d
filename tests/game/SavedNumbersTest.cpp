// The numbers, names and lists of a saved game: the demo story saved after
// some play, every numeric field given a hostile text, continued, played a
// step and saved again. Every number of the next save lies within the range
// the game writes, and so does every number of the save after the next
// Continue. Hostile names and lists are left out: the next save is the one
// the game's own file gives.
#include "game/StoryOnDemoDataFixture.h"

#include "engine/core/base/Message.h"
#include "engine/render/ParticleEffect.h"
#include "engine/script/PlayerManager.h"
#include "engine/script/PropertyStore.h"
#include "game/GameStarter.h"
#include "game/Inventory.h"
#include "game/Level.h"
#include "game/ShoppingList.h"
#include "game/UntrustedLua.h"
#include "tests/support/SavedNames.h"
#include "tests/support/SavedNumbers.h"

#include <climits>
#include <set>

using namespace Ov2;

namespace {

class SavedNumbersTest : public test::StoryOnDemoDataFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(test::StoryOnDemoDataFixture::SetUp());
        // The story's texts: its puzzle has tips.
        PropertyStore storyTexts;
        ASSERT_TRUE(storyTexts.LoadFile("properties/story_texts.xml", 1));
        for (const PropertyPtr& child : storyTexts.GetChildren())
            if (auto value = std::dynamic_pointer_cast<PropertyValue>(child))
                texts[value->GetId()] = value->GetString();
        GameServices& services = GameServices::Get();
        services.getCutsceneName = [this] { return cutsceneName; };
        services.getCutsceneVolume = [this] { return cutsceneVolume; };
        services.startCutscene = [this](const std::string& name, float volume) {
            cutsceneName = name;
            cutsceneVolume = volume;
        };
    }

    // The story started afresh, its rooms under NODE_LAYOUT as the game scene
    // attaches them.
    Level& StartLevel()
    {
        GameNode::RemoveAllChildren(nodeLayout);
        StartStory(0);
        Level* level = Game::GetCurrentLevel();
        EXPECT_NE(level, nullptr);
        for (const auto& item : level->layouts.Items())
            GameNode::AddChild(item.second.Get(), nodeLayout);
        // A particle effect that the workshop's script lists, so that its
        // time is saved.
        Layout* workshop = level->GetLayout("layoutWorkshop");
        SmartPtr<ParticleEffect> effect(new ParticleEffect());
        effect->SetName("dust");
        GameNode::AddChild(effect.Get(), workshop);
        state->Global("dust").Set(effect->GetLuaSelf());
        state->DoString("getLayout('layoutWorkshop').mParticles = {dust}");
        return *level;
    }

    // The text of a saved file as Continue reads it, applied to a fresh level.
    Level& Continue(const std::string& xml)
    {
        PropertyStore store;
        EXPECT_TRUE(PropertyStore::LoadText(store, xml));
        Level& level = StartLevel();
        const UntrustedLuaSource source("/saves/ANNA/0.sav");
        Level::Load(store, level);
        return level;
    }

    std::string Save(Level& level)
    {
        PropertyStore store;
        Level::Save(store, level);
        return store.ToXml();
    }

    void RunFrames(Level& level, int count)
    {
        for (int i = 0; i < count; ++i) {
            level.Tick(16);
            Step(16);
        }
    }

    // A step of play: frames, a scroll of the wide room, a click in it, the
    // lists scrolled, the rooms' counts asked by script.
    void PlayAStep(Level& level)
    {
        RunFrames(level, 5);
        Layout* workshop = level.GetLayout("layoutWorkshop");
        const int page = workshop->GetCurrentPage();
        EXPECT_GE(page, 0);
        EXPECT_LT(page, workshop->GetPageCount());
        workshop->ScrollToPage(page == 0 ? 1 : 0);
        RunFrames(level, 60);
        auto click = std::make_shared<MouseMessageData>();
        click->x = 500;
        click->y = 400;
        workshop->Dispatch(Message(kMsgLeftDown, click));
        workshop->Dispatch(Message(kMsgLeftUp, click));
        RunFrames(level, 5);
        for (InventoryBase* list : {static_cast<InventoryBase*>(level.GetInventory().get()),
                                    static_cast<InventoryBase*>(level.GetShoppingList().get())}) {
            list->ScrollInc();
            list->ScrollDec();
            EXPECT_GE(list->scrollPosition, 0);
            EXPECT_LE(list->scrollPosition, static_cast<int>(list->objects.Size()));
        }
        for (const auto& item : level.layouts.Items()) {
            state->Global("R").Set(item.second->GetLuaSelf());
            EXPECT_GE(Number("return R:getScrollCount() + R:getShowCount() + R:getHideCount()"), 0.0)
                << item.first;
        }
    }

    // A new game of the demo story played a little: the workshop scrolled,
    // the puzzle shown, a tip bought, fireflies caught, a film running.
    std::string PlayedSave()
    {
        Level& level = StartLevel();
        state->Load("script/levels/story0/story.lua", LuaState::LoadSourceReader, false);
        level.started = true;
        PlayAStep(level);
        level.GetLayout("layoutGears")->show();
        level.flies = 3;
        level.UnlockTip("layoutGears", 0);
        cutsceneName = "movies/intro";
        cutsceneVolume = 0.5f;
        RunFrames(level, 5);
        return Save(level);
    }

    std::string cutsceneName;
    float cutsceneVolume = 0.0f;
};

} // namespace

TEST_F(SavedNumbersTest, HostileNumbersAreTakenWithinRangeAndSavedSo)
{
    const std::string played = PlayedSave();
    {
        // The played save holds every numeric field of the table, in range.
        std::set<std::string> seen;
        test::ExpectSavedNumbersInRange(played, *Game::GetCurrentLevel(), &seen);
        for (const test::SavedNumericField& field : test::kSavedNumericFields)
            EXPECT_TRUE(seen.count(std::string(field.nodeType) + "." + field.key))
                << field.nodeType << "." << field.key << " is not in the saved game";
    }

    for (const char* hostile : test::kHostileNumbers)
        for (const bool customPoints : {true, false}) {
            SCOPED_TRACE(std::string("every number \"") + hostile + "\"" + (customPoints ? ", custom points" : ""));
            cutsceneName.clear();
            Level& continued = Continue(test::SpoiltSavedNumbers(played, hostile, customPoints));
            EXPECT_GE(cutsceneVolume, 0.0f);
            EXPECT_LE(cutsceneVolume, 1.0f);
            PlayAStep(continued);
            const std::string next = Save(continued);
            test::ExpectSavedNumbersInRange(next, continued);

            // Continued again, it saves in range again.
            Level& again = Continue(next);
            PlayAStep(again);
            test::ExpectSavedNumbersInRange(Save(again), again);
        }
}

// Where play adds to a saved number at the end of its range, the number
// stays there; a damaged float keeps what the game had.
TEST_F(SavedNumbersTest, ClocksAndCountsStopAtTheirEnds)
{
    const std::string played = PlayedSave();
    PropertyStore store;
    ASSERT_TRUE(PropertyStore::LoadText(store, played));
    store.GetNode("level")->Add(PropertyValue::FromString("timePlayed", "2147483647", true));
    store.GetNode("level")->Add(PropertyValue::FromString("flies", "2147483647", true));
    for (const PropertyPtr& element : store.GetVector("layouts")->GetElements()) {
        auto node = std::dynamic_pointer_cast<PropertyNode>(element);
        for (const char* key : {"showCount", "hideCount", "scrollLeftCount", "scrollRightCount"})
            node->Add(PropertyValue::FromString(key, "2147483647", true));
        if (node->GetId() == "layoutWorkshop")
            node->Add(PropertyValue::FromString("x", "nan", true));
    }
    Level& level = Continue(store.ToXml());
    EXPECT_EQ(level.flies, Level::kMaxFlies);
    Layout* workshop = level.GetLayout("layoutWorkshop");
    EXPECT_EQ(workshop->GetX(), 0.0f); // where the room was built
    PlayAStep(level);
    workshop->hide();
    workshop->show();
    EXPECT_EQ(level.timePlayed, INT_MAX);
    EXPECT_EQ(workshop->GetShowCount(), INT_MAX);
    EXPECT_EQ(workshop->GetHideCount(), INT_MAX);
    EXPECT_EQ(workshop->GetScrollLeftCount() + 0LL + workshop->GetScrollRightCount(), 2LL * INT_MAX);
    state->Global("R").Set(workshop->GetLuaSelf());
    EXPECT_EQ(Number("return R:getScrollCount()"), INT_MAX);
}

// Hostile names and lists in every field that names something, in a file
// within the bounds of player files: continued, the game saves what its own
// file gives (the film of a hostile name starts not), no larger, and that
// continues whole again and plays on.
TEST_F(SavedNumbersTest, HostileNamesAndListsAreLeftOutAndSaveAsTheGamesOwn)
{
    const std::string played = PlayedSave();
    PropertyStore withoutFilm;
    ASSERT_TRUE(PropertyStore::LoadText(withoutFilm, played));
    withoutFilm.Remove("cutscene");
    cutsceneName.clear();
    const std::string own = Save(Continue(withoutFilm.ToXml()));
    ASSERT_NE(own.find("layoutGears"), std::string::npos);

    // 16 KB of quotes in each such name: written back, each would take six
    // times that.
    const std::string spoilt = test::SpoiltSavedNames(played, 16384);
    PropertyStore bounded;
    bounded.SetUntrusted(PlayerManager::kSavedGameBounds);
    ASSERT_TRUE(PropertyStore::LoadText(bounded, spoilt));
    const std::string next = Save(Continue(spoilt));
    EXPECT_TRUE(cutsceneName.empty());
    EXPECT_EQ(next, own);
    EXPECT_LE(next.size(), own.size());

    Level& again = Continue(next);
    EXPECT_TRUE(again.IsTipUnlocked(0, "layoutGears"));
    PlayAStep(again);
    PropertyStore whole;
    whole.SetUntrusted(PlayerManager::kSavedGameBounds);
    EXPECT_TRUE(PropertyStore::LoadText(whole, Save(again)));
}
