// The software device's drawing: vertex fetch and transform, triangles with
// the top-left rule, lines, texture sampling, the texture stage and blending.
#include "engine/platform/SoftDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ov2::Soft {

namespace {

// Coordinates beyond this (in pixels) draw nothing.
constexpr float kMaxCoordinate = 1 << 20;

// Forces the per-pixel helpers of Pipe to be inlined, using the GCC and Clang attribute.
#define SOFT_INLINE inline __attribute__((always_inline))

// Shifts 24, 16, 8 and 0 select alpha, red, green and blue of a 0xAARRGGBB colour.
inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// a * b / 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    // Adding t >> 8 before the final shift turns the division by 256 into a rounded division by
    // 255. For example, 255 * 255 gives t = 65153, then (65153 + 254) >> 8 = 255, and 128 * 255
    // gives 128. A factor of 255 returns the other factor unchanged.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Each argument must already fit in 8 bits, or it spills into the neighbouring channel.
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Halves round upward: 2.5 gives 3 and -0.5 gives 0.
inline int RoundToInt(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

} // namespace

// A vertex in target pixels. Its colour is kept as floats so that the triangle planes and the line
// code can interpolate it, and u, v stay normalised until Pipe::Sample scales them by the texture
// size.
struct Device::ScreenVertex {
    float x, y;
    float a, r, g, b; // 0 ... 255
    float u, v;
};

// A snapshot of the device's stage, sampler and blend states and its target, built once per draw
// call by MakePipe and read by every pixel written in that call.
struct Device::Pipe {
    Surface* target = nullptr;
    int width = 0, height = 0;
    // True for XRGB targets: their alpha reads as 255 when blending and is stored as 255.
    bool opaqueTarget = false;
    const Surface* texture = nullptr;
    int texWidth = 0, texHeight = 0;
    // Only matters when MakePipe finds a texture; without one, Sample returns white before this
    // flag is read.
    bool linear = true;
    bool opaqueTexture = false;
    int colorOp = kOpModulate, colorArg1 = kArgTexture, colorArg2 = kArgDiffuse;
    int alphaOp = kOpModulate, alphaArg1 = kArgTexture, alphaArg2 = kArgDiffuse;
    // False when no enabled argument reads the texture; the draw functions then pass a white texel
    // to Shade instead of sampling.
    bool usesTexture = false;
    // Colour and alpha are texture times diffuse (the usual textured draw).
    bool modulateTexture = false;
    bool blend = false;
    int src = kBlendOne, dst = kBlendZero, op = kBlendOpAdd;
    int srcAlpha = kBlendOne, dstAlpha = kBlendZero, opAlpha = kBlendOpAdd;

    // No bounds check; every caller clamps x and y to the texture first.
    SOFT_INLINE uint32_t Texel(int x, int y) const
    {
        const uint32_t p = texture->Row(y)[x];
        return opaqueTexture ? (p | 0xFF000000u) : p;
    }

    // Bilinear or nearest sampling with clamp-to-edge addressing, following the texel-centre
    // convention of (i + 0.5) / size.
    SOFT_INLINE uint32_t Sample(float u, float v) const
    {
        if (!texture)
            return 0xFFFFFFFFu;
        // Texel space, kept small enough for integer steps; the offset of 4
        // makes the truncation a floor.
        const float tx = std::clamp(u * texWidth - 0.5f, -2.0f, texWidth + 2.0f) + 4.0f;
        const float ty = std::clamp(v * texHeight - 0.5f, -2.0f, texHeight + 2.0f) + 4.0f;
        // Nearest: rounds to the closest texel centre. With u = 0.5 and width 4, tx = 5.5, which
        // becomes 6 - 4 = texel 2.
        if (!linear)
            return Texel(std::clamp(static_cast<int>(tx + 0.5f) - 4, 0, texWidth - 1),
                         std::clamp(static_cast<int>(ty + 0.5f) - 4, 0, texHeight - 1));
        // Fixed point with 8 fraction bits; the 1024 removes the offset of 4 texels. With u = 0.5
        // and width 4, fx = 384, so x0 = 1 and wx = 128, halfway between texels 1 and 2.
        const int fx = static_cast<int>(tx * 256.0f + 0.5f) - 1024;
        const int fy = static_cast<int>(ty * 256.0f + 0.5f) - 1024;
        const int x0 = fx >> 8, y0 = fy >> 8;
        const uint32_t wx = static_cast<uint32_t>(fx & 255), wy = static_cast<uint32_t>(fy & 255);
        const int cx0 = std::clamp(x0, 0, texWidth - 1), cy0 = std::clamp(y0, 0, texHeight - 1);
        // Exactly on a texel centre, so one fetch gives the same result as the weighted mix.
        if (wx == 0 && wy == 0)
            return Texel(cx0, cy0);
        // The second neighbours are clamped too, so at the border the edge texel is blended with
        // itself.
        const int cx1 = std::clamp(x0 + 1, 0, texWidth - 1), cy1 = std::clamp(y0 + 1, 0, texHeight - 1);
        // Blends horizontally along both rows, then blends the two results vertically.
        const uint32_t top = Lerp(Texel(cx0, cy0), Texel(cx1, cy0), wx);
        const uint32_t bottom = Lerp(Texel(cx0, cy1), Texel(cx1, cy1), wx);
        return Lerp(top, bottom, wy);
    }

