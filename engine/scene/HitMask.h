#pragma once

#include "engine/core/base/Point.h"

#include <memory>

namespace Ov2 {

class ImageFrame;
class LuaVar;
class MaskData;
class PropertyNode;

// Pixel-exact hit test of a sprite: a point hits only where a one-bit mask
// has its bit set. The mask is a mask resource, or it is made once from the
// alpha of the owner's image frame with a threshold.
class iHitMask
{
public:
    enum Result
    {
        Hit = 0,
        Miss = 1,
        NoMask = 2
    };

    iHitMask() = default;
    iHitMask(const iHitMask&) = default;
    iHitMask& operator=(const iHitMask&) = default;

    virtual void SetupFromProperties(const std::shared_ptr<PropertyNode>& node);
    virtual void SetupFromLua(const LuaVar& table);
    virtual ~iHitMask() = default;
    virtual void Reset();
    virtual void SaveToLua(LuaVar& table);
    // The point is in the owner's pixel space: (0, 0) is the frame's top-left pixel.
    virtual int HitTest(const PointF& point);
    virtual bool IsHit(const PointF& point) { return HitTest(point) == Hit; }
    // The first frame of the owner's current image; null when it has none.
    virtual std::shared_ptr<ImageFrame> GetOwnerImageFrame() = 0;

    void SetMask(const std::shared_ptr<MaskData>& mask) { m_Mask = mask; }
    const std::shared_ptr<MaskData>& GetMask() const { return m_Mask; }
    float GetThreshold() const { return m_Threshold; }
    void SetThreshold(float threshold) { m_Threshold = threshold; }

private:
    std::shared_ptr<MaskData> m_Mask;
    float m_Threshold = -1.0f;
};

} // namespace Ov2
