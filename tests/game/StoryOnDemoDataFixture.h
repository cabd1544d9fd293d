#pragma once
// The demo story's data as the game reads it: the constant table, the
// level, inventory and layout lists, the event manager, the hint manager and
// the Game, on the demo's screen of 1024 x 768, with an image made in memory
// for every object of the layouts.

#include "engine/script/BasicProperties.h"
#include "engine/script/PropertyStore.h"
#include "game/EventManager.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/HintManager.h"

#include <memory>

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

} // namespace test
