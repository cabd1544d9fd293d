/*
 * Plays decoded sound through OpenAL on a fixed pool of sources, behind static SoundMixer calls
 * that all share one process-wide Mixer guarded by a single mutex. Samples are decoded whole by
 * libsndfile into one buffer each. Streams either decode a file piece by piece or take PCM pushed
 * by the caller, and they rotate a small set of buffers through one source. A worker thread
 * started by Open wakes every service period to refill stream queues under the same lock, and
 * Close stops and joins it before freeing sources, buffers and the device. Each play returns a
 * handle that combines a channel slot with that slot's generation, so the handle goes stale once
 * its sound ends or its slot is reused.
 */
#include "engine/platform/SoundMixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"

namespace Ov2 {
namespace {

// A handle decodes back with handle % kMaxChannels for the slot and handle / kMaxChannels for the
// generation, so slot 5 at generation 3 gives 3*256+5 = 773. Open also caps the channel count at
// this value.
constexpr int kMaxChannels = 256;     // channel handles: generation * kMaxChannels + index
// Each stream cycles this many buffers. At 8192 frames each and 44100 Hz, each buffer lasts about
// 186 ms and all of them together about 743 ms.
constexpr int kStreamBuffers = 4;
constexpr int kStreamBufferFrames = 8192;
// How long the worker sleeps between refills unless woken; this is far below one buffer's
// duration, so a source seldom runs dry.
constexpr auto kStreamServicePeriod = std::chrono::milliseconds(15);
// Longest sound accepted (frames): about 25 minutes at 44100 Hz.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 26;
constexpr float kPi = 3.14159265358979f;

// A file read by libsndfile, from disk or from a copy in memory.
class Decoder {
public:
    // Returns null when libsndfile cannot open the file or Check rejects its header; the
    // unique_ptr then closes any file that was opened.
    static std::unique_ptr<Decoder> FromPath(const std::string& path) {
        std::unique_ptr<Decoder> decoder(new Decoder);
        decoder->m_file = sf_open(path.c_str(), SFM_READ, &decoder->m_info);
        return decoder->Check() ? std::move(decoder) : nullptr;
    }

    // Copies the bytes, so the caller's buffer may be freed once this returns; libsndfile reads
    // the copy through MemoryIo, with this decoder as its user pointer.
    static std::unique_ptr<Decoder> FromMemory(const void* data, size_t size) {
        if (!data || size == 0) {
            return nullptr;
        }
        std::unique_ptr<Decoder> decoder(new Decoder);
        const auto* bytes = static_cast<const uint8_t*>(data);
        decoder->m_memory.assign(bytes, bytes + size);
        decoder->m_file = sf_open_virtual(&MemoryIo(), SFM_READ, &decoder->m_info, decoder.get());
        return decoder->Check() ? std::move(decoder) : nullptr;
    }

    ~Decoder() {
        if (m_file) {
            sf_close(m_file);
        }
    }