    // a + (b - a) * w / 256 per channel, rounded; two channels at a time.
    static SOFT_INLINE uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w)
    {
        // w runs from 0 to 256; w = 256 yields b. Each 16-bit lane holds at most 255 * 256 + 128,
        // so no carry crosses into the next channel.
        const uint32_t iw = 256 - w;
        const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
        // Alpha and green are shifted down into the same two lanes and treated the same way.
        const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) &
                            0x00FF00FFu;
        return rb | (ag << 8);
    }

    // Anything other than kArgTexture, including kArgCurrent, reads the diffuse colour.
    static uint32_t Arg(int arg, uint32_t diffuse, uint32_t texel) { return arg == kArgTexture ? texel : diffuse; }

    // Unknown ops, such as a disabled alpha op, select the first argument.
    static uint32_t Combine(int op, uint32_t a, uint32_t b, int shift)
    {
        switch (op) {
        case kOpSelectArg1: return Channel(a, shift);
        case kOpSelectArg2: return Channel(b, shift);
        case kOpModulate: return Mul255(Channel(a, shift), Channel(b, shift));
        default: return Channel(a, shift);
        }
    }

    // The texture stage: diffuse and texel to the fragment colour.
    SOFT_INLINE uint32_t Shade(uint32_t diffuse, uint32_t texel) const
    {
        // Fast path for modulating texture by diffuse on every channel; MakePipe sets the flag
        // only when exactly one argument of each op is the texture.
        if (modulateTexture)
            return Pack(Mul255(texel >> 24, diffuse >> 24), Mul255(Channel(texel, 16), Channel(diffuse, 16)),
                        Mul255(Channel(texel, 8), Channel(diffuse, 8)), Mul255(texel & 0xFFu, diffuse & 0xFFu));
        // General path: alpha comes from the alpha op and its arguments, and red, green and blue
        // come from the colour op.
        const uint32_t c1 = Arg(colorArg1, diffuse, texel), c2 = Arg(colorArg2, diffuse, texel);
        const uint32_t a1 = Arg(alphaArg1, diffuse, texel), a2 = Arg(alphaArg2, diffuse, texel);
        return Pack(Combine(alphaOp, a1, a2, 24), Combine(colorOp, c1, c2, 16), Combine(colorOp, c1, c2, 8),
                    Combine(colorOp, c1, c2, 0));
    }

    // s and d are the channel being blended, so the colour factors work per channel. An unknown
    // factor counts as zero.
    static uint32_t Factor(int factor, uint32_t s, uint32_t d, uint32_t sa, uint32_t da)
    {
        switch (factor) {
        case kBlendZero: return 0;
        case kBlendOne: return 255;
        case kBlendSrcAlpha: return sa;
        case kBlendInvSrcAlpha: return 255 - sa;
        case kBlendDestColor: return d;
        case kBlendDestAlpha: return da;
        case kBlendInvDestAlpha: return 255 - da;
        case kBlendSrcColor: return s;
        default: return 0;
        }
    }

    // Max ignores both factors. Otherwise the sum is divided by 255 with rounding and capped at
    // 255. For example, s = 200, sa = 128 and d = 100 under SrcAlpha and InvSrcAlpha gives 38300,
    // which becomes 150.
    static uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t sa, uint32_t da, int fs, int fd, int op)
    {
        if (op == kBlendOpMax)
            return std::max(s, d);
        const uint32_t sum = s * Factor(fs, s, d, sa, da) + d * Factor(fd, s, d, sa, da);
        return std::min<uint32_t>(255, (sum + 127) / 255);
    }

    // Replace stores the fragment as it is. Over is the fast form of SrcAlpha, InvSrcAlpha, Add
    // with the same factors for alpha. Blend handles every other combination.
    enum WriteMode { kWriteReplace, kWriteOver, kWriteBlend };

    SOFT_INLINE void Write(uint32_t* out, uint32_t fragment) const
    {
        switch (writeMode) {
        case kWriteOver: {
            // Source alpha over: two channels at a time, alpha as src a * a + dst a * (1 - a).
            const uint32_t sa = fragment >> 24;
            // A fully opaque fragment falls through and is stored unchanged; a fully transparent
            // one leaves the pixel untouched.
            if (sa == 255)
                break;
            if (sa == 0)
                return;
            // An XRGB target's stored top byte is ignored and read as 255.
            const uint32_t d = opaqueTarget ? (*out | 0xFF000000u) : *out;
            const uint32_t ia = 255 - sa;
            // Red and blue share one multiply; each lane peaks at 255 * 255, which leaves room for
            // the rounding that Div255Pair adds.
            const uint32_t rb = Div255Pair((fragment & 0x00FF00FFu) * sa + (d & 0x00FF00FFu) * ia);
            const uint32_t g = Div255Pair(((fragment >> 8) & 0xFFu) * sa + ((d >> 8) & 0xFFu) * ia);
            // Alpha uses source alpha as its own factor, the same result kWriteBlend would give
            // for these factors.
            const uint32_t a = Div255Pair(sa * sa + (d >> 24) * ia);
            fragment = rb | (g << 8) | (a << 24);
            break;
        }
        case kWriteBlend: {
            // Per-channel general blend. The loop covers blue, green and red; alpha uses its own
            // factors and op.
            const uint32_t d = opaqueTarget ? (*out | 0xFF000000u) : *out;
            const uint32_t sa = fragment >> 24, da = d >> 24;
            uint32_t result = 0;
            for (int shift = 0; shift < 24; shift += 8)
                result |= BlendChannel(Channel(fragment, shift), Channel(d, shift), sa, da, src, dst, op) << shift;
            result |= BlendChannel(sa, da, sa, da, srcAlpha, dstAlpha, opAlpha) << 24;
            fragment = result;
            break;
        }
        default: break;
        }
        *out = opaqueTarget ? (fragment | 0xFF000000u) : fragment;
    }

    // Each 16-bit lane divided by 255, rounded.
    static SOFT_INLINE uint32_t Div255Pair(uint32_t x)
    {
        // The same rounding trick as Mul255, applied to both 16-bit lanes at once; each lane must
        // stay below 65408 before the add.
        x += 0x00800080u;
        return ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    }

    // Chosen by MakePipe from the blend states.
    WriteMode writeMode = kWriteReplace;

};

