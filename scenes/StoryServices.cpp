/*
 * Fills GameServices' scene, dialog, player and property-list members with functions that go
 * through gApplication's scene manager, player manager and basic properties. A missing link at any
 * step gives null.
 */
#include "scenes/StoryServices.h"

#include "engine/core/app/Application.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/PlayerManager.h"
#include "game/GameServices.h"
#include "game/TarnwoodPlayer.h"

using namespace Ov2;

namespace {
Scene* CurrentScene()
{
    const std::shared_ptr<Application> app = gApplication;
    const std::shared_ptr<SceneManager> scenes = app ? app->GetSceneManager() : nullptr;
    return scenes ? scenes->GetCurrentScene() : nullptr;
}
} // namespace

void BindStoryServices()
{
    GameServices& services = GameServices::Get();
    services.getCurrentScene = &CurrentScene;
    services.createDialog = [](const std::string& name) {
        Scene* scene = CurrentScene();
        // The dialog is only created in the current scene, not opened; the caller gets it as a
        // SmartPtr.
        return SmartPtr<GameNode>(scene ? scene->createDialog(name) : nullptr);
    };
    services.getCurrentPlayer = []() -> std::shared_ptr<TarnwoodPlayer> {
        const std::shared_ptr<Application> app = gApplication;
        // A scene manager and at least one player are required; a current player that is not a
        // TarnwoodPlayer gives null through the cast.
        if (!app || !app->GetSceneManager() || !app->GetPlayerManager() ||
            app->GetPlayerManager()->GetPlayerCount() < 1)
            return nullptr;
        return std::dynamic_pointer_cast<TarnwoodPlayer>(app->GetPlayerManager()->GetCurrentPlayer());
    };
    services.getPropertyList = [](const std::string& key) -> std::shared_ptr<PropertyVector> {
        const std::shared_ptr<Application> app = gApplication;
        const std::shared_ptr<BasicProperties> tables = app ? app->GetBasicProperties() : nullptr;
        if (!tables)
            return nullptr;
        // An exact key lookup in the basic properties' vector table; an unknown key gives null.
        auto found = tables->Vector().find(key);
        return found == tables->Vector().end() ? nullptr : found->second;
    };
}
