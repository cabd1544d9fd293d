/*
 * The button and the switch both send PlaySound to one static helper, which looks up the event's
 * sound name on the button and plays it through the running game's audio manager.
 */
#include "scenes/TarnwoodButton.h"

#include "scenes/AudioManager.h"
#include "scenes/TarnwoodMain.h"

void TarnwoodButton::PlaySound(const std::string& slot)
{
    PlayDefinition(*this, slot);
}

void TarnwoodButton::PlayDefinition(const Ov2::Button& button, const std::string& slot)
{
    const std::string name = button.GetSoundName(slot);
    if (name.empty())
        return;
    if (const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager())
        audio->PlaySound(name);
}

void TarnwoodSwitch::PlaySound(const std::string& slot)
{
    TarnwoodButton::PlayDefinition(*this, slot);
}