    int Frequency() const { return m_info.samplerate; }
    int Channels() const { return m_info.channels; }
    int64_t Frames() const { return m_info.frames; }
    // Only 16-bit mono or stereo, since Check admits one or two channels and Read yields shorts.
    ALenum Format() const { return m_info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

    // Reads up to frameCount frames; fewer only at the end of the data.
    size_t Read(int16_t* out, size_t frameCount) {
        size_t done = 0;
        while (done < frameCount) {
            // sf_readf_short may return fewer frames than asked, so the loop asks again for the
            // rest. out advances by frames times channels because samples are interleaved. A
            // return of zero or less ends the loop.
            sf_count_t got = sf_readf_short(m_file, out + done * m_info.channels,
                                            static_cast<sf_count_t>(frameCount - done));
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        return done;
    }

    // Used before every stream play and by a looping stream at the end of the file; returns false
    // if libsndfile cannot seek.
    bool Rewind() { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    // libsndfile reads the SF_INFO it is given on open, and for reading it expects the format
    // field to be zero.
    Decoder() { std::memset(&m_info, 0, sizeof m_info); }

    // Rejects empty files, files over kMaxFrames, a rate of zero or less, and anything but one or
    // two channels; callers rely on these limits when sizing PCM buffers, choosing a format and
    // dividing by the rate.
    bool Check() const {
        return m_file && m_info.frames > 0 && m_info.frames <= kMaxFrames && m_info.samplerate > 0 &&
               (m_info.channels == 1 || m_info.channels == 2);
    }

    // One static callback table serves every in-memory decoder, and each call gets its decoder
    // back through the user pointer. The callbacks are, in order: length, seek, read, write (which
    // writes nothing, as files are opened only for reading) and tell.
    static SF_VIRTUAL_IO& MemoryIo() {
        static SF_VIRTUAL_IO io = {
            [](void* self) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Decoder*>(self)->m_memory.size()); },
            [](sf_count_t offset, int whence, void* self) -> sf_count_t {
                auto* d = static_cast<Decoder*>(self);
                // Seeking to the exact end is allowed. A target before the start or past the end
                // returns -1 and leaves the position unchanged; for example, with 100 bytes,
                // position 90 and SEEK_CUR +20, the target 110 fails.
                sf_count_t base = whence == SEEK_CUR ? d->m_position
                                  : whence == SEEK_END ? static_cast<sf_count_t>(d->m_memory.size())
                                                       : 0;
                sf_count_t target = base + offset;
                if (target < 0 || target > static_cast<sf_count_t>(d->m_memory.size())) {
                    return -1;
                }
                d->m_position = target;
                return target;
            },
            [](void* out, sf_count_t count, void* self) -> sf_count_t {
                auto* d = static_cast<Decoder*>(self);
                sf_count_t left = static_cast<sf_count_t>(d->m_memory.size()) - d->m_position;
                // Clamped to what is left, so a read at the end copies zero bytes; the max also
                // turns a count of zero or less into zero.
                sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
                std::memcpy(out, d->m_memory.data() + d->m_position, static_cast<size_t>(n));
                d->m_position += n;
                return n;
            },
            [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](void* self) -> sf_count_t { return static_cast<Decoder*>(self)->m_position; },
        };
        return io;
    }

    SNDFILE* m_file = nullptr;
    SF_INFO m_info;
    std::vector<uint8_t> m_memory;
    sf_count_t m_position = 0;
};

// One sound decoded whole into a single OpenAL buffer; looped is applied to the source each time
// the sound is played.
struct Sample {
    ALuint buffer = 0;
    int frequency = 0;
    int frames = 0;
    int channels = 0;
    bool looped = false;
};

// State of one stream. Between calls, its kStreamBuffers buffers are split between freeBuffers and
// queued, so a release or delete only has to move or free those two lists.
struct Stream {
    std::unique_ptr<Decoder> decoder;          // none for a push stream
    int frequency = 0;
    int channels = 0;
    int64_t frames = 0;                        // 0 for a push stream
    bool looped = false;
    // Caller's data of a push stream.
    std::deque<std::vector<int16_t>> pushed;
    size_t pushedOffset = 0;                   // frames of pushed.front() already used
    // Frames still waiting in pushed; GetStreamQueuedMs counts them.
    int64_t pushedFrames = 0;
    bool pushEnded = false;
    // Playback.
    int slot = -1;
    std::vector<ALuint> freeBuffers;
    std::deque<std::pair<ALuint, int>> queued;   // buffer and its frames, oldest first
    int64_t framesPlayed = 0;                  // frames of buffers already played
    // Set once the decoder or the pushed data has nothing more to give. Service then stops
    // filling, and Finished treats a stopped source as done only when this is set.
    bool dataEnded = false;

    ALenum Format() const { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }
};

// One pooled OpenAL source and what is playing on it. sample and stream hold ids, with 0 meaning
// none, since ids start at 1.
struct Channel {
    ALuint source = 0;
    // Incremented by Start on each play, so handles from earlier plays of this slot no longer
    // match.
    uint32_t generation = 0;
    bool active = false;
    int sample = 0;
    int stream = 0;
    bool paused = false;
    bool outsideEffects = false;
    bool stereo = false;
    // Range 0 to 255; the gain is volume/255, scaled by the effects volume unless outsideEffects
    // is set.
    int volume = 255;
    // Range 0 to 255, where 128 is centred.
    int pan = 128;
    // Rate of the sound being played; SetFrequency derives the pitch against it.
    int baseFrequency = 0;
};

// Holds all mixer state. Every member is used under lock, including by the worker thread.
class Mixer {
public:
    // A program that ends without closing the mixer still joins its worker.
    ~Mixer() { Close(); }

    std::mutex lock;
    bool open = false;
    int mixRate = 0;
    int effectsVolume = 255;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool stereoAngles = false;
    std::vector<Channel> channels;
    std::map<int, Sample> samples;
    std::map<int, std::unique_ptr<Stream>> streams;
    // Shared by samples and streams so no two ids collide; 0 stays free to signal failure.
    int nextId = 1;

    std::thread worker;
    std::condition_variable wake;
    // Set under lock by Close; the worker checks it on each pass.
    bool stopWorker = false;

    // --- channels ---

