#include "scenes/SceneTarnwood.h"

#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/script/BasicProperties.h"
#include "game/Game.h"
#include "game/Level.h"
#include "scenes/TarnwoodMain.h"

using namespace Ov2;

SceneTarnwood::SceneTarnwood(const std::shared_ptr<SceneManager>& manager) : Scene(manager) {}

bool SceneTarnwood::AcceptsQuit()
{
    if (const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance())
        main->RequestQuit();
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
    if (game && game->GetState() == Game::kRunning && game->GetLevel())
        game->GetLevel()->Tick(ms);
    return result;
}

bool SceneTarnwood::IsCurrentScene()
{
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    return manager && manager->GetCurrentSceneOrTransition() == this;
}

void SceneTarnwood::OnEvent(Event&) {}

void SceneTarnwood::OnShownOrHidden()
{
    RemoveDialog(*this, TarnwoodMain::kQuitQuestion);
    TarnwoodMain::SetQuitDeadline(0);
}

namespace {

Dialog* CreateDialog(Scene& scene, const std::string& name)
{
    Dialog* dialog = scene.createDialog(name);
    if (!dialog)
        LogPrintf("Scene \"%s\": the data make no dialog \"%s\"\n", scene.GetName().c_str(), name.c_str());
    return dialog;
}

void SetLabelText(Dialog& dialog, const char* label, const std::string& key)
{
    auto* text = dynamic_cast<Label*>(dialog.FindChild(label, true));
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    const std::shared_ptr<BasicProperties> tables = main ? main->GetBasicProperties() : nullptr;
    if (text && tables)
        text->SetText(tables->getString(key));
}

} // namespace

Dialog* SceneTarnwood::OpenDialog(Scene& scene, const std::string& name)
{
    Dialog* dialog = CreateDialog(scene, name);
    if (dialog)
        scene.OpenDialog(dialog);
    return dialog;
}

Dialog* SceneTarnwood::Ask(Scene& scene, const std::string& messageKey, const std::string& headerKey,
                           BaseObject* yesTarget, iGuiMethod::NativeFunction yes, BaseObject* noTarget,
                           iGuiMethod::NativeFunction no)
{
    RemoveDialog(scene, messageKey);
    Dialog* question = CreateDialog(scene, "DIALOG_YESNO");
    if (!question)
        return nullptr;
    question->SetName(messageKey);
    question->SetComponentHandler("BUTTON_YES", yes && yesTarget ? yesTarget : question,
                                  yes ? yes : &Dialog::CloseCallback);
    question->SetComponentHandler("BUTTON_NO", no && noTarget ? noTarget : question, no ? no : &Dialog::CloseCallback);
    SetLabelText(*question, "HEADER", headerKey);
    SetLabelText(*question, "MESSAGE", messageKey);
    return question;
}

void SceneTarnwood::RemoveDialog(Scene& scene, const std::string& name)
{
    if (Dialog* dialog = scene.FindDialog(name))
        scene.RemoveDialog(dialog);
}
