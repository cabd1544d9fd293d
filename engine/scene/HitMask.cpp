/*
 * Configures a hit mask from property nodes or Lua tables and answers pixel hit tests against a
 * one-bit mask. Configuration supplies a named mask through SceneServices, an engine object's mask
 * data, or a threshold. HitTest either passes an 8-bit mask through ToBitMask or, lacking a mask,
 * reads the owner frame's alpha, thresholds it and caches it in m_Mask. A negative threshold turns
 * the alpha path off.
 */
#include "engine/scene/HitMask.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/MaskData.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

namespace Ov2 {

void iHitMask::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    const auto& services = SceneServices::Get();
    // Without "section" the empty section finds no mask.
    if (node->HasChild("hitmask"))
        SetMask(services.getMask ? services.getMask(node->GetString("section"), node->GetString("hitmask")) : nullptr);
    if (node->HasChild("hitmaskthreshold"))
        m_Threshold = float(ParseDouble(node->GetString("hitmaskthreshold")));
}

void iHitMask::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    LuaVar mask = table.Get("hitmask|hitMask");
    if (mask.IsLightUserData() || mask.IsTable()) {
        // An engine object (its address, or a table whose "__cpp" holds it):
        // its mask data when it is a mask, a null mask otherwise.
        const auto* object = mask.ToObject<iMaskHolder>();
        SetMask(object ? object->GetMaskData() : iMaskHolder::MaskDataAt(mask.ToCppObject()));
    } else if (mask.IsString()) {
        std::string section;
        const auto& services = SceneServices::Get();
        // A mask name needs a "section" entry; without it the name is ignored and the current mask
        // kept.
        if (table.GetString("section", section) && services.getMask)
            SetMask(services.getMask(section, mask.ToString()));
    }
    float threshold = 0.0f;
    // Set only when given, so an earlier threshold otherwise stays.
    if (table.GetFloat("hitmaskthreshold|hitmaskThreshold|hitMaskThreshold", threshold))
        m_Threshold = threshold;
}

void iHitMask::Reset()
{
    m_Mask.reset();
    // -1 marks the threshold unset, which disables the alpha-derived mask and the SaveToLua
    // output.
    m_Threshold = -1.0f;
}

void iHitMask::SaveToLua(LuaVar& table)
{
    // Only the threshold is written; the mask itself is not saved.
    if (m_Threshold >= 0.0f)
        table["hitMaskThreshold"].SetFloat(m_Threshold);
}

int iHitMask::HitTest(const PointF& point)
{
    if (m_Mask) {
        if (m_Mask->GetBitsPerElement() == 8 && m_Threshold >= 0.0f)
            m_Mask->ToBitMask(m_Threshold);
        if (m_Mask->GetBitsPerElement() != 1)
            return NoMask;
    } else {
        if (m_Threshold < 0.0f)
            return NoMask;
        const std::shared_ptr<ImageFrame> frame = GetOwnerImageFrame();
        const auto& readAlpha = SceneServices::Get().readFrameAlpha;
        std::shared_ptr<MaskData> alpha = frame && readAlpha ? readAlpha(*frame) : nullptr;
        if (!alpha || alpha->GetBitsPerElement() != 8)
            return NoMask;
        alpha->ToBitMask(m_Threshold);
        // Cached so the frame's alpha is read only once; Reset or SetMask drops it.
        m_Mask = alpha;
    }
    // Truncated toward zero; anything at or beyond the edges (or NaN) misses.
    if (!(point.x > -1.0f && point.y > -1.0f && point.x < float(m_Mask->GetWidth()) &&
          point.y < float(m_Mask->GetHeight())))
        return Miss;
    return m_Mask->GetBit(int(point.x), int(point.y)) ? Hit : Miss;
}

} // namespace Ov2
