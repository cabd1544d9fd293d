/*
 * Implements the sound library interface entirely in memory for tests. Loaded samples, opened
 * streams and playing channels are kept in maps keyed by ids handed out from counters. Plays add
 * Channel entries, and Advance, End, StopChannel, StopStream and Close remove them. Most calls
 * append a text line to calls, which Take drains. Install makes a fresh instance the global
 * library, and Uninstall clears it and turns sound off.
 */
#pragma once
// A stand-in for the sound library that records every call that changes
// something and keeps channels playing until the test ends them. Installed
// for the life of the object (see SetSoundLibrary).
#include "engine/platform/SoundMixer.h"
#include "engine/sound/SoundLibrary.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

class RecordingSoundLibrary : public Ov2::iSoundLibrary {
public:
    // One entry per playing channel. Exactly one of sample and stream is set, and the other stays
    // 0, which no id ever takes. Advance reads a non-zero stream to choose streamLengthMs over the
    // sample's length.
    struct Channel {
        int sample = 0;
        int stream = 0;
        bool paused = false;
        int volume = 255;
        int pan = 128;
        int frequency = 0;
        bool looped = false;
        int playedMs = 0;
    };
    // Frames over frequency give the play length, e.g. 44100 frames at 44100 Hz last 1000 ms.
    struct Sample {
        int frequency = 44100;
        int frames = 44100;
        bool looped = false;
    };

    // What loaded samples report; data must begin "RIFF" or "OggS".
    int sampleFrequency = 44100;
    // Together with sampleFrequency, this sets each later-loaded sample's length; streamLengthMs
    // below sets every stream's length.
    int sampleFrames = 44100;
    int streamLengthMs = 1000;
    // Open stores this in open and returns it, so a test can make opening fail.
    bool openResult = true;
    // Channels left before plays fail; negative: no limit.
    int freeChannels = -1;

    // Entries like "SetVolume 128" or "PlaySample paused", in call order.
    std::vector<std::string> calls;
    std::map<int, Channel> channels;   // the playing ones
    std::map<int, Sample> samples;
    std::map<int, bool> streams;       // stream and its loop flag
    int effectsVolume = 255;
    bool open = false;

    // The test keeps the returned pointer to inspect channels and calls while the engine uses the
    // same object.
    static std::shared_ptr<RecordingSoundLibrary> Install()
    {
        auto library = std::make_shared<RecordingSoundLibrary>();
        Ov2::SetSoundLibrary(library);
        return library;
    }
    static void Uninstall()
    {
        Ov2::SetSoundLibrary(nullptr);
        Ov2::SetSoundEnabled(false);
    }

