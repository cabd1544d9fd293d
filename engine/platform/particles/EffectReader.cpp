// Reading ".ovfx" effect files (layout: docs/particle-file.md).
#include "engine/platform/particles/EffectData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ParticleKit {

namespace {

// A key is seven 4-byte fields: time, value, two tangents, interpolation and two reserved
// integers.
constexpr int kCurveKeyBytes = 7 * 4;
// The smallest possible records, to refuse counts the rest of the file cannot hold.
constexpr int kMinImageBytes = 4 + 1 + 4 + 8 + 2;
// A frame is at least its byte count plus the two hot-spot integers.
constexpr int kMinFrameBytes = 4 + 8;
// An empty curve is just its key count.
constexpr int kMinCurveBytes = 4;
constexpr int kMinTypeBytes = 1 + 4 * 8 + 1 + 5 * kMinCurveBytes;
// Sixteen empty curves (the fifteen emitter curves and the opacity curve), the duration and flags,
// the type count, and the name's length byte.
constexpr int kMinEmitterBytes = 16 * kMinCurveBytes + 8 + 4 + 1;
constexpr int kTrailingIntegers = 13;
// Ranges of the floats (docs/particle-file.md): within them no sum or
// product the simulation makes overflows, and every conversion to an
// integer is defined.
constexpr float kMaxCurveMagnitude = 1.0e6f; // key times, values and tangents
constexpr float kMaxFrameRate = 1000.0f;     // frames per second
constexpr float kMaxShare = 1.0e6f;

// The result is cut at 159 characters by snprintf.
std::string Format(const char* format, int a, int b)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

class Reader {
public:
    // Takes the size from a seek to the end (origin 2), then returns to the starting position, so
    // Remaining counts from wherever reading is.
    explicit Reader(IFileIO& io) : m_IO(io)
    {
        const int start = io.Tell();
        m_Size = io.Seek(0, 2);
        io.Seek(start, 0);
    }

    bool Failed() const { return !m_Error.empty(); }
    const std::string& Error() const { return m_Error; }
    // Only the first reason is kept. The later reads it makes fail are not reported over it.
    void Fail(const std::string& reason)
    {
        if (m_Error.empty())
            m_Error = reason;
    }
    int Remaining() { return std::max(0, m_Size - m_IO.Tell()); }

