/*
 * Keeps four float channels and a packed 0xAARRGGBB copy that is rebuilt only when needed. Each
 * float setter marks the copy stale, and ToARGB repacks it on the next call. The packed
 * constructor and SetRGB fill both forms at once, so they leave the copy valid.
 */
#include "engine/core/base/Color.h"

namespace Ov2 {

namespace {

// Rounds to a byte, clamped to 0..255 (NaN gives 0).
uint32_t ChannelByte(float c)
{
    // Adding 0.5 rounds to the nearest byte, for example 0.5 * 255 + 0.5 = 128.0 gives 128. The
    // negated test sends NaN and negatives to 0.
    const float v = c * 255.0f + 0.5f;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint32_t>(v);
}

float ByteChannel(uint32_t b)
{
    return static_cast<float>(b & 0xFF) / 255.0f;
}

} // namespace

Color::Color(float alpha, float red, float green, float blue)
    : m_Alpha(alpha), m_Red(red), m_Green(green), m_Blue(blue)
{
}

Color::Color(uint32_t argb)
    : m_Alpha(ByteChannel(argb >> 24)),
      m_Red(ByteChannel(argb >> 16)),
      m_Green(ByteChannel(argb >> 8)),
      m_Blue(ByteChannel(argb)),
      m_Dirty(false),
      m_Packed(argb)
{
}

void Color::SetAlpha(float alpha)
{
    m_Alpha = alpha;
    m_Dirty = true;
}

void Color::SetRed(float red)
{
    m_Red = red;
    m_Dirty = true;
}

void Color::SetGreen(float green)
{
    m_Green = green;
    m_Dirty = true;
}

void Color::SetBlue(float blue)
{
    m_Blue = blue;
    m_Dirty = true;
}

void Color::Set(float alpha, float red, float green, float blue)
{
    m_Alpha = alpha;
    m_Red = red;
    m_Green = green;
    m_Blue = blue;
    m_Dirty = true;
}

void Color::SetRGB(uint32_t rgb)
{
    m_Red = ByteChannel(rgb >> 16);
    m_Green = ByteChannel(rgb >> 8);
    m_Blue = ByteChannel(rgb);
    // Alpha comes from the current float channel, so the packed value already matches all four
    // channels and needs no later repack.
    m_Packed = (rgb & 0xFFFFFF) | (ChannelByte(m_Alpha) << 24);
    m_Dirty = false;
}

bool Color::IsWhite() const
{
    // Exact float comparison: a channel of 0.9999 is not white, even though it packs to 255.
    return m_Alpha == 1.0f && m_Red == 1.0f && m_Green == 1.0f && m_Blue == 1.0f;
}

uint32_t Color::ToARGB() const
{
    if (m_Dirty)
    {
        m_Packed = ChannelByte(m_Alpha) << 24 | ChannelByte(m_Red) << 16 | ChannelByte(m_Green) << 8 |
                   ChannelByte(m_Blue);
        m_Dirty = false;
    }
    return m_Packed;
}

bool Color::operator==(const Color& other) const
{
    return m_Alpha == other.m_Alpha && m_Red == other.m_Red && m_Green == other.m_Green &&
           m_Blue == other.m_Blue;
}

} // namespace Ov2