    int HandleOf(int slot) const {
        // Masking the generation to 23 bits keeps the handle within int: the largest is
        // 0x7fffff*256+255 = 2^31-1.
        return static_cast<int>((channels[slot].generation & 0x7fffff) * kMaxChannels + slot);
    }

    // The slot a handle names while its play has not finished, else -1.
    int SlotOf(int handle) {
        if (!open || handle < 0) {
            return -1;
        }
        int slot = handle % kMaxChannels;
        if (slot >= static_cast<int>(channels.size())) {
            return -1;
        }
        Channel& ch = channels[slot];
        if (!ch.active || (ch.generation & 0x7fffff) != static_cast<uint32_t>(handle / kMaxChannels)) {
            return -1;
        }
        // Finished plays are released here, on use rather than by polling, which also frees the
        // slot for FreeSlot.
        if (Finished(slot)) {
            Release(slot);
            return -1;
        }
        return slot;
    }

    ALint State(int slot) {
        ALint state = AL_STOPPED;
        // If the query fails, state stays AL_STOPPED.
        alGetSourcei(channels[slot].source, AL_SOURCE_STATE, &state);
        return state;
    }

    bool Finished(int slot) {
        Channel& ch = channels[slot];
        // A paused channel keeps its slot, even if the caller never resumes it.
        if (ch.paused) {
            return false;
        }
        if (State(slot) != AL_STOPPED) {
            return false;
        }
        if (ch.stream) {
            // A stopped stream source may only be short of data.
            auto it = streams.find(ch.stream);
            if (it == streams.end()) {
                // A missing stream counts as ended.
                return true;
            }
            return it->second->dataEnded;
        }
        return true;
    }

    void Release(int slot) {
        Channel& ch = channels[slot];
        // Stopping first lets AL_BUFFER 0 detach every buffer queued on the source, so the
        // stream's queued buffers can return to freeBuffers for reuse or deletion.
        alSourceStop(ch.source);
        alSourcei(ch.source, AL_BUFFER, 0);
        if (ch.stream) {
            auto it = streams.find(ch.stream);
            if (it != streams.end()) {
                Stream& s = *it->second;
                for (auto& q : s.queued) {
                    s.freeBuffers.push_back(q.first);
                }
                s.queued.clear();
                s.slot = -1;
            }
        }
        // generation is left unchanged; once active is cleared, the old handle fails SlotOf.
        ch.active = false;
        ch.paused = false;
        ch.sample = 0;
        ch.stream = 0;
    }