// A false result makes the draw calls draw nothing while still reporting kOk. That happens when
// the device is lost, the target is missing, locked or empty, or the bound texture is locked.
bool Device::MakePipe(Pipe& pipe) const
{
    if (IsLost() || !m_Target || m_Target->IsLocked() || m_Target->GetWidth() <= 0 || m_Target->GetHeight() <= 0)
        return false;
    pipe.target = m_Target.get();
    pipe.width = m_Target->GetWidth();
    pipe.height = m_Target->GetHeight();
    pipe.opaqueTarget = m_Target->GetFormat() == kFormatXRGB;
    pipe.colorOp = m_StageStates[kTssColorOp];
    pipe.colorArg1 = m_StageStates[kTssColorArg1];
    pipe.colorArg2 = m_StageStates[kTssColorArg2];
    pipe.alphaOp = m_StageStates[kTssAlphaOp];
    pipe.alphaArg1 = m_StageStates[kTssAlphaArg1];
    pipe.alphaArg2 = m_StageStates[kTssAlphaArg2];
    // When the colour op is disabled, this overrides the alpha op as well.
    if (pipe.colorOp == kOpDisable) {
        // A disabled stage passes the diffuse colour on.
        pipe.colorOp = pipe.alphaOp = kOpSelectArg1;
        pipe.colorArg1 = pipe.alphaArg1 = kArgDiffuse;
    }
    // SelectArg2 ignores the first argument and SelectArg1 the second. Modulate and unknown ops
    // count both arguments.
    auto uses = [](int op, int arg1, int arg2) {
        return (op != kOpSelectArg2 && arg1 == kArgTexture) || (op != kOpSelectArg1 && arg2 == kArgTexture);
    };
    pipe.usesTexture = uses(pipe.colorOp, pipe.colorArg1, pipe.colorArg2) ||
                       uses(pipe.alphaOp, pipe.alphaArg1, pipe.alphaArg2);
    // Exactly one argument must be the texture; the other reads diffuse whatever its value.
    // Shade's fast path is taken only when both colour and alpha satisfy this.
    auto modulates = [](int op, int arg1, int arg2) {
        return op == kOpModulate && ((arg1 == kArgTexture && arg2 != kArgTexture) ||
                                     (arg2 == kArgTexture && arg1 != kArgTexture));
    };
    pipe.modulateTexture = modulates(pipe.colorOp, pipe.colorArg1, pipe.colorArg2) &&
                           modulates(pipe.alphaOp, pipe.alphaArg1, pipe.alphaArg2);
    if (m_Texture) {
        auto surface = m_Texture->GetSurface(0);
        // A texture that is locked, possibly being filled on another thread, cancels the whole
        // draw.
        if (surface->IsLocked())
            return false;
        pipe.texture = surface.get();
        pipe.texWidth = surface->GetWidth();
        pipe.texHeight = surface->GetHeight();
        pipe.opaqueTexture = surface->GetFormat() == kFormatXRGB;
        // Only the magnification filter is consulted; the minification filter has no effect on
        // sampling.
        pipe.linear = m_SamplerStates[kSampMagFilter] == kFilterLinear;
    }
    pipe.blend = m_RenderStates[kRsAlphaBlendEnable] != 0;
    pipe.src = m_RenderStates[kRsSrcBlend];
    pipe.dst = m_RenderStates[kRsDestBlend];
    pipe.op = m_RenderStates[kRsBlendOp];
    // Without separate alpha blending, alpha uses the colour factors and op.
    if (m_RenderStates[kRsSeparateAlphaBlendEnable]) {
        pipe.srcAlpha = m_RenderStates[kRsSrcBlendAlpha];
        pipe.dstAlpha = m_RenderStates[kRsDestBlendAlpha];
        pipe.opAlpha = m_RenderStates[kRsBlendOpAlpha];
    } else {
        pipe.srcAlpha = pipe.src;
        pipe.dstAlpha = pipe.dst;
        pipe.opAlpha = pipe.op;
    }
    const bool separate = pipe.srcAlpha != pipe.src || pipe.dstAlpha != pipe.dst || pipe.opAlpha != pipe.op;
    // Blending that is off, or One, Zero, Add, stores the source as it is.
    if (!pipe.blend || (pipe.src == kBlendOne && pipe.dst == kBlendZero && pipe.op == kBlendOpAdd && !separate))
        pipe.writeMode = Pipe::kWriteReplace;
    else if (pipe.src == kBlendSrcAlpha && pipe.dst == kBlendInvSrcAlpha && pipe.op == kBlendOpAdd && !separate)
        pipe.writeMode = Pipe::kWriteOver;
    else
        pipe.writeMode = Pipe::kWriteBlend;
    return true;
}

