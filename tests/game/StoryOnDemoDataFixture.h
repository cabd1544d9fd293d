#pragma once
// The demo story's data as the game reads it: the constant table, the
// level, inventory and layout lists, the event manager, the hint manager and
// the Game, on the demo's screen of 1024 x 768, with an image made in memory
// for every object of the layouts; and the demo story started on them.

#include "engine/scene/Sprite.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/PropertyStore.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/GameStarter.h"
#include "game/HintManager.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

class StoryOnDemoDataFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        tables = std::make_shared<Ov2::BasicProperties>();
        Ov2::PropertyStore constantsFile;
        ASSERT_TRUE(constantsFile.LoadFile("properties/constants.xml", 1));
        for (const Ov2::PropertyPtr& child : constantsFile.GetChildren())
            tables->CreateFromProperties(child);
        GameServices& services = GameServices::Get();
        services.getConstant = GameServices::ConstantTable(tables);
        services.screenWidth = 1024;
        services.screenHeight = 768;
        EventManager::SetInstance(std::make_shared<EventManager>());
        HintManager::CreateInstance();
        game = std::make_shared<Game>(std::weak_ptr<Ov2::DataManager>(), tables);
        Game::SetInstance(game);
        game->LoadLevelList();
        game->LoadInventoryList();
        game->LoadLayoutList();
        ASSERT_GT(Game::LayoutList().Size(), 0u);
        for (const auto& entry : Game::LayoutList().Items())
            for (const auto& item : entry.second->GetObjects().Items())
                AddImage(item.second->section, item.second->image, item.second->width, item.second->height);
    }

    void TearDown() override
    {
        HintManager::DestroyInstance();
        Game::SetInstance(nullptr);
        EventManager::SetInstance(nullptr);
        Game::LevelList().Clear();
        Game::LayoutList().Clear();
        Game::InventoryList().Clear();
        GameFixture::TearDown();
    }

    std::shared_ptr<Ov2::BasicProperties> tables;
    std::shared_ptr<Game> game;
};

// Records the events it is given, by name and "message" parameter.
class EventRecorder : public iEventListener
{
public:
    void OnEvent(Event& event) override
    {
        std::string entry = Event::NameOf(event.GetType());
        if (Event::HasParameter(event, "message"))
            entry += " " + Event::GetParameter(event, "message");
        seen.push_back(entry);
    }
    std::vector<std::string> seen;
};

// Story 0 started by the real story start, with the story's texts and a
// recorder of the events it posts.
class DemoStoryStart : public StoryOnDemoDataFixture
{
protected:
    // The log holds what the start wrote.
    void StartDemoStory()
    {
        Ov2::PropertyStore store;
        ASSERT_TRUE(store.LoadFile("properties/story_texts.xml", 1));
        for (const Ov2::PropertyPtr& child : store.GetChildren())
            if (auto value = std::dynamic_pointer_cast<Ov2::PropertyValue>(child))
                texts[value->GetId()] = value->GetString();
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, events);
        // The game's scene holds sprites before a story starts: the layouts'
        // script class takes the methods of nodes and sprites from theirs.
        nodes.push_back(Ov2::SmartPtr<Ov2::GameNode>(new Ov2::Sprite()));
        log.clear();
        StartStory(0);
        ASSERT_NE(Game::GetCurrentLevel(), nullptr);
    }

    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
};

} // namespace test
