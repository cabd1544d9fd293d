#pragma once

#include <cstdint>

namespace Ov2 {

class LuaVar;

// Four float channels (0..1 in normal use) with a cached packed 0xAARRGGBB.
// Every channel change marks the packed value for recomputation.
class Color
{
public:
    // White.
    Color() = default;
    Color(float alpha, float red, float green, float blue);
    explicit Color(uint32_t argb);

    float GetAlpha() const { return m_Alpha; }
    float GetRed() const { return m_Red; }
    float GetGreen() const { return m_Green; }
    float GetBlue() const { return m_Blue; }

    void SetAlpha(float alpha);
    void SetRed(float red);
    void SetGreen(float green);
    void SetBlue(float blue);
    void Set(float alpha, float red, float green, float blue);
    // Red, green and blue from the low 24 bits; alpha unchanged.
    void SetRGB(uint32_t rgb);

    bool IsWhite() const;
    bool IsDirty() const { return m_Dirty; }

    // The packed value; channels outside 0..1 are clamped here only.
    uint32_t ToARGB() const;

    // Writes the channels that are not 1.0 as numbers "a", "r", "g", "b"
    // (defined with the script library, which alone can call it).
    void WriteToLua(LuaVar& table) const;

    // Compares the four channels exactly.
    bool operator==(const Color& other) const;
    bool operator!=(const Color& other) const { return !(*this == other); }

private:
    float m_Alpha = 1.0f;
    float m_Red = 1.0f;
    float m_Green = 1.0f;
    float m_Blue = 1.0f;
    mutable bool m_Dirty = true;
    mutable uint32_t m_Packed = 0;
};

} // namespace Ov2