    // Ends a channel as if it had played out.
    void End(int channel) { channels.erase(channel); }
    // Plays the unpaused channels on: one that does not loop ends once its
    // whole length (at its own rate) has played.
    void Advance(int ms)
    {
        // Erasing yields the next iterator, so the loop skips the increment after an erase. Paused
        // or looped channels never gain time. Example: 4410 frames at 44100 Hz is 100 ms, so
        // Advance(60) twice reaches 120 and ends it. An unknown sample or zero frequency gives
        // length 0, which ends the channel on any Advance. The int64_t product keeps frames*1000
        // from overflowing int.
        for (auto it = channels.begin(); it != channels.end();) {
            Channel& c = it->second;
            if (!c.paused && !c.looped) {
                c.playedMs += ms;
                const int length = c.stream ? streamLengthMs
                                            : (samples.count(c.sample) && samples[c.sample].frequency > 0
                                                   ? int(int64_t(samples[c.sample].frames) * 1000 /
                                                         samples[c.sample].frequency)
                                                   : 0);
                if (c.playedMs >= length) {
                    it = channels.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
    // The calls since the last Take, then forgets them.
    std::vector<std::string> Take()
    {
        // Swapping leaves calls empty for the next round.
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    // The pointer stays valid only until that channel is erased.
    const Channel* Find(int channel) const
    {
        auto it = channels.find(channel);
        return it == channels.end() ? nullptr : &it->second;
    }

    bool Open(int, int) override
    {
        open = openResult;
        return open;
    }
    // Samples and streams survive a Close; only channels end.
    void Close() override
    {
        open = false;
        channels.clear();
        calls.push_back("Close");
    }
    void SetEffectsVolume(int volume) override
    {
        effectsVolume = volume;
        calls.push_back("SetEffectsVolume " + std::to_string(volume));
    }
    // Only the first four bytes are checked. A rejected load returns 0 and, like a successful one,
    // records no call.
    int LoadSampleFromMemory(const void* data, size_t size) override
    {
        if (size < 4 || (std::memcmp(data, "RIFF", 4) != 0 && std::memcmp(data, "OggS", 4) != 0))
            return 0;
        samples[m_NextId] = Sample{sampleFrequency, sampleFrames, false};
        return m_NextId++;
    }
    void FreeSample(int sample) override
    {
        samples.erase(sample);
        calls.push_back("FreeSample " + std::to_string(sample));
    }
    bool SetSampleLoop(int sample, bool looped) override
    {
        auto it = samples.find(sample);
        if (it == samples.end())
            return false;
        it->second.looped = looped;
        calls.push_back("SetSampleLoop " + std::to_string(looped));
        return true;
    }
    int GetSampleFrequency(int sample) override { return samples.count(sample) ? samples[sample].frequency : 0; }
    int GetSampleLength(int sample) override { return samples.count(sample) ? samples[sample].frames : 0; }
    // The call is recorded before the checks, so refused plays appear in calls too. A positive
    // freeChannels is lowered per play and never raised again when channels end.
    int PlaySample(int sample, bool paused) override
    {
        calls.push_back(std::string("PlaySample") + (paused ? " paused" : ""));
        if (!samples.count(sample) || freeChannels == 0)
            return -1;
        if (freeChannels > 0)
            --freeChannels;
        Channel channel;
        channel.sample = sample;
        channel.paused = paused;
        channel.frequency = samples[sample].frequency;
        channel.looped = samples[sample].looped;
        // Channel ids start at 0, so -1 is free to mean failure.
        channels[m_NextChannel] = channel;
        return m_NextChannel++;
    }
    bool StopChannel(int channel) override
    {
        calls.push_back("StopChannel " + std::to_string(channel));
        // This single call ends every channel at once.
        if (channel == Ov2::SoundMixer::kAllChannels) {
            channels.clear();
            return true;
        }
        return channels.erase(channel) > 0;
    }
    bool SetPaused(int channel, bool paused) override
    {
        calls.push_back("SetPaused " + std::to_string(channel) + " " + std::to_string(paused));
        if (channel == Ov2::SoundMixer::kAllChannels) {
            for (auto& entry : channels)
                entry.second.paused = paused;
            return true;
        }
        auto it = channels.find(channel);
        if (it == channels.end())
            return false;
        it->second.paused = paused;
        return true;
    }
    bool IsPlaying(int channel) override { return channels.count(channel) > 0; }
    bool IsPaused(int channel) override { return channels.count(channel) && channels[channel].paused; }
    bool SetVolume(int channel, int volume) override
    {
        calls.push_back("SetVolume " + std::to_string(volume));
        auto it = channels.find(channel);
        // The comma expression stores the volume and yields true only when the channel exists; the
        // call is recorded either way.
        return it != channels.end() && (it->second.volume = volume, true);
    }
    bool SetPan(int channel, int pan) override
    {
        calls.push_back("SetPan " + std::to_string(pan));
        auto it = channels.find(channel);
        return it != channels.end() && (it->second.pan = pan, true);
    }
    bool SetFrequency(int channel, int frequency) override
    {
        calls.push_back("SetFrequency " + std::to_string(frequency));
        auto it = channels.find(channel);
        return it != channels.end() && (it->second.frequency = frequency, true);
    }
    int GetPosition(int) override { return 0; }
    int OpenStream(const std::string& path) override
    {
        calls.push_back("OpenStream " + path);
        streams[m_NextId] = false;
        return m_NextId++;
    }
    int OpenStreamFromMemory(const void* data, size_t size) override
    {
        calls.push_back("OpenStreamFromMemory");
        // LoadSampleFromMemory checks the header and also stores a sample under the current id, so
        // the stream takes the next one: a first call leaves sample 1 and returns stream 2.
        return LoadSampleFromMemory(data, size) ? (streams[m_NextId] = false, m_NextId++) : 0;
    }
    bool SetStreamLoop(int stream, bool looped) override
    {
        calls.push_back("SetStreamLoop " + std::to_string(looped));
        return streams.count(stream) && (streams[stream] = looped, true);
    }
    // Here freeChannels is only compared with 0.
    int PlayStream(int stream) override
    {
        calls.push_back("PlayStream");
        if (!streams.count(stream) || freeChannels == 0)
            return -1;
        Channel channel;
        channel.stream = stream;
        // The loop flag is copied at play time, so a later SetStreamLoop does not reach a channel
        // already playing.
        channel.looped = streams[stream];
        channels[m_NextChannel] = channel;
        return m_NextChannel++;
    }
    // Only the lowest-id channel playing the stream ends. Returning straight after the erase
    // avoids using the invalidated iterator.
    bool StopStream(int stream) override
    {
        calls.push_back("StopStream");
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            if (it->second.stream == stream) {
                channels.erase(it);
                return true;
            }
        }
        return false;
    }
    // Channels still playing the stream are left in place.
    void CloseStream(int stream) override
    {
        calls.push_back("CloseStream");
        streams.erase(stream);
    }
    int GetStreamLengthMs(int stream) override { return streams.count(stream) ? streamLengthMs : 0; }
    int GetStreamPositionMs(int) override { return 0; }

private:
    // Samples and streams share this counter, which starts at 1 so that 0 can mean a failed load.
    int m_NextId = 1;
    int m_NextChannel = 0;
};

} // namespace test