    // Reclaims finished channels as it scans and returns the lowest inactive slot, or -1 when
    // every channel is still playing or paused.
    int FreeSlot() {
        for (size_t i = 0; i < channels.size(); ++i) {
            if (channels[i].active && Finished(static_cast<int>(i))) {
                Release(static_cast<int>(i));
            }
            if (!channels[i].active) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void ApplyGain(int slot) {
        Channel& ch = channels[slot];
        // For example, volume 128 with effects volume 255 gives 128/255, about 0.502; with effects
        // volume 0 the channel is silent.
        float gain = ch.volume / 255.0f;
        if (!ch.outsideEffects) {
            gain *= effectsVolume / 255.0f;
        }
        alSourcef(ch.source, AL_GAIN, gain);
    }

    void ApplyPan(int slot) {
        Channel& ch = channels[slot];
        // Pan 0 to 255 maps to -1 to 1: 128 gives 0, 255 gives 1, and 0 gives -128/127, which is
        // clamped to -1.
        float p = std::max(-1.0f, std::min(1.0f, (ch.pan - 128) / 127.0f));
        // OpenAL ignores position for stereo sources, so they are panned only by turning their two
        // channel angles, and only when the extension is present.
        if (ch.stereo) {
            if (stereoAngles) {
                // Angles count counter-clockwise: left is positive.
                float left = kPi / 6, right = -kPi / 6;
                // At p = 1 both angles reach -pi/2 (full right), at p = -1 both reach pi/2, and at
                // 0 they stay at plus and minus pi/6.
                if (p < 0) {
                    left += -p * (kPi / 2 - kPi / 6);
                    right += -p * (kPi / 2 + kPi / 6);
                } else {
                    left -= p * (kPi / 2 + kPi / 6);
                    right -= p * (kPi / 2 - kPi / 6);
                }
                ALfloat angles[2] = {left, right};
                alSourcefv(ch.source, AL_STEREO_ANGLES, angles);
            }
        } else {
            // The point lies on a unit circle in front of the listener: p = 0 gives (0, 0, -1),
            // straight ahead, and p = 1 gives (1, 0, 0). With distance attenuation off, only the
            // direction matters.
            alSource3f(ch.source, AL_POSITION, p, 0.0f, -std::sqrt(1.0f - p * p));
        }
    }

    // Resets the slot for a new play: a new generation, full volume, centre pan and pitch 1, with
    // the source rewound. The caller has already set AL_BUFFER and looping, and starts playback
    // itself or through Service.
    int Start(int slot, int sample, int stream, int frequency, int sourceChannels, bool paused, bool outsideEffects) {
        Channel& ch = channels[slot];
        ch.generation++;
        ch.active = true;
        ch.sample = sample;
        ch.stream = stream;
        ch.paused = paused;
        ch.outsideEffects = outsideEffects;
        ch.stereo = sourceChannels == 2;
        ch.volume = 255;
        ch.pan = 128;
        ch.baseFrequency = frequency;
        alSourceRewind(ch.source);
        alSourcef(ch.source, AL_PITCH, 1.0f);
        ApplyGain(slot);
        ApplyPan(slot);
        return HandleOf(slot);
    }

    // Runs fn on one live channel, or on every live one for kAllChannels. It returns false only if
    // the mixer is closed or the single handle is stale. Each slot passes through SlotOf first, so
    // finished plays are released rather than touched.
    template <typename Fn>
    bool ForChannels(int handle, Fn fn) {
        if (!open) {
            return false;
        }
        if (handle == SoundMixer::kAllChannels) {
            for (size_t i = 0; i < channels.size(); ++i) {
                if (channels[i].active && SlotOf(HandleOf(static_cast<int>(i))) >= 0) {
                    fn(static_cast<int>(i));
                }
            }
            return true;
        }
        int slot = SlotOf(handle);
        if (slot < 0) {
            return false;
        }
        fn(slot);
        return true;
    }

    // --- streams ---

    Stream* FindStream(int id) {
        if (!open) {
            return nullptr;
        }
        auto it = streams.find(id);
        return it == streams.end() ? nullptr : it->second.get();
    }

    // Fills one buffer; false when no data was left.
    bool Fill(Stream& s, ALuint buffer) {
        // Interleaved 16-bit samples for one buffer, kStreamBufferFrames times channels long.
        std::vector<int16_t> pcm(static_cast<size_t>(kStreamBufferFrames) * s.channels);
        size_t frames = 0;
        if (s.decoder) {
            // Stops a looping file that yields nothing right after a rewind, which would otherwise
            // loop forever.
            bool rewound = false;
            while (frames < static_cast<size_t>(kStreamBufferFrames)) {
                size_t got = s.decoder->Read(pcm.data() + frames * s.channels, kStreamBufferFrames - frames);
                frames += got;
                if (frames == static_cast<size_t>(kStreamBufferFrames)) {
                    break;
                }
                // End of the file: go round again (no gap) or stop decoding.
                if (!s.looped || (got == 0 && rewound) || !s.decoder->Rewind()) {
                    s.dataEnded = true;
                    break;
                }
                rewound = true;
            }
        } else {
            while (frames < static_cast<size_t>(kStreamBufferFrames) && !s.pushed.empty()) {
                std::vector<int16_t>& front = s.pushed.front();
                // Each pushed vector holds interleaved samples, so its frame count is
                // size/channels, and pushedOffset counts the frames already taken from it.
                size_t available = front.size() / s.channels - s.pushedOffset;
                size_t take = std::min(available, kStreamBufferFrames - frames);
                std::memcpy(pcm.data() + frames * s.channels, front.data() + s.pushedOffset * s.channels,
                            take * s.channels * sizeof(int16_t));
                frames += take;
                s.pushedOffset += take;
                s.pushedFrames -= static_cast<int64_t>(take);
                // A fully used vector is dropped, so the next pass reads the following one from
                // its start.
                if (s.pushedOffset * s.channels >= front.size()) {
                    s.pushed.pop_front();
                    s.pushedOffset = 0;
                }
            }
            // Set only once EndStreamData was called and all pushed data is in buffers; until
            // then, an empty queue just leaves the source starved.
            if (s.pushed.empty() && s.pushEnded) {
                s.dataEnded = true;
            }
        }
        // No buffer is queued for zero frames, so Service keeps this buffer in freeBuffers.
        if (frames == 0) {
            return false;
        }
        alBufferData(buffer, s.Format(), pcm.data(), static_cast<ALsizei>(frames * s.channels * sizeof(int16_t)),
                     s.frequency);
        // Fill is reached only through Service, which returns early without a slot, so slot is
        // valid here.
        alSourceQueueBuffers(channels[s.slot].source, 1, &buffer);
        s.queued.emplace_back(buffer, static_cast<int>(frames));
        return true;
    }

    // Moves the buffers the source has played back to freeBuffers, adding their frames to
    // framesPlayed, then refills free buffers until the data runs out. It runs from the worker,
    // PlayStream and QueueStreamData, always under lock.
    void Service(Stream& s) {
        if (s.slot < 0) {
            return;
        }
        Channel& ch = channels[s.slot];
        ALint processed = 0;
        alGetSourcei(ch.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !s.queued.empty()) {
            ALuint buffer = s.queued.front().first;
            alSourceUnqueueBuffers(ch.source, 1, &buffer);
            s.framesPlayed += s.queued.front().second;
            s.queued.pop_front();
            s.freeBuffers.push_back(buffer);
        }
        while (!s.freeBuffers.empty() && !s.dataEnded) {
            // Buffers are taken from the back and popped only after a successful fill, so a buffer
            // that got no data stays free.
            if (!Fill(s, s.freeBuffers.back())) {
                break;
            }
            s.freeBuffers.pop_back();
        }
        // A source that waited or ran short of data starts once data is queued.
        if (!ch.paused && !s.queued.empty() && State(s.slot) != AL_PLAYING) {
            alSourcePlay(ch.source);
        }
    }

    void WorkerLoop() {
        // The worker holds the lock while servicing, and wait_for releases it while sleeping so
        // API calls can run; Close wakes it early through wake.
        std::unique_lock<std::mutex> guard(lock);
        while (!stopWorker) {
            for (auto& entry : streams) {
                Service(*entry.second);
            }
            wake.wait_for(guard, kStreamServicePeriod);
        }
    }

    int AddStream(std::unique_ptr<Stream> s) {
        // Every stream owns kStreamBuffers buffers from creation until DeleteStream; if OpenAL
        // cannot make them, the stream is dropped and 0 is returned.
        s->freeBuffers.resize(kStreamBuffers);
        alGenBuffers(kStreamBuffers, s->freeBuffers.data());
        if (alGetError() != AL_NO_ERROR) {
            return 0;
        }
        int id = nextId++;
        streams[id] = std::move(s);
        return id;
    }

    void DeleteStream(std::map<int, std::unique_ptr<Stream>>::iterator it) {
        Stream& s = *it->second;
        if (s.slot >= 0) {
            // Releasing first moves queued buffers back to freeBuffers, so deleting freeBuffers
            // frees all of them.
            Release(s.slot);
        }
        alDeleteBuffers(static_cast<ALsizei>(s.freeBuffers.size()), s.freeBuffers.data());
        streams.erase(it);
    }

    void Close() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!open) {
                return;
            }
            // The lock is dropped before join: the worker needs it to return from wait_for and see
            // stopWorker, so joining while holding it would deadlock.
            stopWorker = true;
        }
        wake.notify_all();
        worker.join();
        std::lock_guard<std::mutex> guard(lock);
        // Streams go first, because DeleteStream releases their channels, and that needs the
        // sources still alive.
        while (!streams.empty()) {
            DeleteStream(streams.begin());
        }
        for (Channel& ch : channels) {
            alSourceStop(ch.source);
            alSourcei(ch.source, AL_BUFFER, 0);
            alDeleteSources(1, &ch.source);
        }
        channels.clear();
        for (auto& entry : samples) {
            alDeleteBuffers(1, &entry.second.buffer);
        }
        samples.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        open = false;
    }