// Reads one vertex from stream 0 and projects it to pixels. A false result drops every primitive
// that uses the vertex, because there is no clipping.
bool Device::FetchVertex(int index, ScreenVertex& out) const
{
    const int size = m_Layout == kLayoutScreenColorUV ? 28 : 24;
    // The stride must cover a whole vertex, and the vertex must end within the buffer. A 96-byte
    // buffer with stride 24 accepts indices 0 to 3 only.
    if (!m_Vertices || index < 0 || m_Stride < size ||
        static_cast<size_t>(index) * m_Stride + size > m_Vertices->GetSize())
        return false;
    const uint8_t* in = m_Vertices->Data() + static_cast<size_t>(index) * m_Stride;
    float f[4];
    uint32_t color;
    float uv[2];
    // Screen-layout positions are already in pixels and are used as they are.
    if (m_Layout == kLayoutScreenColorUV) {
        std::memcpy(f, in, 16);
        std::memcpy(&color, in + 16, 4);
        std::memcpy(uv, in + 20, 8);
        out.x = f[0];
        out.y = f[1];
    } else {
        std::memcpy(f, in, 12);
        std::memcpy(&color, in + 12, 4);
        std::memcpy(uv, in + 16, 8);
        const Matrix4& m = m_Combined;
        // Row-vector convention: the position times m_Combined, with translation in row 3.
        const float cx = f[0] * m.m[0][0] + f[1] * m.m[1][0] + f[2] * m.m[2][0] + m.m[3][0];
        const float cy = f[0] * m.m[0][1] + f[1] * m.m[1][1] + f[2] * m.m[2][1] + m.m[3][1];
        const float cw = f[0] * m.m[0][3] + f[1] * m.m[1][3] + f[2] * m.m[2][3] + m.m[3][3];
        // A vertex at or behind the eye (w not positive), or with NaN w, is rejected.
        if (!(cw > 0.0f))
            return false;
        const float w = static_cast<float>(m_Target ? m_Target->GetWidth() : 0);
        const float h = static_cast<float>(m_Target ? m_Target->GetHeight() : 0);
        // Normalised device coordinates to pixels, with y flipped so that +1 is row 0. With a
        // width of 640, x = 0 maps to 320.
        out.x = (cx / cw + 1.0f) * 0.5f * w;
        out.y = (1.0f - cy / cw) * 0.5f * h;
    }
    out.a = static_cast<float>(Channel(color, 24));
    out.r = static_cast<float>(Channel(color, 16));
    out.g = static_cast<float>(Channel(color, 8));
    out.b = static_cast<float>(Channel(color, 0));
    out.u = uv[0];
    out.v = uv[1];
    // Bounding coordinates by kMaxCoordinate keeps DrawTriangle's fixed-point products well inside
    // 64 bits.
    return std::isfinite(out.x) && std::isfinite(out.y) && std::fabs(out.x) <= kMaxCoordinate &&
           std::fabs(out.y) <= kMaxCoordinate;
}

