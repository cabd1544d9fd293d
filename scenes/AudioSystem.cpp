/*
 * Keeps the process-wide flag that tells the loader thread the audio manager has a back end. Also
 * implements MixerAudio on the engine's sound library: its Init registers the sample and stream
 * classes and sets the sound manager's sound and music volumes to 1.
 */
#include "scenes/AudioSystem.h"

#include "engine/core/app/Application.h"
#include "engine/platform/SoundMixer.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/sound/SoundManager.h"
#include "scenes/TarnwoodSound.h"

#include <atomic>

using namespace Ov2;

namespace {
// Atomic because the main thread writes it while the loader thread reads it.
std::atomic<bool> gAudioSystemPresent{false};
}

bool IsAudioReady()
{
    return IsSoundEnabled() && gAudioSystemPresent.load();
}

void SetAudioSystemPresent(bool present)
{
    gAudioSystemPresent.store(present);
}

// The mix rate and channel count are not used, and Init fails when there is no object factory.
bool MixerAudio::Init(int, int)
{
    if (!RegisterFactories())
        return false;
    if (gApplication) {
        if (const std::shared_ptr<SoundManager>& manager = gApplication->GetSoundManager()) {
            manager->SetSoundVolume(1.0f);
            manager->SetMusicVolume(1.0f);
        }
    }
    return true;
}

bool MixerAudio::PauseAll(bool paused)
{
    // Returns false when audio is not ready or the library fails; the manager then pauses its
    // tracks one by one.
    return IsAudioReady() && SoundLibrary().SetPaused(SoundMixer::kAllChannels, paused);
}

bool MixerAudio::StopAll(int timeMs)
{
    // Only an immediate stop is done; a positive time returns false and stops nothing.
    return IsAudioReady() && timeMs <= 0 && SoundLibrary().StopChannel(SoundMixer::kAllChannels);
}

bool MixerAudio::RegisterFactories()
{
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (!factory)
        return false;
    factory->RegisterSharedFactory("SoundSample", std::make_shared<MixerSample::_Factory>());
    factory->RegisterSharedFactory("SoundStream", std::make_shared<MixerStream::_Factory>());
    return true;
}
