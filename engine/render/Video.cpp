/*
 * Holds the parts shared by every video: a process-wide replaceable clock, the end message, the
 * conversions between volumes and gains, and the factory that makes a LibavVideo player. The clock
 * and the sound services are function-local statics, created on first use and shared by all
 * videos.
 */
#include "engine/render/Video.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindow.h"
#include "engine/platform/Clock.h"
#include "engine/render/LibavVideo.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

Video::Clock& SetVideoClock()
{
    // Empty until SetClock installs one; the same object serves both reading and replacing the
    // clock.
    static Video::Clock clock;
    return clock;
}

} // namespace

Video::Video(const std::string& fileName) : m_FileName(fileName) {}

Video::~Video() = default;

void Video::PlayAt(int64_t milliseconds)
{
    Play();
    Seek(milliseconds);
}

std::string Video::ToString() const
{
    return ToStringable::ToString() + "File: " + m_FileName + "; ";
}

void Video::SendFinished()
{
    // The payload is the raw address of this video, which listeners compare by identity; it
    // carries no ownership.
    Send(Message(kMsgVideoFinished, std::make_shared<TemplateMessageData<void*>>(static_cast<void*>(this))));
}

int Video::ComputeAudioVolume(float videoVolume, float soundVolume, bool muted, bool audible)
{
    if (!audible || muted || soundVolume <= 0.0f)
        return kSilentVolume;
    const float v = std::clamp(videoVolume * soundVolume, 0.0f, 1.0f);
    // Example: video 0.5 and sound 0.5 give v = 0.25, sqrt 0.5, and 0.5 x 4000 - 4000 = -2000.
    return static_cast<int>(std::sqrt(v) * 4000.0f - 4000.0f);
}

float Video::GainOfVolume(int volume)
{
    if (volume <= kSilentVolume)
        return 0.0f;
    // Example: -2000 gives 10^-1 = 0.1, and 0 gives a gain of 1.
    return std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
}

int Video::CurrentAudioVolume() const
{
    const VideoSoundServices& sound = VideoSoundServices::Get();
    const std::shared_ptr<GameWindow> window = GetMainGameWindow();
    // Without a main window the video counts as audible; with one, it must be active, not
    // minimized and not session-locked.
    const bool audible =
        !window || (window->IsActive() && !window->IsMinimized() && !window->IsSessionLocked());
    // Empty services give full sound volume and no mute.
    const float soundVolume = sound.getSoundVolume ? sound.getSoundVolume() : 1.0f;
    const bool muted = sound.isSoundMuted && sound.isSoundMuted();
    return ComputeAudioVolume(m_Volume, soundVolume, muted, audible);
}

Video::Clock Video::SetClock(Clock clock)
{
    // The swap installs the new clock and leaves the previous one in the parameter, which is
    // returned.
    std::swap(SetVideoClock(), clock);
    return clock;
}

int64_t Video::ClockNow()
{
    const Clock& clock = SetVideoClock();
    // An empty clock falls back to the platform's milliseconds.
    return clock ? clock() : static_cast<int64_t>(Platform::GetMilliseconds());
}

bool Video::HasSetClock()
{
    return bool(SetVideoClock());
}

std::shared_ptr<Video> Video::Create(const std::string& name)
{
    const std::string fileName = name + ".avi";
    // The second argument is true when AcceptDataFileName refuses the file name.
    return std::make_shared<LibavVideo>(fileName, !AcceptDataFileName(fileName, "Video"));
}

VideoSoundServices& VideoSoundServices::Get()
{
    static VideoSoundServices services;
    return services;
}

} // namespace Ov2