// Each primitive is fetched and drawn on its own; a vertex that fails to fetch skips only its own
// primitive. Unknown types draw nothing and still return kOk.
Result Device::DrawPrimitive(PrimitiveType type, int firstVertex, int primitiveCount)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (ShouldFail(kOpDraw))
        return kFailed;
    Pipe pipe;
    if (primitiveCount <= 0 || !MakePipe(pipe))
        return kOk;
    ScreenVertex v[3];
    for (int i = 0; i < primitiveCount; ++i) {
        switch (type) {
        case kTriangleList:
        case kTriangleStrip:
        case kTriangleFan: {
            int index[3];
            // Strips are not re-wound, because DrawTriangle accepts either winding. A fan with
            // firstVertex 0 and i = 1 uses vertices 0, 2 and 3.
            if (type == kTriangleList)
                index[0] = firstVertex + 3 * i, index[1] = index[0] + 1, index[2] = index[0] + 2;
            else if (type == kTriangleStrip)
                index[0] = firstVertex + i, index[1] = index[0] + 1, index[2] = index[0] + 2;
            else
                index[0] = firstVertex, index[1] = firstVertex + i + 1, index[2] = firstVertex + i + 2;
            if (FetchVertex(index[0], v[0]) && FetchVertex(index[1], v[1]) && FetchVertex(index[2], v[2]))
                DrawTriangle(pipe, v[0], v[1], v[2]);
            break;
        }
        case kLineList:
        case kLineStrip: {
            // A list takes vertex pairs 2i and 2i + 1; a strip joins vertex i to i + 1.
            const int first = type == kLineList ? firstVertex + 2 * i : firstVertex + i;
            if (FetchVertex(first, v[0]) && FetchVertex(first + 1, v[1]))
                DrawLine(pipe, v[0], v[1]);
            break;
        }
        }
    }
    return kOk;
}

// Only 16-bit indexed triangle lists are drawn; the min-index and vertex-count arguments are not
// read.
Result Device::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, int, int, int firstIndex,
                                    int primitiveCount)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (ShouldFail(kOpDraw))
        return kFailed;
    if (type != kTriangleList)
        return kInvalidCall;
    Pipe pipe;
    if (primitiveCount <= 0 || !m_Indices || firstIndex < 0 || !MakePipe(pipe))
        return kOk;
    // The buffer's size in 16-bit indices. Asking for more indices than it holds returns
    // kInvalidCall with nothing drawn: a 12-byte buffer allows 2 triangles from index 0, but not
    // 3.
    const size_t available = m_Indices->GetSize() / 2;
    if (static_cast<size_t>(firstIndex) + static_cast<size_t>(primitiveCount) * 3 > available)
        return kInvalidCall;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_Indices->Data()) + firstIndex;
    ScreenVertex v[6];
    // Adds baseVertex to each index read; stops at the first vertex that fails to fetch.
    auto fetch = [&](int first, int count) {
        for (int k = 0; k < count; ++k)
            if (!FetchVertex(baseVertex + indices[first + k], v[k]))
                return false;
        return true;
    };
    for (int i = 0; i < primitiveCount; ++i) {
        // Consecutive triangle pairs are offered to DrawCopyQuad first. On success both triangles
        // are consumed; otherwise triangle i is drawn alone, and the next pass pairs i + 1 with i
        // + 2.
        if (i + 1 < primitiveCount && fetch(3 * i, 6) && DrawCopyQuad(pipe, v)) {
            ++i;
            continue;
        }
        if (fetch(3 * i, 3))
            DrawTriangle(pipe, v[0], v[1], v[2]);
    }
    return kOk;
}