    // Decodes the whole file at once into one buffer; Check bounds Frames by kMaxFrames, which
    // bounds this allocation.
    int AddSample(std::unique_ptr<Decoder> decoder) {
        if (!decoder) {
            return 0;
        }
        std::vector<int16_t> pcm(static_cast<size_t>(decoder->Frames()) * decoder->Channels());
        size_t frames = decoder->Read(pcm.data(), static_cast<size_t>(decoder->Frames()));
        // A file that yields no frames is rejected; a file that yields fewer frames than its
        // header gives keeps the frames actually read.
        if (frames == 0) {
            return 0;
        }
        Sample sample;
        alGenBuffers(1, &sample.buffer);
        alBufferData(sample.buffer, decoder->Format(), pcm.data(),
                     static_cast<ALsizei>(frames * decoder->Channels() * sizeof(int16_t)), decoder->Frequency());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &sample.buffer);
            return 0;
        }
        sample.frequency = decoder->Frequency();
        sample.frames = static_cast<int>(frames);
        sample.channels = decoder->Channels();
        int id = nextId++;
        samples[id] = sample;
        return id;
    }
};

// One mixer for the process, created on first use; its destructor closes it at exit if the program
// did not.
Mixer& TheMixer() {
    static Mixer mixer;
    return mixer;
}

