/*
 * Base for the game's dialogs. It reads two flags, darken background and show/hide sound, from
 * property nodes or Lua tables, plays the show sound and darkens on show, and hides the dialog
 * while a later one that takes its place covers it. FadeIn blocks input until its alpha modifier
 * ends; FadeOutAndClose blocks input, cancels a running fade-in, fades to zero, closes and then
 * plays the hide sound. Small helpers look up texts and integer constants and play sounds through
 * the application and the game services.
 */
#include "dialogs/DialogTarnwood.h"

#include "engine/core/app/Application.h"
#include "engine/gui/SceneManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/script/BasicProperties.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"

using namespace Ov2;

namespace {

// Plays the hide sound after the close; it targets no node, so it still runs
// once the dialog has left the scene.
class HideSoundStep : public Modifier {
public:
    void Update(int) override { Finish(); }
    void Finish() override
    {
        // The finished bit makes the sound play once even when both Update and Finish run.
        if (HasFinishedBit())
            return;
        SetFinishedBit();
        DialogTarnwood::PlayHideSound();
    }
};

// False when the key is absent, leaving out as it was; any non-empty value other than "false" is
// true, so "0" also reads as true.
bool ReadSwitch(const PropertyNode& node, const char* id, bool& out)
{
    const std::shared_ptr<PropertyValue> value = node.GetValue(id);
    if (!value)
        return false;
    out = !value->GetString().empty() && value->GetString() != "false";
    return true;
}

// A dialog that takes the place of what it covers, opened after the dialog
// in the dialog's scene.
bool CoveredByOneInItsPlace(const Dialog& dialog)
{
    const auto* scene = dynamic_cast<const Scene*>(dialog.GetParent());
    if (!scene)
        return false;
    const OvVector<SmartPtr<Dialog>>& dialogs = scene->GetDialogs();
    bool above = false;
    // Only dialogs after this one in the scene's list count; if the dialog is not in the list,
    // none does.
    for (int32_t i = 0; i < dialogs.Size(); ++i) {
        if (dialogs[i].Get() == &dialog)
            above = true;
        else if (above) {
            const auto* later = dynamic_cast<const DialogTarnwood*>(dialogs[i].Get());
            if (later && later->TakesThePlaceOfThoseUnder())
                return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<SceneManager> CurrentSceneManager()
{
    return gApplication ? gApplication->GetSceneManager() : nullptr;
}

std::string DialogText::Get(const std::string& key)
{
    const std::shared_ptr<BasicProperties> tables = gApplication ? gApplication->GetBasicProperties() : nullptr;
    return tables ? tables->getString(key) : std::string();
}

int DialogText::ConstantInt(const std::string& key)
{
    const std::shared_ptr<BasicProperties> tables = gApplication ? gApplication->GetBasicProperties() : nullptr;
    return tables ? tables->Integer()[key] : 0;
}

// False when there is no sound service or it reports failure.
bool PlayDialogSound(const std::string& definition)
{
    const auto& play = GameServices::Get().playSound;
    return play && play(definition);
}

DialogTarnwood::DialogTarnwood(const std::weak_ptr<SceneManager>& sceneManager) : Dialog(sceneManager) {}

DialogTarnwood::~DialogTarnwood()
{
    m_CurrentFade.reset();
}

void DialogTarnwood::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Dialog::SetupFromProperties(node);
    if (!node)
        return;
    ReadSwitch(*node, "dodarkenbackground", m_DarkenBackground);
    ReadSwitch(*node, "playshowhidesound", m_PlayShowHideSound);
}

void DialogTarnwood::SetupFromLua(const LuaVar& table)
{
    Dialog::SetupFromLua(table);
    if (!table.IsTable())
        return;
    table.TryGetBoolField("dodarkenbackground|doDarkenBackground", m_DarkenBackground);
    table.TryGetBoolField("playshowhidesound|playShowHideSound", m_PlayShowHideSound);
}

bool DialogTarnwood::OnShown()
{
    if (m_PlayShowHideSound)
        PlayDialogSound("DIALOG_SHOW");
    if (m_DarkenBackground)
        DarkenBackground(0.5f);
    return true;
}

bool DialogTarnwood::Update(int ms)
{
    const bool result = Dialog::Update(ms);
    // Rechecked every frame, so the dialog shows again once the covering dialog has gone.
    SetVisible(!CoveredByOneInItsPlace(*this));
    return result;
}

Scene* DialogTarnwood::CurrentScene() const
{
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    return manager ? manager->GetCurrentScene() : nullptr;
}

void DialogTarnwood::BlockInput()
{
    if (IsSelfInputActive())
        SetSelfInputActive(false);
    SetChildrenInputActive(false);
}

std::shared_ptr<ModifierGroup> DialogTarnwood::FadeIn()
{
    BlockInput();
    SetAlpha(0.0f);
    m_CurrentFade = AnimTree::CreateSceneGroup("DialogTarnwood.Show");
    // m_FadeIn keeps only a weak hold, so OnFadeOutStarted can cancel the fade-in while it still
    // runs.
    m_FadeIn = m_CurrentFade;
    if (!m_CurrentFade->GetParent()) {
        // No scene runs the fade: the dialog shows at once.
        SetAlpha(1.0f);
        OnFadeInFinished();
        return nullptr;
    }
    // The alpha rises over "DIALOG_FADE_TIME"; OnFadeInFinished is its child, so input comes back
    // only after the fade ends.
    ModifierPtr fade = m_CurrentFade->AddChild(ModifierAlpha::Create(this, 1.0f, DialogText::ConstantInt("DIALOG_FADE_TIME")));
    fade->AddChild(ModifierMethod<DialogTarnwood>::Create(this, &DialogTarnwood::OnFadeInFinished));
    return m_CurrentFade;
}

void DialogTarnwood::OnFadeInFinished()
{
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    m_CurrentFade.reset();
}

std::shared_ptr<ModifierGroup> DialogTarnwood::FadeOutAndClose(const ModifierPtr& parent)
{
    BlockInput();
    ModifierPtr holder = parent;
    // A given parent runs the fade; otherwise the current scene's modifier group does.
    if (!holder) {
        Scene* scene = CurrentScene();
        holder = scene ? scene->GetModifierGroup() : nullptr;
    }
    if (!holder) {
        // Nothing would run the fade: the dialog goes at once.
        Close();
        if (m_PlayShowHideSound)
            PlayHideSound();
        return nullptr;
    }
    m_CurrentFade = ModifierGroup::CreateIn(holder, "DialogTarnwood.Hide");
    // Steps run in order: OnFadeOutStarted, the fade to zero, Close, then the hide sound when
    // enabled.
    m_CurrentFade->AddChild(ModifierMethod<DialogTarnwood>::Create(this, &DialogTarnwood::OnFadeOutStarted));
    ModifierPtr fade = m_CurrentFade->AddChild(ModifierAlpha::Create(this, 0.0f, DialogText::ConstantInt("DIALOG_FADE_TIME")));
    ModifierPtr close = fade->AddChild(ModifierMethod<Dialog>::Create(this, &Dialog::Close));
    if (m_PlayShowHideSound)
        close->AddChild(std::make_shared<HideSoundStep>());
    return m_CurrentFade;
}

void DialogTarnwood::OnFadeOutStarted()
{
    // A fade-in left running would fight the fade-out and give input back.
    Modifier::Cancel(m_FadeIn.lock());
    BlockInput();
}

void DialogTarnwood::Dismiss()
{
    FadeOutAndClose(nullptr);
}

void DialogTarnwood::PlayHideSound()
{
    PlayDialogSound("DIALOG_HIDE");
}

int DialogTarnwood::DismissCallback(BaseObject* target, BaseObject*)
{
    // A target of another type is ignored; 0 is returned in each case.
    if (auto* dialog = dynamic_cast<DialogTarnwood*>(target))
        dialog->Dismiss();
    return 0;
}
