#pragma once
// Sound files for the tests: sine tones written by libsndfile as WAV (16-bit)
// or Ogg Vorbis, to disk or into memory.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

enum class SoundFormat { Wav, Ogg };

struct Tone {
    SoundFormat format = SoundFormat::Wav;
    int frequency = 44100;   // sample rate
    int channels = 1;
    int frames = 4410;
    double pitch = 440.0;    // Hz of the sine
    double amplitude = 0.5;
};

// Interleaved samples of the tone, every channel the same.
inline std::vector<float> ToneSamples(const Tone& tone)
{
    std::vector<float> samples(static_cast<size_t>(tone.frames) * tone.channels);
    for (int i = 0; i < tone.frames; ++i) {
        const float v = static_cast<float>(tone.amplitude * std::sin(2.0 * M_PI * tone.pitch * i / tone.frequency));
        for (int c = 0; c < tone.channels; ++c)
            samples[static_cast<size_t>(i) * tone.channels + c] = v;
    }
    return samples;
}

inline int ToneFormat(const Tone& tone)
{
    return tone.format == SoundFormat::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

// Writes the tone to path; false when libsndfile cannot.
inline bool WriteTone(const std::string& path, const Tone& tone)
{
    SF_INFO info{};
    info.samplerate = tone.frequency;
    info.channels = tone.channels;
    info.format = ToneFormat(tone);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const std::vector<float> samples = ToneSamples(tone);
    const sf_count_t written = sf_writef_float(file, samples.data(), tone.frames);
    sf_close(file);
    return written == tone.frames;
}

// The bytes of the tone's file (written through a file in folder).
inline std::vector<uint8_t> ToneBytes(const std::string& folder, const Tone& tone)
{
    const std::string path = folder + "/tone-bytes.tmp";
    std::vector<uint8_t> bytes;
    if (!WriteTone(path, tone))
        return bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

} // namespace test
