/*
 * Reports the audio manager's effects and music volumes as the engine's sound volumes, and falls
 * back to the engine's own values while no audio manager exists.
 */
#include "scenes/TarnwoodSoundManager.h"

#include "scenes/AudioManager.h"
#include "scenes/TarnwoodMain.h"

float TarnwoodSoundManager::GetSoundVolume() const
{
    const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager();
    return audio ? audio->GetTypeVolume(AudioManager::kSfx) : SoundManager::GetSoundVolume();
}

float TarnwoodSoundManager::GetMusicVolume() const
{
    const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager();
    return audio ? audio->GetTypeVolume(AudioManager::kMusic) : SoundManager::GetMusicVolume();
}
