#pragma once

#include "engine/scene/MaskData.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"

#include <memory>

namespace Ov2 {

class ImageFrame;

// A decoded mask file: an alpha mask (one byte per pixel), a bit mask (one
// bit per pixel, for hit tests) or a colour table (32 bits per pixel). Masks
// come from PNG files only.
class Mask : public ResourceObject, public iMaskHolder {
public:
    enum Kind { kAlphaMask = 0, kBitMask = 1, kColorTable = 2 };

    Mask();
    // The alpha of a frame's pixels as a byte mask, then for a bit mask the
    // conversion; loaded at once (unloaded when the frame cannot be read).
    Mask(const std::shared_ptr<ImageFrame>& frame, int kind, float threshold);
    ~Mask() override;

    // "alphamask", "bitmask", "colorlut" (the file and the kind; the later
    // wins) and "hitmaskthreshold".
    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;
    std::string ToString() const override;

    std::shared_ptr<MaskData> GetMaskData() const override { return m_MaskData; }
    // Byte mask to bit mask with the hit-mask threshold.
    void ToBitMask();
    int GetKind() const { return m_Kind; }
    float GetThreshold() const { return m_Threshold; }

    class _Factory : public SetupSharedFactory<Mask> {};

private:
    std::shared_ptr<MaskData> m_MaskData;
    int m_Kind = kAlphaMask;
    float m_Threshold = 0.5f;
};

// A byte mask of the alpha of every pixel of the frame; empty when the
// frame's data cannot be read.
std::shared_ptr<MaskData> ReadFrameAlpha(const ImageFrame& frame);

} // namespace Ov2
