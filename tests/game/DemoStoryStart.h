#pragma once
// Shared by the tests of the demo story on a real level: the story started
// by the real story start on the demo data (constants, lists, texts and the
// objects' images), with the real story functions, and a recorder of the
// events they post.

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

class DemoStoryStart : public GameFixture
{
protected:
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

    // The demo data as the game loads it, then story 0 started; the log
    // holds what the start wrote.
    void StartDemoStory()
    {
        auto tables = std::make_shared<Ov2::BasicProperties>();
        {
            Ov2::PropertyStore store;
            ASSERT_TRUE(store.LoadFile("properties/constants.xml", 1));
            for (const Ov2::PropertyPtr& child : store.GetChildren())
                tables->CreateFromProperties(child);
        }
        {
            Ov2::PropertyStore store;
            ASSERT_TRUE(store.LoadFile("properties/story_texts.xml", 1));
            for (const Ov2::PropertyPtr& child : store.GetChildren())
                if (auto value = std::dynamic_pointer_cast<Ov2::PropertyValue>(child))
                    texts[value->GetId()] = value->GetString();
        }
        GameServices::Get().getConstant = GameServices::ConstantTable(tables);
        EventManager::SetInstance(std::make_shared<EventManager>());
        EventManager::GetInstance()->SetReceiver(EventManager::kCursorManager, events);
        HintManager::CreateInstance();
        auto game = std::make_shared<Game>(std::weak_ptr<Ov2::DataManager>(), tables);
        Game::SetInstance(game);
        game->LoadLevelList();
        game->LoadInventoryList();
        game->LoadLayoutList();
        ASSERT_GT(Game::LayoutList().Size(), 0u);
        for (const auto& entry : Game::LayoutList().Items())
            for (const auto& item : entry.second->GetObjects().Items())
                AddImage(item.second->section, item.second->image, item.second->width, item.second->height);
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
