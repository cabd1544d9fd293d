#pragma once
// Value types of the game's audio: the settings of an audio type and of a
// named group (volume, pan and pitch, kept with the game services) and the
// linear ramp of every fade.

#include "game/GameServices.h"

#include <string>

class AudioTypeSettings : public AudioSettings {};

class AudioGroupSettings : public AudioSettings {
public:
    std::string name;
};

// A value moving linearly from start to target over a duration in
// milliseconds; its owner advances it.
class AudioRamp {
public:
    AudioRamp() = default;
    AudioRamp(int duration, float start, float target) : duration(duration), start(start), target(target) {}

    // Starts a ramp from..to over the duration; a running ramp goes on from
    // its current value at the rate of the full ramp. A duration of 0 or
    // less (or a rate that cannot be kept) sets the value at once.
    void Start(float from, float to, int durationMs);
    float Current() const;
    // Only while the duration is above 0; true when the ramp ends now.
    bool Advance(int elapsedMs);

    bool active = false;
    int duration = 0;
    int elapsed = 0;
    float start = 0.0f;
    float target = 1.0f;

private:
    void SetAtOnce(float value);
};