// Coverage matches the triangle path for the same rectangle, with pixel centres inside [x0, x1) by
// [y0, y1).
bool Device::DrawCopyQuad(const Pipe& pipe, const ScreenVertex* six)
{
    // The bounding box of the first triangle; every one of the six vertices must lie exactly on
    // one of its corners.
    const float x0 = std::min({six[0].x, six[1].x, six[2].x}), x1 = std::max({six[0].x, six[1].x, six[2].x});
    const float y0 = std::min({six[0].y, six[1].y, six[2].y}), y1 = std::max({six[0].y, six[1].y, six[2].y});
    if (!(x0 < x1 && y0 < y1))
        return false;
    // Corner bits: 1 right, 2 bottom. Each triangle must hold three corners,
    // and the two must share only a diagonal.
    int cornersOf[2] = {0, 0};
    const ScreenVertex* corner[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < 6; ++k) {
        const ScreenVertex& p = six[k];
        const bool right = p.x == x1, bottom = p.y == y1;
        if ((!right && p.x != x0) || (!bottom && p.y != y0))
            return false;
        // Corner numbers: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
        const int c = (right ? 1 : 0) | (bottom ? 2 : 0);
        // The diffuse colour must be the same at all six vertices, since a single colour is used
        // for the whole fill.
        if (p.a != six[0].a || p.r != six[0].r || p.g != six[0].g || p.b != six[0].b)
            return false;
        if (corner[c] && (corner[c]->u != p.u || corner[c]->v != p.v))
            return false;
        corner[c] = &p;
        cornersOf[k / 3] |= 1 << c;
    }
    auto bits = [](int m) { return __builtin_popcount(static_cast<unsigned>(m)); };
    // 0b1001 is the diagonal from top-left to bottom-right, and 0b0110 the other diagonal.
    const int shared = cornersOf[0] & cornersOf[1];
    if (bits(cornersOf[0]) != 3 || bits(cornersOf[1]) != 3 || (cornersOf[0] | cornersOf[1]) != 15 ||
        (shared != 0b1001 && shared != 0b0110))
        return false;
    // u may only follow x and v only y.
    if (corner[0]->u != corner[2]->u || corner[1]->u != corner[3]->u || corner[0]->v != corner[1]->v ||
        corner[2]->v != corner[3]->v)
        return false;

    // The first pixel centre at or after each edge, clipped to the target. x0 = 0.5 and x1 = 4.5
    // cover columns 1 to 4.
    const int left = std::max(static_cast<int>(std::ceil(x0)), 0);
    const int right = std::min(static_cast<int>(std::ceil(x1)), pipe.width);
    const int top = std::max(static_cast<int>(std::ceil(y0)), 0);
    const int bottom = std::min(static_cast<int>(std::ceil(y1)), pipe.height);
    // A rectangle wholly off the target counts as drawn, so the triangle fallback is not run.
    if (left >= right || top >= bottom)
        return true;
    const uint32_t diffuse = Pack(RoundToInt(six[0].a), RoundToInt(six[0].r), RoundToInt(six[0].g),
                                  RoundToInt(six[0].b));
    // The colour is the same for every pixel, so it is shaded once.
    if (!pipe.usesTexture || !pipe.texture) {
        const uint32_t fragment = pipe.Shade(diffuse, 0xFFFFFFFFu);
        for (int y = top; y < bottom; ++y) {
            uint32_t* row = pipe.target->Row(y);
            for (int x = left; x < right; ++x)
                pipe.Write(row + x, fragment);
        }
        return true;
    }
    // Texels per pixel must be 1 and the first pixel must hit a texel centre.
    const float du = (corner[1]->u - corner[0]->u) / (x1 - x0) * pipe.texWidth;
    const float dv = (corner[2]->v - corner[0]->v) / (y1 - y0) * pipe.texHeight;
    const float tx = (corner[0]->u + (left - x0) * (corner[1]->u - corner[0]->u) / (x1 - x0)) * pipe.texWidth - 0.5f;
    const float ty = (corner[0]->v + (top - y0) * (corner[2]->v - corner[0]->v) / (y1 - y0)) * pipe.texHeight - 0.5f;
    const int ix = RoundToInt(tx), iy = RoundToInt(ty);
    // Outside these tolerances the rectangle is not a plain texel copy, and the caller rasterises
    // the triangles instead.
    if (std::fabs(du - 1.0f) > 1e-4f || std::fabs(dv - 1.0f) > 1e-4f || std::fabs(tx - ix) > 1e-3f ||
        std::fabs(ty - iy) > 1e-3f)
        return false;
    // When the diffuse is opaque white and both ops modulate, the texel is written without calling
    // Shade.
    const bool white = diffuse == 0xFFFFFFFFu && pipe.colorOp == kOpModulate && pipe.alphaOp == kOpModulate;
    for (int y = top; y < bottom; ++y) {
        // Clamped to the edge, as in Sample.
        const int texY = std::clamp(iy + (y - top), 0, pipe.texHeight - 1);
        uint32_t* row = pipe.target->Row(y);
        for (int x = left; x < right; ++x) {
            const uint32_t texel = pipe.Texel(std::clamp(ix + (x - left), 0, pipe.texWidth - 1), texY);
            pipe.Write(row + x, white ? texel : pipe.Shade(diffuse, texel));
        }
    }
    return true;
}

