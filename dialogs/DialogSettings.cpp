/*
 * Holds the game's settings defaults and accessors, and the settings dialog. SetupFromProperties
 * loads the switches and sliders from the settings, the window and the current player, sends
 * slider changes to the volume services and routes the buttons through Call. Update runs every
 * frame: it enables the full-screen switch, plays an effects preview while the knob is held, clips
 * the fill bars and prints the percentages. OnOk writes everything to the settings, saves and
 * applies full screen, then runs OnCancel, which reapplies volumes and hints and dismisses; a
 * failed save opens a notice after that.
 */
#include "dialogs/DialogSettings.h"

#include "dialogs/DialogYesNo.h"
#include "engine/core/app/Application.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindowSDL.h"
#include "engine/gui/Button.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Switch.h"
#include "engine/platform/Clock.h"
#include "engine/script/PlayerManager.h"
#include "game/GameServices.h"
#include "game/TarnwoodPlayer.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

// Each key is declared with its type before any value is set; the two volumes go through the base
// class's setters.
TarnwoodGameSettings::TarnwoodGameSettings(const std::shared_ptr<LuaState>& lua, const std::string& applicationName)
    : GameSettings(lua, applicationName)
{
    DefineSetting("highquality", SettingValue::kBoolean);
    DefineSetting("showhints", SettingValue::kBoolean);
    DefineSetting("ambientvolume", SettingValue::kNumber);
    m_Table.Field("highquality").SetBool(false);
    SetSoundVolume(1.0f);
    SetMusicVolume(0.2f);
}

bool TarnwoodGameSettings::GetShowHints() const
{
    return m_Table.Get("showhints").ToBool();
}

void TarnwoodGameSettings::SetShowHints(bool show)
{
    m_Table.Field("showhints").SetBool(show);
}

void TarnwoodGameSettings::SetAmbientVolume(float volume)
{
    m_Table.Field("ambientvolume").SetFloat(volume);
}

namespace {

// Slider moves reach the running game at once through the service, when one is set; the stored
// settings change only in OnOk.
int SetSfxVolume(BaseObject*, BaseObject* sender)
{
    const auto* slider = dynamic_cast<Slider*>(sender);
    if (slider && GameServices::Get().setSfxVolume)
        GameServices::Get().setSfxVolume(slider->GetValue());
    return 0;
}

int SetMusicVolume(BaseObject*, BaseObject* sender)
{
    const auto* slider = dynamic_cast<Slider*>(sender);
    if (slider && GameServices::Get().setMusicVolume)
        GameServices::Get().setMusicVolume(slider->GetValue());
    return 0;
}

// One instance per member function, so every button gets a plain function that finds the dialog
// from its target; a target of another type does nothing.
template <void (DialogSettings::*Action)()>
int Call(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogSettings*>(target))
        (dialog->*Action)();
    return 0;
}

// The slider's value as a share of its range, in whole percent.
void ShowPercent(Label* label, const Slider* slider)
{
    if (!label || !slider)
        return;
    // For example min 0, max 1 and value 0.456 give 45.6, rounded to "46%"; an empty or reversed
    // range gives "0%".
    const float range = slider->GetMaxValue() - slider->GetMinValue();
    const float share = range > 0.0f ? (slider->GetValue() - slider->GetMinValue()) / range : 0.0f;
    label->SetText(std::to_string(std::lround(std::clamp(share, 0.0f, 1.0f) * 100.0f)) + "%");
}

// Clips the bar to the part left of the slider's knob.
void FillUpTo(Sprite* bar, Slider* slider, float height)
{
    if (!bar || !slider || !slider->GetKnob())
        return;
    // The width is the knob's global x less the bar's, so the bar fills up to the knob; the height
    // comes from the caller.
    bar->SetClipRect(RectangleF(0.0f, 0.0f, slider->GetKnob()->GetGlobalX() - bar->GetGlobalX(), height));
}

} // namespace

DialogSettings::DialogSettings(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

// Null when there is no application, no player manager, or the current player is not a
// TarnwoodPlayer.
TarnwoodPlayer* DialogSettings::CurrentPlayer()
{
    const std::shared_ptr<PlayerManager> players = gApplication ? gApplication->GetPlayerManager() : nullptr;
    return players ? dynamic_cast<TarnwoodPlayer*>(players->GetCurrentPlayer().get()) : nullptr;
}

uint64_t DialogSettings::Now() const
{
    return Platform::GetMilliseconds();
}

void DialogSettings::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    const std::shared_ptr<GameSettings> settings = gApplication ? gApplication->GetSettings() : nullptr;
    const std::shared_ptr<GameWindowSDL> window = gApplication ? gApplication->GetGameWindow() : nullptr;

    if (auto* fullscreen = Find<Switch>("SWITCH_FULLSCREEN")) {
        fullscreen->SetLabelNode(FindChild("LABEL_FULLSCREEN", true));
        fullscreen->SetChecked(window && window->IsShownFullscreen());
    }
    auto* fx = Find<Slider>("SLIDER_FXVOL");
    auto* music = Find<Slider>("SLIDER_MUSICVOL");
    if (fx && settings)
        fx->SetValue(settings->GetSoundVolume());
    if (music && settings)
        music->SetValue(settings->GetMusicVolume());
    if (fx) {
        fx->SetTarget(this);
        fx->m_NativeFunction = &SetSfxVolume;
    }
    if (music) {
        music->SetTarget(this);
        music->m_NativeFunction = &SetMusicVolume;
    }
    SetComponentCallback("BUTTON_INFO", &Call<&DialogSettings::OpenCredits>);
    SetComponentCallback("BUTTON_OK", &Call<&DialogSettings::OnOk>);
    SetComponentCallback("BUTTON_CANCEL", &Call<&DialogSettings::OnCancel>);
    if (auto* hints = Find<Switch>("SWITCH_SHOWHINTS")) {
        hints->SetLabelNode(FindChild("LABEL_SHOWHINTS", true));
        const TarnwoodPlayer* player = CurrentPlayer();
        hints->SetChecked(player && player->m_ShowHints);
    }
    // Each bar becomes its slider's first child, drawn under the knob.
    for (const auto& [barName, slider] : {std::make_pair("SLIDER_MUSICFULL", music), std::make_pair("SLIDER_FXFULL", fx)}) {
        GameNode* bar = FindChild(barName, true);
        if (!bar || !slider)
            continue;
        // The bar moves under the slider and behind the slider's former first child, if any.
        GameNode::BecomeChildOf(bar, slider);
        if (GameNode* first = slider->GetFirstChild(); first && first != bar)
            GameNode::MoveBehind(bar, first);
        bar->SetObsolete(false);
    }
}

