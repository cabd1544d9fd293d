#pragma once
// The kit's inside: the parsed effect file and its reader.

#include "engine/platform/particles/ParticleKit.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ParticleKit {

enum Interpolation : int32_t { kInterpolateLinear = 0, kInterpolateStep = 1, kInterpolateHermite = 2 };

struct CurveKey {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    int32_t interpolation = kInterpolateLinear;
};

// A value over time: keys sorted by time, held flat before the first and
// after the last.
struct Curve {
    std::vector<CurveKey> keys;
    float Evaluate(float time, float fallback) const;
};

struct ImageFrameData {
    std::vector<uint32_t> pixels; // 0xAABBGGRR, decoded
    int width = 0;
    int height = 0;
};

struct ImageRecord {
    std::string name;
    std::vector<ImageFrameData> frames;
};

struct ParticleType {
    std::string name;
    int32_t image = -1; // -1: untextured squares
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    float frameRate = 0.0f; // frames per second; 0 keeps one frame per particle
    int32_t blendSource = kBlendSourceAlpha;
    int32_t blendDestination = kBlendInvSourceAlpha;
    bool useAlpha = true;
    float share = 1.0f;
    // Over the particle's life (0 to 1).
    Curve size, red, green, blue, alpha;
};

// The fifteen curves of an emitter, over the emitter's time.
enum EmitterCurve : int {
    kCurveRate,        // particles per second
    kCurveBurst,       // a key emits its value at once when its time is reached
    kCurveLife,        // seconds
    kCurveLifeVariation,
    kCurveSpeed,       // pixels per second
    kCurveSpeedVariation,
    kCurveDirection,   // degrees, clockwise from +x (y grows downward)
    kCurveSpread,      // degrees around the direction
    kCurveSize,        // factor of the particle type's size
    kCurveSizeVariation,
    kCurveSpin,        // degrees per second
    kCurveSpinVariation,
    kCurveGravityX,    // pixels per second squared
    kCurveGravityY,
    kCurveRadius,      // particles are born within this distance of the emitter
    kEmitterCurveCount
};

enum EmitterFlags : int32_t { kEmitterEndless = 1 };

struct EmitterTemplate : IEmitterTemplate {
    std::array<Curve, kEmitterCurveCount> curves;
    int32_t durationMs = 0;
    int32_t flags = 0;
    Curve opacity; // over the emitter's time, multiplies every particle's alpha
    std::vector<ParticleType> types;
    std::string name;

    const std::string& GetName() const override { return name; }
    bool IsEndless() const { return (flags & kEmitterEndless) != 0; }
};

struct EffectData {
    std::vector<ImageRecord> images;
    std::vector<std::unique_ptr<EmitterTemplate>> emitters;
};

// What a file made on the device; emitters hold it weakly, so they draw
// nothing once it is released.
struct DeviceObjects {
    IDevice* device = nullptr;
    std::vector<std::vector<ITexture*>> textures; // per image, per frame; null where none was made
    IVertexBuffer* vertices = nullptr;
    IIndexBuffer* indices = nullptr;
    ~DeviceObjects();
};

// Quads per DrawQuads call.
constexpr int kQuadsPerDraw = 2048;
// Live particles per emitter at most; further births are dropped.
constexpr int kMaxParticles = 50000;

// Reads a whole effect file; on failure the reason is in error.
std::shared_ptr<EffectData> ReadEffect(IFileIO& io, const ImageDecoder& decoder, std::string& error);

} // namespace ParticleKit
