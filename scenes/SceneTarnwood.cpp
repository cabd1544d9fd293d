/*
 * Common behaviour of the game's scenes, built on the engine Scene. A window close is forwarded to
 * TarnwoodMain::RequestQuit. Showing and hiding drop the quit question and zero its deadline, and
 * Update steps the running level after the scene's own update. The static helpers open or remove a
 * dialog by its data name, for this scene or any other.
 */
#include "scenes/SceneTarnwood.h"

#include "engine/platform/Log.h"
#include "game/Game.h"
#include "game/Level.h"
#include "scenes/TarnwoodMain.h"

using namespace Ov2;

SceneTarnwood::SceneTarnwood(const std::shared_ptr<SceneManager>& manager) : Scene(manager) {}

bool SceneTarnwood::AcceptsQuit()
{
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance())
        main->RequestQuit();
    // Returns true whether or not the application was found.
    return true;
}

bool SceneTarnwood::OnShown()
{
    OnShownOrHidden();
    return true;
}

void SceneTarnwood::OnHidden()
{
    OnShownOrHidden();
}

bool SceneTarnwood::Update(int ms)
{
    const bool result = Scene::Update(ms);
    const std::shared_ptr<Game> game = Game::GetInstance();
    // Ticks the level only while the Game is in kRunning and has a level, after the scene's own
    // nodes have been updated.
    if (game && game->GetState() == Game::kRunning && game->GetLevel())
        game->GetLevel()->Tick(ms);
    return result;
}

bool SceneTarnwood::IsCurrentScene()
{
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    // During a transition the transition scene is compared, so this scene does not count as
    // current until the transition ends.
    return manager && manager->GetCurrentSceneOrTransition() == this;
}

void SceneTarnwood::OnEvent(Event&) {}

void SceneTarnwood::OnShownOrHidden()
{
    RemoveDialog(*this, TarnwoodMain::kQuitQuestion);
    // A deadline of 0 tells RequestQuit that no quit question is pending.
    TarnwoodMain::SetQuitDeadline(0);
}

namespace {

Dialog* CreateDialog(Scene& scene, const std::string& name)
{
    Dialog* dialog = scene.createDialog(name);
    // The log line names both the scene and the missing dialog, and null is returned.
    if (!dialog)
        LogPrintf("Scene \"%s\": the data make no dialog \"%s\"\n", scene.GetName().c_str(), name.c_str());
    return dialog;
}

} // namespace

Dialog* SceneTarnwood::OpenDialog(Scene& scene, const std::string& name)
{
    Dialog* dialog = CreateDialog(scene, name);
    if (dialog)
        scene.OpenDialog(dialog);
    return dialog;
}

void SceneTarnwood::RemoveDialog(Scene& scene, const std::string& name)
{
    if (Dialog* dialog = scene.FindDialog(name))
        scene.RemoveDialog(dialog);
}