using Guard = std::lock_guard<std::mutex>;

// Decoders are made outside the lock, where decoding may take its time, and
// only while the mixer is open; one closed meanwhile takes nothing.
int AddDecodedSample(std::unique_ptr<Decoder> decoder) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.open ? m.AddSample(std::move(decoder)) : 0;
}

int AddDecodedStream(std::unique_ptr<Decoder> decoder) {
    if (!decoder) {
        return 0;
    }
    // The fields are copied before the decoder is moved into the stream, since decoder is empty
    // after the move.
    auto s = std::make_unique<Stream>();
    s->frequency = decoder->Frequency();
    s->channels = decoder->Channels();
    s->frames = decoder->Frames();
    s->decoder = std::move(decoder);
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.open ? m.AddStream(std::move(s)) : 0;
}

} // namespace

bool SoundMixer::Open(int mixRate, int channelCount) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    if (m.open) {
        return true;
    }
    channelCount = std::max(1, std::min(channelCount, kMaxChannels));
    m.device = alcOpenDevice(nullptr);
    if (!m.device) {
        LogPrintf("Sound: no output device; sound is off.\n");
        return false;
    }
    const ALCint attributes[] = {ALC_FREQUENCY, mixRate, ALC_MONO_SOURCES, channelCount,
                                 ALC_STEREO_SOURCES, channelCount, 0};
    m.context = alcCreateContext(m.device, attributes);
    if (!m.context || !alcMakeContextCurrent(m.context)) {
        LogPrintf("Sound: the output device cannot mix; sound is off.\n");
        if (m.context) {
            alcDestroyContext(m.context);
        }
        alcCloseDevice(m.device);
        m.context = nullptr;
        m.device = nullptr;
        return false;
    }
    // With no distance model, source positions only pan and never attenuate.
    alDistanceModel(AL_NONE);
    m.stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
    m.channels.assign(static_cast<size_t>(channelCount), Channel());
    for (Channel& ch : m.channels) {
        alGenSources(1, &ch.source);
        // Relative sources are placed around the listener, so ApplyPan's positions hold wherever
        // the listener is.
        alSourcei(ch.source, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    // Clears errors left by setup, so that the later alGetError checks in AddSample and AddStream
    // see only their own calls.
    alGetError();
    ALCint frequency = 0;
    alcGetIntegerv(m.device, ALC_FREQUENCY, 1, &frequency);
    // The device may mix at a rate other than the one requested; its reported rate wins when it
    // gives one.
    m.mixRate = frequency > 0 ? frequency : mixRate;
    m.effectsVolume = 255;
    m.open = true;
    m.stopWorker = false;
    // The worker blocks on the lock until Open returns, then services streams every period.
    m.worker = std::thread([&m] { m.WorkerLoop(); });
    return true;
}

void SoundMixer::Close() {
    TheMixer().Close();
}

bool SoundMixer::IsOpen() {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.open;
}

int SoundMixer::GetMixRate() {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.open ? m.mixRate : 0;
}

void SoundMixer::SetEffectsVolume(int volume) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    if (!m.open) {
        return;
    }
    // Clamped to 0..255 and applied to every source at once; channels outside effects keep an
    // unscaled gain.
    m.effectsVolume = std::max(0, std::min(255, volume));
    for (size_t i = 0; i < m.channels.size(); ++i) {
        m.ApplyGain(static_cast<int>(i));
    }
}

int SoundMixer::GetEffectsVolume() {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.open ? m.effectsVolume : 0;
}

int SoundMixer::LoadSample(const std::string& path) {
    // IsOpen is checked before decoding so no file is decoded for a closed mixer; AddDecodedSample
    // checks again under lock.
    return SoundMixer::IsOpen() ? AddDecodedSample(Decoder::FromPath(path)) : 0;
}

int SoundMixer::LoadSampleFromMemory(const void* data, size_t size) {
    return SoundMixer::IsOpen() ? AddDecodedSample(Decoder::FromMemory(data, size)) : 0;
}

void SoundMixer::FreeSample(int sample) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.samples.find(sample);
    if (!m.open || it == m.samples.end()) {
        return;
    }
    for (size_t i = 0; i < m.channels.size(); ++i) {
        // Channels playing the sample are released first, since OpenAL does not delete a buffer
        // still attached to a source.
        if (m.channels[i].active && m.channels[i].sample == sample) {
            m.Release(static_cast<int>(i));
        }
    }
    alDeleteBuffers(1, &it->second.buffer);
    m.samples.erase(it);
}

