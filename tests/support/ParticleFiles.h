#pragma once
// Small effect files (".ovfx") made in memory for the particle tests.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test {

// One curve key as the file holds it.
struct Key {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    int32_t interpolation = 0; // 0 linear, 1 step, 2 Hermite
};

// Little-endian writing of the file's parts.
struct EffectBytes {
    std::vector<uint8_t> data;

    void I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
    }
    void F32(float v)
    {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        I32(bits);
    }
    void Bool(bool v) { data.push_back(v ? 1 : 0); }
    void Text(const std::string& s)
    {
        data.push_back(static_cast<uint8_t>(s.size())); // short texts only
        data.insert(data.end(), s.begin(), s.end());
    }
    void Keys(const std::vector<Key>& keys)
    {
        I32(static_cast<int32_t>(keys.size()));
        for (const Key& key : keys) {
            F32(key.time);
            F32(key.value);
            F32(key.inTangent);
            F32(key.outTangent);
            I32(key.interpolation);
            I32(0);
            I32(0);
        }
    }
    // Linear keys (time, value).
    void Curve(const std::vector<std::pair<float, float>>& keys)
    {
        std::vector<Key> full;
        for (const auto& key : keys)
            full.push_back({key.first, key.second});
        Keys(full);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); }
};

// One emitter template with one particle type.
struct EmitterSpec {
    std::string name = "BURST";
    float rate = 0.0f;
    float burst = 20.0f;       // particles at time 0
    float life = 0.5f;
    float speed = 100.0f;
    float spread = 360.0f;
    int durationMs = 100;
    bool endless = false;
    int image = 0;             // -1: untextured
    int blendSource = 4;
    int blendDestination = 5;
    bool useAlpha = true;
    float size = 8.0f;
    float alpha = 1.0f;
    int frameCount = 1;
    float frameRate = 0.0f;
    // Keys that replace a curve's usual ones, by the curve's place: 0 to 14
    // the emitter's curves (rate to radius), 15 its opacity, 16 to 20 the
    // type's size, red, green, blue and alpha.
    std::map<int, std::vector<Key>> keys;
};

// Offsets of the framing in files made by MakeEffect.
constexpr size_t kVersionOffset = 4;
constexpr size_t kShapeOffset = 8;
constexpr size_t kImageSectionOffset = 24;

// A whole file: one image whose frames are the given embedded data (none
// without frames), and the emitters.
inline std::vector<uint8_t> MakeEffect(const std::vector<std::vector<uint8_t>>& frames,
                                       const std::vector<EmitterSpec>& emitters)
{
    EffectBytes b;
    b.data = {'O', 'V', 'F', 'X'};
    b.I32(0x24000);
    for (int i = 0; i < 4; ++i)
        b.I32(0);
    b.I32(frames.empty() ? 0 : 1);
    if (!frames.empty()) {
        b.I32(static_cast<int32_t>(frames.size()));
        b.Text("image");
        b.I32(0);
        for (const auto& frame : frames) {
            b.I32(static_cast<int32_t>(frame.size()));
            b.Bytes(frame);
            b.I32(0);
            b.I32(0);
        }
        b.I32(0);
        b.I32(0);
        b.Bool(false);
        b.Bool(false);
    }
    b.I32(static_cast<int32_t>(emitters.size()));
    for (const EmitterSpec& e : emitters) {
        auto curve = [&](int place, const std::vector<std::pair<float, float>>& usual) {
            const auto replaced = e.keys.find(place);
            if (replaced != e.keys.end())
                b.Keys(replaced->second);
            else
                b.Curve(usual);
        };
        const float values[15] = {e.rate, 0, e.life, 0, e.speed, 0, 0, e.spread, 1, 0, 0, 0, 0, 0, 0};
        for (int c = 0; c < 15; ++c) {
            if (c == 1)
                curve(c, {{0.0f, e.burst}});
            else
                curve(c, {{0.0f, values[c]}});
        }
        b.I32(e.durationMs);
        b.I32(e.endless ? 1 : 0);
        curve(15, {});
        b.I32(1);
        b.Text("type");
        b.I32(e.image);
        b.I32(0);
        b.I32(e.frameCount);
        b.F32(e.frameRate);
        b.I32(e.blendSource);
        b.I32(e.blendDestination);
        b.Bool(e.useAlpha);
        b.F32(1.0f);
        curve(16, {{0.0f, e.size}});
        curve(17, {});
        curve(18, {});
        curve(19, {});
        curve(20, {{0.0f, e.alpha}});
        b.Text(e.name);
    }
    for (int i = 0; i < 13; ++i)
        b.I32(0);
    return b.data;
}

inline void PutI32(std::vector<uint8_t>& data, size_t offset, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        data[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
}

} // namespace test