bool DialogSettings::OnShown()
{
    DialogTarnwood::OnShown();
    FadeIn();
    return true;
}

bool DialogSettings::Update(int ms)
{
    DialogTarnwood::Update(ms);
    const std::shared_ptr<GameWindowSDL> window = gApplication ? gApplication->GetGameWindow() : nullptr;
    if (auto* fullscreen = Find<Switch>("SWITCH_FULLSCREEN"); fullscreen && window)
        fullscreen->SetEnabled(!window->IsShownFullscreen() || window->FitsOnScreen());

    auto* fx = Find<Slider>("SLIDER_FXVOL");
    const uint64_t now = Now();
    // The preview plays at most once every 500 ms while the knob stays pressed.
    if (fx && fx->GetKnob() && (fx->GetKnob()->GetStateFlags() & Button::StatePressed) && now > m_LastPreview + 500) {
        m_LastPreview = now;
        // The value picks one of the numbered sounds, e.g. max 1 and value 0.5 give floor(0.5 * 5
        // / 2) + 1 = 2, so "SLIDER_SFX_2"; values 0 to 1 give 1 to 3.
        const int n = static_cast<int>(std::floor(fx->GetValue() * 5.0f / (fx->GetMaxValue() + 1.0f))) + 1;
        PlayDialogSound("SLIDER_SFX_" + std::to_string(n));
    }

    int width = 0, height = 0;
    const auto& area = GuiServices::Get().getGameAreaSize;
    // Without the game-area service, or when it fails, the screen height is used.
    if (!area || !area(width, height))
        height = GameServices::Get().screenHeight;
    auto* music = Find<Slider>("SLIDER_MUSICVOL");
    FillUpTo(Find<Sprite>("SLIDER_MUSICFULL"), music, static_cast<float>(height));
    FillUpTo(Find<Sprite>("SLIDER_FXFULL"), fx, static_cast<float>(height));
    ShowPercent(Find<Label>("LABEL_MUSICVALUE"), music);
    ShowPercent(Find<Label>("LABEL_FXVALUE"), fx);
    return true;
}

void DialogSettings::OnOk()
{
    const std::shared_ptr<GameSettings> settings = gApplication ? gApplication->GetSettings() : nullptr;
    const auto* fullscreen = Find<Switch>("SWITCH_FULLSCREEN");
    const bool wantFullscreen = fullscreen && fullscreen->IsChecked();
    bool saved = true;
    if (settings) {
        settings->SetFullscreen(wantFullscreen);
        if (const auto* fx = Find<Slider>("SLIDER_FXVOL"))
            settings->SetSoundVolume(fx->GetValue());
        if (const auto* music = Find<Slider>("SLIDER_MUSICVOL"))
            settings->SetMusicVolume(music->GetValue());
        if (auto* game = dynamic_cast<TarnwoodGameSettings*>(settings.get())) {
            const auto* hints = Find<Switch>("SWITCH_SHOWHINTS");
            game->SetShowHints(hints && hints->IsChecked());
        }
        ClearLastWriteFailure();
        saved = settings->Save();
    }
    // The window's full-screen state is applied even when there are no settings to store.
    if (const std::shared_ptr<GameWindowSDL> window = gApplication ? gApplication->GetGameWindow() : nullptr)
        window->SetFullscreen(wantFullscreen);
    // The scene is taken before OnCancel dismisses the dialog, so the save-failed notice opens in
    // the same scene.
    Scene* scene = CurrentScene();
    OnCancel();
    if (!saved)
        DialogYesNo::OpenSaveFailed(scene);
}

// Keeps the shown choices: the slider volumes are applied again, and the player's hint flag
// follows the switch; turning hints off also clears m_DontShowHints.
void DialogSettings::OnCancel()
{
    const GameServices& services = GameServices::Get();
    if (const auto* fx = Find<Slider>("SLIDER_FXVOL"); fx && services.setSfxVolume)
        services.setSfxVolume(fx->GetValue());
    if (const auto* music = Find<Slider>("SLIDER_MUSICVOL"); music && services.setMusicVolume)
        services.setMusicVolume(music->GetValue());
    if (TarnwoodPlayer* player = CurrentPlayer()) {
        const auto* hints = Find<Switch>("SWITCH_SHOWHINTS");
        const bool show = hints && hints->IsChecked();
        if (!show)
            player->m_DontShowHints.Clear();
        player->m_ShowHints = show;
    }
    Dismiss();
}

void DialogSettings::OpenCredits()
{
    Scene* scene = CurrentScene();
    // Nothing opens when no scene is current.
    if (scene)
        OpenInScene(scene->createDialog("DIALOG_CREDITS"), scene);
}
