#pragma once
// The game's settings (the engine's table with the game's defaults and keys)
// and the settings dialog ("DIALOG_SETTINGS"): full screen, effects and
// music volume, hints, credits. The sliders act at once, each with its value
// in percent beside it ("LABEL_FXVALUE", "LABEL_MUSICVALUE"); OK stores.

#include "dialogs/DialogTarnwood.h"
#include "engine/core/app/GameSettings.h"

#include <cstdint>

class TarnwoodPlayer;

class TarnwoodGameSettings : public Ov2::GameSettings {
public:
    // "highquality" false, "soundvolume" 1.0, "musicvolume" 0.2; the files
    // may also set "showhints" and "ambientvolume" (a fraction).
    TarnwoodGameSettings(const std::shared_ptr<Ov2::LuaState>& lua, const std::string& applicationName);

    virtual bool GetShowHints() const;
    virtual void SetShowHints(bool show);
    virtual void SetAmbientVolume(float volume);
};

class DialogSettings : public DialogTarnwood {
public:
    class _Factory : public GameDialogFactory<DialogSettings> {};

    explicit DialogSettings(const std::weak_ptr<Ov2::SceneManager>& sceneManager = {});

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool OnShown() override;
    // Full-screen switch state, the effects preview while its knob is held,
    // the fill bars and the values.
    bool Update(int ms) override;

    void OnOk();
    void OnCancel();
    void OpenCredits();

    uint64_t m_LastPreview = 0;

protected:
    // Milliseconds of the steady clock.
    virtual uint64_t Now() const;

private:
    static TarnwoodPlayer* CurrentPlayer();
};