bool SoundMixer::SetSampleLoop(int sample, bool looped) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.samples.find(sample);
    if (!m.open || it == m.samples.end()) {
        return false;
    }
    // Takes effect on the next PlaySample; channels already playing keep their current looping.
    it->second.looped = looped;
    return true;
}

int SoundMixer::GetSampleFrequency(int sample) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.samples.find(sample);
    return m.open && it != m.samples.end() ? it->second.frequency : 0;
}

int SoundMixer::GetSampleLength(int sample) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.samples.find(sample);
    return m.open && it != m.samples.end() ? it->second.frames : 0;
}

// Returns a handle, or -1 when the sample is unknown or every channel is busy.
int SoundMixer::PlaySample(int sample, bool paused, bool outsideEffects) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.samples.find(sample);
    if (!m.open || it == m.samples.end()) {
        return -1;
    }
    int slot = m.FreeSlot();
    if (slot < 0) {
        return -1;
    }
    const Sample& s = it->second;
    ALuint source = m.channels[slot].source;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(s.buffer));
    alSourcei(source, AL_LOOPING, s.looped ? AL_TRUE : AL_FALSE);
    int handle = m.Start(slot, sample, 0, s.frequency, s.channels, paused, outsideEffects);
    // A paused play stays stopped until SetPaused(false) calls alSourcePlay.
    if (!paused) {
        alSourcePlay(source);
    }
    return handle;
}

bool SoundMixer::StopChannel(int channel) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.ForChannels(channel, [&m](int slot) { m.Release(slot); });
}

bool SoundMixer::SetPaused(int channel, bool paused) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.ForChannels(channel, [&m, paused](int slot) {
        Channel& ch = m.channels[slot];
        // Resuming a finished play does nothing, and pausing or resuming twice is a no-op.
        if (ch.paused == paused || (!paused && m.Finished(slot))) {
            return;
        }
        ch.paused = paused;
        if (paused) {
            alSourcePause(ch.source);
        } else {
            alSourcePlay(ch.source);
        }
    });
}

bool SoundMixer::IsPlaying(int channel) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    // A paused channel counts as playing, since Finished never ends a paused one.
    return m.SlotOf(channel) >= 0;
}

bool SoundMixer::IsPaused(int channel) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    int slot = m.SlotOf(channel);
    return slot >= 0 && m.channels[slot].paused;
}

bool SoundMixer::SetVolume(int channel, int volume) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.ForChannels(channel, [&m, volume](int slot) {
        m.channels[slot].volume = std::max(0, std::min(255, volume));
        m.ApplyGain(slot);
    });
}

bool SoundMixer::SetPan(int channel, int pan) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.ForChannels(channel, [&m, pan](int slot) {
        m.channels[slot].pan = std::max(0, std::min(255, pan));
        m.ApplyPan(slot);
    });
}

bool SoundMixer::SetFrequency(int channel, int frequency) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    return m.ForChannels(channel, [&m, frequency](int slot) {
        Channel& ch = m.channels[slot];
        if (ch.baseFrequency > 0) {
            // The pitch is the ratio to the sound's own rate: a 22050 Hz sample asked to play at
            // 44100 gets pitch 2.0.
            int hz = std::max(kMinFrequency, std::min(kMaxFrequency, frequency));
            alSourcef(ch.source, AL_PITCH, static_cast<float>(hz) / ch.baseFrequency);
        }
    });
}

int SoundMixer::GetPosition(int channel) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    int slot = m.SlotOf(channel);
    if (slot < 0) {
        return 0;
    }
    ALint offset = 0;
    // For a sample this is the frame within its buffer; for a stream it counts only from the
    // oldest buffer still queued.
    alGetSourcei(m.channels[slot].source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

int SoundMixer::OpenStream(const std::string& path) {
    return SoundMixer::IsOpen() ? AddDecodedStream(Decoder::FromPath(path)) : 0;
}

int SoundMixer::OpenStreamFromMemory(const void* data, size_t size) {
    return SoundMixer::IsOpen() ? AddDecodedStream(Decoder::FromMemory(data, size)) : 0;
}

int SoundMixer::OpenPushStream(int frequency, int channels) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    if (!m.open || frequency <= 0 || (channels != 1 && channels != 2)) {
        return 0;
    }
    auto s = std::make_unique<Stream>();
    s->frequency = frequency;
    s->channels = channels;
    return m.AddStream(std::move(s));
}