// Edge tests use fixed point with 8 fraction bits (1/256 pixel), so the top-left rule is decided
// exactly. Attributes use float planes.
void Device::DrawTriangle(const Pipe& pipe, const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0)
{
    const ScreenVertex* pb = &b0;
    const ScreenVertex* pc = &c0;
    auto fixed = [](float v) { return static_cast<int64_t>(std::llround(v * 256.0f)); };
    int64_t ax = fixed(a.x), ay = fixed(a.y), bx = fixed(pb->x), by = fixed(pb->y), cx = fixed(pc->x),
            cy = fixed(pc->y);
    // A zero area is degenerate and draws nothing. A negative area swaps b and c, so that every
    // edge function is non-negative inside whatever the submitted winding.
    int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(pb, pc);
        std::swap(bx, cx);
        std::swap(by, cy);
    }
    const ScreenVertex& b = *pb;
    const ScreenVertex& c = *pc;

    // Adding 255 and shifting rounds the minimum up, while a plain shift rounds the maximum down,
    // keeping only pixel centres inside the box. 0.5 to 4.5 gives columns 1 to 4.
    const int minX = std::max(0, static_cast<int>((std::min({ax, bx, cx}) + 255) >> 8));
    const int maxX = std::min(pipe.width - 1, static_cast<int>(std::max({ax, bx, cx}) >> 8));
    const int minY = std::max(0, static_cast<int>((std::min({ay, by, cy}) + 255) >> 8));
    const int maxY = std::min(pipe.height - 1, static_cast<int>(std::max({ay, by, cy}) >> 8));
    if (minX > maxX || minY > maxY)
        return;

    struct Edge {
        int64_t dx, dy, x0, y0, bias;
        int64_t At(int64_t px, int64_t py) const { return dx * (py - y0) - dy * (px - x0) + bias; }
    };
    // A centre exactly on an edge (value 0) is kept only for edges marked top or left; the others
    // get a bias of -1. Two triangles sharing an edge therefore draw those pixels once.
    auto makeEdge = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        const int64_t dx = x1 - x0, dy = y1 - y0;
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        return Edge{dx, dy, x0, y0, topLeft ? 0 : -1};
    };
    const Edge e[3] = {makeEdge(ax, ay, bx, by), makeEdge(bx, by, cx, cy), makeEdge(cx, cy, ax, ay)};

    // Attribute planes: value = base + dx * (x - a.x) + dy * (y - a.y).
    const float det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(det) > 0.0f))
        return;
    struct Plane {
        float base, dx, dy;
    };
    auto plane = [&](float va, float vb, float vc) {
        return Plane{va, ((vb - va) * (c.y - a.y) - (vc - va) * (b.y - a.y)) / det,
                     ((vc - va) * (b.x - a.x) - (vb - va) * (c.x - a.x)) / det};
    };
    const Plane planes[6] = {plane(a.a, b.a, c.a), plane(a.r, b.r, c.r), plane(a.g, b.g, c.g),
                             plane(a.b, b.b, c.b), plane(a.u, b.u, c.u), plane(a.v, b.v, c.v)};
    // With a flat colour, only u and v (planes 4 and 5) are interpolated.
    const bool flat = a.a == b.a && a.a == c.a && a.r == b.r && a.r == c.r && a.g == b.g && a.g == c.g &&
                      a.b == b.b && a.b == c.b;
    const uint32_t flatColor = Pack(RoundToInt(a.a), RoundToInt(a.r), RoundToInt(a.g), RoundToInt(a.b));
    const bool sample = pipe.usesTexture && pipe.texture;

    for (int y = minY; y <= maxY; ++y) {
        const int64_t py = int64_t(y) * 256;
        // The row's span from the edges, a pixel wider each side; the exact
        // edge tests below decide.
        double left = minX, right = maxX;
        for (const Edge& edge : e) {
            // A horizontal edge gives no horizontal limit on a row.
            if (edge.dy == 0)
                continue;
            // Where the edge crosses this row, in pixels. After the winding swap, edges going down
            // limit the right side and edges going up limit the left side.
            const double x = (edge.x0 + double(edge.dx) * double(py - edge.y0) / double(edge.dy)) / 256.0;
            if (edge.dy > 0)
                right = std::min(right, x + 1.0);
            else
                left = std::max(left, x - 1.0);
        }
        const int rowMin = std::max(minX, static_cast<int>(std::floor(left)));
        const int rowMax = std::min(maxX, static_cast<int>(std::ceil(right)));
        if (rowMin > rowMax)
            continue;
        int64_t w[3];
        // Edge values at the first candidate pixel; one pixel step to the right changes each value
        // by -dy * 256.
        for (int k = 0; k < 3; ++k)
            w[k] = e[k].At(int64_t(rowMin) * 256, py);
        // Attributes are evaluated at the integer pixel centre.
        const float fy = static_cast<float>(y) - a.y;
        float attr[6], step[6];
        for (int k = flat ? 4 : 0; k < 6; ++k) {
            attr[k] = planes[k].base + planes[k].dx * (static_cast<float>(rowMin) - a.x) + planes[k].dy * fy;
            step[k] = planes[k].dx;
        }
        uint32_t* row = pipe.target->Row(y);
        bool entered = false;
        for (int x = rowMin; x <= rowMax; ++x) {
            // The OR of the three values is non-negative only when no sign bit is set, that is,
            // when the pixel is inside all three edges.
            if ((w[0] | w[1] | w[2]) >= 0) {
                entered = true;
                uint32_t diffuse = flatColor;
                if (!flat)
                    diffuse = Pack(static_cast<uint32_t>(std::clamp(RoundToInt(attr[0]), 0, 255)),
                                   static_cast<uint32_t>(std::clamp(RoundToInt(attr[1]), 0, 255)),
                                   static_cast<uint32_t>(std::clamp(RoundToInt(attr[2]), 0, 255)),
                                   static_cast<uint32_t>(std::clamp(RoundToInt(attr[3]), 0, 255)));
                const uint32_t texel = sample ? pipe.Sample(attr[4], attr[5]) : 0xFFFFFFFFu;
                pipe.Write(row + x, pipe.Shade(diffuse, texel));
            } else if (entered) {
                break;
            }
            for (int k = 0; k < 3; ++k)
                w[k] -= e[k].dy * 256;
            for (int k = flat ? 4 : 0; k < 6; ++k)
                attr[k] += step[k];
        }
    }
}

// Clips pixel by pixel, so a line partly off the target still walks all its pixels. Colour and u,
// v are interpolated by the fraction t along the longer axis, with colours rounded and clamped to
// 0 to 255.
void Device::DrawLine(const Pipe& pipe, const ScreenVertex& a, const ScreenVertex& b)
{
    const bool sample = pipe.usesTexture && pipe.texture;
    ForEachLinePixel(a.x, a.y, b.x, b.y, [&](int x, int y, float t) {
        if (x < 0 || y < 0 || x >= pipe.width || y >= pipe.height)
            return;
        auto lerp = [t](float p, float q) {
            return static_cast<uint32_t>(std::clamp(RoundToInt(p + (q - p) * t), 0, 255));
        };
        const uint32_t diffuse = Pack(lerp(a.a, b.a), lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b));
        const uint32_t texel = sample ? pipe.Sample(a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t) : 0xFFFFFFFFu;
        pipe.Write(pipe.target->Row(y) + x, pipe.Shade(diffuse, texel));
    });
}

} // namespace Ov2::Soft
