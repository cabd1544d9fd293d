/*
 * Implements AudioRamp. Start chooses a linear path, Current interpolates along it from the
 * elapsed time, and Advance, which the owner calls each frame, ends it.
 */
#include "scenes/AudioSettings.h"

#include <algorithm>
#include <cmath>

void AudioRamp::SetAtOnce(float value)
{
    target = start = value;
    active = false;
    duration = 1;
    elapsed = 0;
}

void AudioRamp::Start(float from, float to, int durationMs)
{
    if (durationMs <= 0) {
        SetAtOnce(to);
        return;
    }
    if (!active) {
        start = from;
        target = to;
        duration = durationMs;
        active = true;
        elapsed = 0;
        return;
    }
    const float current = Current();
    if (from == to) {
        SetAtOnce(to);
        return;
    }
    const double rate = (double(to) - from) / durationMs;
    // A running ramp keeps the rate of the requested ramp but starts from its current value.
    // Example: at 0.5, Start(1.0, 0.0, 1000) gives a rate of -0.001 per ms and kept = 500, so the
    // ramp reaches 0 in 500 ms. A value already past the target gives kept <= 0 and jumps straight
    // to it.
    const int kept = static_cast<int>((double(to) - current) / rate + 0.5);
    if (kept <= 0) {
        SetAtOnce(to);
        return;
    }
    start = current;
    target = to;
    duration = kept;
    active = true;
    elapsed = 0;
}

float AudioRamp::Current() const
{
    if (!active || duration <= 0 || elapsed >= duration)
        return target;
    return start + (target - start) * float(elapsed) / float(duration);
}

bool AudioRamp::Advance(int elapsedMs)
{
    if (duration <= 0)
        return false;
    elapsed += elapsedMs;
    if (elapsed < duration)
        return false;
    // Setting duration to -1 keeps Advance from reporting another end until the next Start.
    // SetAtOnce leaves duration at 1, so the next Advance of at least 1 ms still reports an end.
    duration = -1;
    elapsed = 0;
    active = false;
    return true;
}