bool SoundMixer::QueueStreamData(int stream, const int16_t* frames, size_t frameCount) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    // Only push streams that have not been ended accept data; a null frames pointer fails, while
    // zero frames succeeds and does nothing.
    if (!s || s->decoder || s->pushEnded || !frames) {
        return false;
    }
    if (frameCount > 0) {
        // frameCount*channels values are copied, so the caller's array may be reused at once.
        s->pushed.emplace_back(frames, frames + frameCount * s->channels);
        s->pushedFrames += static_cast<int64_t>(frameCount);
        // Clearing dataEnded lets Service fill again and lets Finished treat a starved source as
        // still alive.
        s->dataEnded = false;
        // Serviced at once, so a playing source gets the data without waiting for the worker.
        m.Service(*s);
    }
    return true;
}

void SoundMixer::EndStreamData(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (s && !s->decoder) {
        s->pushEnded = true;
        // With nothing left pushed, the stream ends now; otherwise Fill sets dataEnded once the
        // last pushed vector is used.
        if (s->pushed.empty()) {
            s->dataEnded = true;
        }
    }
}

int SoundMixer::GetStreamQueuedMs(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s) {
        return 0;
    }
    // Counts frames not yet played: pushed but not yet queued, plus queued, minus the source's
    // offset into the queue. For example, 4410 pushed, one queued buffer of 8192 and an offset of
    // 2000 give 10602 frames, which is 240 ms at 44100 Hz.
    int64_t frames = s->pushedFrames;
    for (const auto& q : s->queued) {
        frames += q.second;
    }
    if (s->slot >= 0 && !s->queued.empty()) {
        ALint offset = 0;
        alGetSourcei(m.channels[s->slot].source, AL_SAMPLE_OFFSET, &offset);
        frames -= offset;
    }
    // frequency is above 0 for every stream, through Check or OpenPushStream, so the division is
    // defined.
    return static_cast<int>(std::max<int64_t>(0, frames) * 1000 / s->frequency);
}

bool SoundMixer::SetStreamLoop(int stream, bool looped) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s) {
        return false;
    }
    s->looped = looped;
    return true;
}

int SoundMixer::PlayStream(int stream, bool paused, bool outsideEffects) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s) {
        return -1;
    }
    // A stream plays on one channel at a time: an earlier play is released, returning its buffers,
    // before a slot is taken.
    if (s->slot >= 0) {
        m.Release(s->slot);
    }
    int slot = m.FreeSlot();
    if (slot < 0) {
        return -1;
    }
    ALuint source = m.channels[slot].source;
    // Clears any sample buffer left on the source so stream buffers can be queued on it.
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    s->slot = slot;
    s->framesPlayed = 0;
    s->dataEnded = false;
    if (s->decoder) {
        // Every play starts from the top of the file; push streams keep whatever pushed data is
        // waiting.
        s->decoder->Rewind();
    }
    int handle = m.Start(slot, 0, stream, s->frequency, s->channels, paused, outsideEffects);
    // Queues the first buffers right away and starts the source unless the play is paused.
    m.Service(*s);
    return handle;
}

bool SoundMixer::StopStream(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s || s->slot < 0) {
        return false;
    }
    m.Release(s->slot);
    return true;
}

void SoundMixer::CloseStream(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    auto it = m.streams.find(stream);
    if (m.open && it != m.streams.end()) {
        m.DeleteStream(it);
    }
}

int SoundMixer::GetStreamLengthMs(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    // A push stream has frames 0 and so reports 0 ms.
    return s ? static_cast<int>(s->frames * 1000 / s->frequency) : 0;
}

int SoundMixer::GetStreamPositionMs(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s || s->slot < 0) {
        return 0;
    }
    // framesPlayed plus the offset into the oldest queued buffer, wrapped by the length for a
    // looping file: 16484 frames of a 10000-frame file gives 6484, which is 147 ms at 44100 Hz.
    int64_t frames = s->framesPlayed;
    if (!s->queued.empty()) {
        ALint offset = 0;
        alGetSourcei(m.channels[s->slot].source, AL_SAMPLE_OFFSET, &offset);
        frames += offset;
    }
    if (s->frames > 0) {
        frames %= s->frames;
    }
    return static_cast<int>(frames * 1000 / s->frequency);
}

int SoundMixer::GetStreamChannel(int stream) {
    Mixer& m = TheMixer();
    Guard guard(m.lock);
    Stream* s = m.FindStream(stream);
    if (!s || s->slot < 0) {
        return -1;
    }
    int handle = m.HandleOf(s->slot);
    // SlotOf confirms the play is live and releases it if finished, so a stream whose channel has
    // ended returns -1.
    return m.SlotOf(handle) >= 0 ? handle : -1;
}

} // namespace Ov2
