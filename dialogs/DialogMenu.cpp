/*
 * The in-game menu wires its four buttons to member actions through a template that casts the
 * target to DialogMenu. Help and settings open dialogs by name in the current scene. Stop asks a
 * yes/no question whose yes calls the game service's stop. Resume fades the menu out and then
 * calls the resume service, and showing and hiding are reported to the room on screen.
 */
#include "dialogs/DialogMenu.h"

#include "dialogs/DialogYesNo.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/ModifierGuiMethod.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Level.h"

using namespace Ov2;

namespace {

// Gives each member action a free function in the callback form. A target that is not a DialogMenu
// is ignored.
template <void (DialogMenu::*Action)()>
int Call(BaseObject* target, BaseObject*)
{
    if (auto* menu = dynamic_cast<DialogMenu*>(target))
        (menu->*Action)();
    return 0;
}

int ResumeGame(BaseObject*, BaseObject*)
{
    // Each game service is called only when it is set.
    if (const auto& resume = GameServices::Get().resumeGame)
        resume();
    return 0;
}

int StopGame(BaseObject*, BaseObject*)
{
    if (const auto& stop = GameServices::Get().stopGame)
        stop();
    return 0;
}

// The room on screen while no close-up is open over it.
Layout* SingleActiveLayout()
{
    return Level::IsSingleLayoutActive() ? GetCurrentLayout() : nullptr;
}

void OpenNamed(Scene* scene, const std::string& name)
{
    if (scene)
        OpenInScene(scene->createDialog(name), scene);
}

} // namespace

DialogMenu::DialogMenu(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

void DialogMenu::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    SetComponentHandler("BUTTON_HELP", this, &Call<&DialogMenu::OpenHelp>);
    SetComponentHandler("BUTTON_SETTINGS", this, &Call<&DialogMenu::OpenSettings>);
    SetComponentHandler("BUTTON_STOP", this, &Call<&DialogMenu::AskStop>);
    SetComponentHandler("BUTTON_RESUME", this, &Call<&DialogMenu::Resume>);
}

bool DialogMenu::OnShown()
{
    DialogTarnwood::OnShown();
    FadeIn();
    if (Layout* layout = SingleActiveLayout())
        layout->OnMenuOpened();
    return true;
}

void DialogMenu::OnHidden()
{
    if (Layout* layout = SingleActiveLayout())
        layout->OnMenuClosed();
}

void DialogMenu::OpenHelp()
{
    OpenNamed(CurrentScene(), "DIALOG_HELP");
}

void DialogMenu::OpenSettings()
{
    OpenNamed(CurrentScene(), "DIALOG_SETTINGS");
}

void DialogMenu::AskStop()
{
    Scene* scene = CurrentScene();
    // Yes calls StopGame; the other two callbacks are left null.
    SmartPtr<DialogYesNo> question = DialogYesNo::Ask(DialogYesNo::kStopQuestion, "TEXT_MENU_STOP_HEADER", scene,
                                                      &StopGame, nullptr, nullptr, scene);
    OpenInScene(question.Get(), scene);
}

void DialogMenu::Resume()
{
    const std::shared_ptr<ModifierGroup> hide = FadeOutAndClose(nullptr);
    // Without a fade group the game resumes at once.
    if (!hide) {
        ResumeGame(nullptr, nullptr);
        return;
    }
    // Appending to the fade group makes the resume run after the menu has faded and closed.
    Modifier::AddChildBase(hide, ModifierGuiMethod::Create(CurrentScene(), &ResumeGame));
}