    // Once failed, every read returns false without touching the file, so callers may read a whole
    // record and check once. A negative n reads nothing and fails, because 0 differs from n.
    bool Bytes(void* out, int n)
    {
        if (Failed())
            return false;
        const int got = n > 0 ? m_IO.Read(out, n) : 0;
        if (got != n) {
            Fail(Format("Effect file read error: cannot read %d bytes, %d read", n, std::max(got, 0)));
            return false;
        }
        return true;
    }
    int32_t Int()
    {
        uint8_t b[4] = {};
        if (!Bytes(b, 4))
            return 0;
        // Assembled byte by byte as little-endian, whatever the host's byte order.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    // A float taken within [low, high]; one that is not finite counts as 0.
    float Float(float low, float high)
    {
        const int32_t bits = Int();
        float value;
        std::memcpy(&value, &bits, 4);
        // For example, with bounds ±1e6 a stored 2e6 becomes 1e6, and NaN or infinity becomes 0.
        return std::isfinite(value) ? std::clamp(value, low, high) : 0.0f;
    }
    bool Bool()
    {
        uint8_t b = 0;
        // A failed read leaves b at 0, so the result is false.
        Bytes(&b, 1);
        return b != 0;
    }
    // A count of records of at least minBytes each that the rest of the file can hold.
    int Count(int minBytes)
    {
        const int32_t n = Int();
        if (Failed())
            return 0;
        // Refuses counts before any allocation. With 100 bytes left and 28-byte keys, at most 3
        // keys fit, so a count of 4 fails. minBytes > 0 guards the division.
        if (n < 0 || (minBytes > 0 && n > Remaining() / minBytes)) {
            Fail("Invalid or corrupted .ovfx file: a count of " + std::to_string(n) + " records does not fit");
            return 0;
        }
        return n;
    }
    // One length byte; 255: a 16-bit length follows; above 65533: a 32-bit one.
    std::string String()
    {
        uint8_t b = 0;
        if (!Bytes(&b, 1))
            return {};
        int64_t length = b;
        if (b == 0xFF) {
            uint8_t w[2] = {};
            if (!Bytes(w, 2))
                return {};
            // Little-endian. 65534 and 65535 are escapes that mean a 32-bit length follows. The
            // unsigned cast keeps huge lengths positive, so the check below refuses them.
            length = w[0] | w[1] << 8;
            if (length > 65533)
                length = static_cast<uint32_t>(Int());
        }
        if (Failed())
            return {};
        // The check comes before the string is allocated, so a declared length beyond the file
        // costs no memory.
        if (length > Remaining()) {
            Fail(Format("Effect file read error: cannot read %d bytes, %d read",
                        static_cast<int>(std::min<int64_t>(length, INT32_MAX)), Remaining()));
            return {};
        }
        std::string text(static_cast<size_t>(length), '\0');
        Bytes(text.data(), static_cast<int>(length));
        return text;
    }
    Curve ReadCurve()
    {
        Curve curve;
        // After a failure Count gives 0, so the curve stays empty.
        const int n = Count(kCurveKeyBytes);
        curve.keys.resize(static_cast<size_t>(n));
        for (CurveKey& key : curve.keys) {
            key.time = Float(-kMaxCurveMagnitude, kMaxCurveMagnitude);
            key.value = Float(-kMaxCurveMagnitude, kMaxCurveMagnitude);
            key.inTangent = Float(-kMaxCurveMagnitude, kMaxCurveMagnitude);
            key.outTangent = Float(-kMaxCurveMagnitude, kMaxCurveMagnitude);
            // Kept as read. Evaluate treats any value other than step or Hermite as linear.
            key.interpolation = Int();
            Int(); // reserved
            Int();
        }
        // A stable sort keeps file order among keys of equal time. Evaluate's binary search needs
        // the keys sorted.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
        return curve;
    }

private:
    IFileIO& m_IO;
    int m_Size = 0;
    std::string m_Error;
};

void ReadShapes(Reader& in)
{
    // Shapes are not used by our effects: a file must hold none.
    for (int section = 0; section < 4; ++section) {
        // Each of the four section counts must be 0. The first non-zero count fails the read.
        const int32_t count = in.Int();
        if (!in.Failed() && count != 0)
            in.Fail("Shape records are not supported");
    }
}

void ReadImages(Reader& in, const ImageDecoder& decoder, EffectData& data)
{
    const int count = in.Count(kMinImageBytes);
    data.images.resize(static_cast<size_t>(count));
    for (ImageRecord& image : data.images) {
        const int frames = in.Count(kMinFrameBytes);
        image.name = in.String();
        in.Int(); // flags
        image.frames.resize(static_cast<size_t>(frames));
        // Reading stops at the first failure, and the frames after it stay empty.
        for (size_t f = 0; f < image.frames.size() && !in.Failed(); ++f) {
            const int size = in.Count(1);
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            in.Bytes(bytes.data(), size);
            in.Int(); // hot spot x
            in.Int(); // hot spot y
            // Without a decoder the bytes are still consumed, so reading stays aligned, but frames
            // stay empty with width 0.
            if (in.Failed() || !decoder)
                continue;
            ImageFrameData& frame = image.frames[f];
            // The decoder must produce exactly width × height pixels, e.g. 4 × 3 needs 12.
            if (!decoder(bytes.data(), bytes.size(), frame.pixels, frame.width, frame.height) || frame.width <= 0 ||
                frame.height <= 0 || frame.pixels.size() != size_t(frame.width) * size_t(frame.height))
                in.Fail("Image '" + image.name + "' frame " + std::to_string(f) + " is no valid image");
        }
        // Four trailing fields of the image record are read and ignored.
        in.Int();
        in.Int();
        in.Bool();
        in.Bool();
        // On failure the remaining images stay default. ReadEffect then discards everything
        // anyway.
        if (in.Failed())
            return;
    }
}

void ReadParticleType(Reader& in, const EffectData& data, ParticleType& type)
{
    type.name = in.String();
    type.image = in.Int();
    type.firstFrame = in.Int();
    type.frameCount = in.Int();
    type.frameRate = in.Float(0.0f, kMaxFrameRate);
    type.blendSource = in.Int();
    type.blendDestination = in.Int();
    type.useAlpha = in.Bool();
    type.share = in.Float(0.0f, kMaxShare);
    type.size = in.ReadCurve();
    type.red = in.ReadCurve();
    type.green = in.ReadCurve();
    type.blue = in.ReadCurve();
    type.alpha = in.ReadCurve();
    if (in.Failed())
        return;
    // Checked only after the whole record is read. -1 is allowed and means untextured.
    if (type.image < -1 || type.image >= static_cast<int32_t>(data.images.size())) {
        in.Fail("Particle type '" + type.name + "' names a missing image");
        return;
    }
    if (type.image >= 0) {
        const int32_t frames = static_cast<int32_t>(data.images[static_cast<size_t>(type.image)].frames.size());
        // The check is written as a subtraction so that firstFrame + frameCount cannot overflow.
        // With 4 frames and firstFrame 2, a count of 3 fails because 3 > 2.
        if (type.firstFrame < 0 || type.frameCount < 1 || type.firstFrame >= frames ||
            type.frameCount > frames - type.firstFrame)
            in.Fail("Particle type '" + type.name + "' names missing frames");
    }
}

void ReadEmitters(Reader& in, EffectData& data)
{
    const int count = in.Count(kMinEmitterBytes);
    for (int e = 0; e < count && !in.Failed(); ++e) {
        auto emitter = std::make_unique<EmitterTemplate>();
        for (Curve& curve : emitter->curves)
            curve = in.ReadCurve();
        // A negative duration becomes 0.
        emitter->durationMs = std::max(0, in.Int());
        emitter->flags = in.Int();
        emitter->opacity = in.ReadCurve();
        const int types = in.Count(kMinTypeBytes);
        emitter->types.resize(static_cast<size_t>(types));
        for (ParticleType& type : emitter->types) {
            ReadParticleType(in, data, type);
            if (in.Failed())
                break;
        }
        emitter->name = in.String();
        // A partly read emitter is still appended, but a failed read returns no data at all.
        data.emitters.push_back(std::move(emitter));
    }
}

} // namespace

float Curve::Evaluate(float time, float fallback) const
{
    // The fallback applies only to an empty curve. A single key holds its value everywhere.
    if (keys.empty())
        return fallback;
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // upper_bound finds the first key later than time. Since time lies strictly between the first
    // and last keys, next is never the first key, and a is the last key at or before time.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const CurveKey& key) { return t < key.time; });
    const CurveKey& b = *next;
    const CurveKey& a = *(next - 1);
    const float span = b.time - a.time;
    if (span <= 0.0f)
        return b.value;
    // s runs from 0 at a toward 1 at b. For a = (0, 0) and b = (2, 10), time 1 gives s 0.5 and a
    // linear value of 5.
    const float s = (time - a.time) / span;
    switch (a.interpolation) {
    // A step holds a's value until b's time is reached.
    case kInterpolateStep:
        return a.value;
    case kInterpolateHermite: {
        // The cubic Hermite basis. The tangents are per unit time, so they are scaled by span to
        // the segment's length.
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outTangent * span +
               (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * b.inTangent * span;
    }
    default:
        return a.value + (b.value - a.value) * s;
    }
}

std::shared_ptr<EffectData> ReadEffect(IFileIO& io, const ImageDecoder& decoder, std::string& error)
{
    Reader in(io);
    const uint32_t id = static_cast<uint32_t>(in.Int());
    if (!in.Failed() && id != kFileId)
        in.Fail("Invalid .ovfx file ID");
    const int32_t version = in.Int();
    // Only the exact version is accepted. Older and newer files get different messages.
    if (!in.Failed() && version < kFileVersion)
        in.Fail("File was saved using an old effect editor. Please update this .ovfx file.");
    if (!in.Failed() && version > kFileVersion)
        in.Fail("File was saved using a newer effect editor. Please use the kit of the same release.");

    // Built even after a failure: every later read is a no-op, and the result is dropped below.
    auto data = std::make_shared<EffectData>();
    ReadShapes(in);
    ReadImages(in, decoder, *data);
    ReadEmitters(in, *data);
    // The thirteen trailing integers are read only to reach the end.
    for (int i = 0; i < kTrailingIntegers; ++i)
        in.Int();
    // Extra bytes mean the layout was misread, so the file is refused.
    if (!in.Failed() && in.Remaining() != 0)
        in.Fail("Invalid or corrupted .ovfx file: " + std::to_string(in.Remaining()) + " bytes after the end");
    // error is written only on failure and is left untouched on success.
    if (in.Failed()) {
        error = in.Error();
        return nullptr;
    }
    return data;
}

} // namespace ParticleKit
