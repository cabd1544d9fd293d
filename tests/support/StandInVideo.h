/*
 * Each override either bumps a public counter or sets the playing and paused flags, so a test can
 * drive a host and then read how often each call came. Finish lets the test raise the finished
 * notice by hand through SendFinished.
 */
#pragma once
// A video that plays nothing and counts what is asked of it, for the tests
// of its hosts.
#include "engine/render/Video.h"

namespace test {

class StandInVideo : public Ov2::Video {
public:
    explicit StandInVideo(bool exclusive = true) : Ov2::Video("stand-in.avi") { m_ExclusiveDisplay = exclusive; }
    void Play() override
    {
        ++plays;
        playing = true;
        paused = false;
    }
    void Pause() override
    {
        ++pauses;
        // Pausing a video that is not playing leaves paused false, so IsPaused is true only after
        // pausing a playing video.
        paused = playing;
        playing = false;
    }
    void Stop() override
    {
        ++stops;
        playing = paused = false;
    }
    bool IsPlaying() override { return playing; }
    bool IsPaused() override { return paused; }
    int64_t GetPosition() override { return 0; }
    int64_t GetDuration() override { return 0; }
    void Seek(int64_t) override {}
    void Update(int) override { ++updates; }
    void AttachToWindow() override { ++attaches; }
    void Rebuild() override { ++rebuilds; }
    void Paint() override { ++paints; }

    void Finish() { SendFinished(); }

    int plays = 0, pauses = 0, stops = 0, updates = 0, attaches = 0, rebuilds = 0, paints = 0;
    bool playing = false;
    bool paused = false;
};

} // namespace test
