#pragma once

#include "engine/render/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ov2 {

class ImageManager;

// A texture of 32-bit 0xAARRGGBB pixels. The pixels are reachable only
// between a lock and an unlock; backends derive from it.
class ImageData : public Lockable {
public:
    ImageData(const std::string& name, const std::shared_ptr<ImageManager>& manager, uint32_t width,
              uint32_t height, uint32_t textureWidth, uint32_t textureHeight);
    ~ImageData() override;

    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Gives the device surface back; it is made again before the next use.
    virtual void ReleaseSurface();
    virtual void RestoreSurface();
    // Frees every device object (once, at shut-down).
    virtual void ReleaseDeviceObjects() {}
    // Address of pixel (0, 0) while locked, null otherwise.
    virtual uint8_t* GetPixels() = 0;

    // Address of a pixel while locked; the caller keeps x and y inside the texture.
    uint32_t* PixelAddress(int x, int y);
    // Writes transparent white into the content area, plus one column and
    // row of border when the texture is larger.
    void ClearTransparent();
    void MarkUsed();

    const std::string& GetName() const { return m_Name; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetTextureWidth() const { return m_TextureWidth; }
    uint32_t GetTextureHeight() const { return m_TextureHeight; }
    int GetBytesPerPixel() const { return m_BytesPerPixel; }
    int GetPitch() const { return m_Pitch; }
    bool HasAlpha() const { return m_HasAlpha; }
    void SetHasAlpha(bool hasAlpha) { m_HasAlpha = hasAlpha; }
    bool IsAlphaOnly() const { return m_AlphaOnly; }
    void SetAlphaOnly(bool alphaOnly) { m_AlphaOnly = alphaOnly; }
    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified) { m_Modified = modified; }
    bool IsReleased() const { return m_Released; }
    int64_t GetLastUse() const { return m_LastUse; }

protected:
    int m_BytesPerPixel = 4;
    int m_Pitch = 0;
    bool m_Modified = false;
    bool m_Released = false;
    std::string m_Name;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_TextureWidth;
    uint32_t m_TextureHeight;
    bool m_HasAlpha = true;
    bool m_AlphaOnly = false;
    int64_t m_LastUse = 0;
    std::weak_ptr<ImageManager> m_ImageManager;
};

} // namespace Ov2
