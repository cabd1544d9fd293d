/*
 * Builds mask data either from an image file through ImageLoader or from the alpha of a frame
 * already in memory, and turns byte masks into bit masks with the threshold when the kind is
 * kBitMask. Setup from properties or Lua sets the file, kind and threshold before Load. Load marks
 * the resource loaded on each path, with an error set when no data was built.
 */
#include "engine/render/Mask.h"

#include "engine/render/ImageData.h"
#include "engine/render/ImageLoader.h"
#include "engine/scene/Image.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

#include <algorithm>

namespace Ov2 {

std::shared_ptr<MaskData> ReadFrameAlpha(const ImageFrame& frame)
{
    ImageData* data = frame.GetImageData().get();
    if (!data || frame.GetWidth() <= 0 || frame.GetHeight() <= 0 || !data->Lock(true))
        return {};
    // Only the part of the frame inside its texture is read; the rest stays 0.
    auto mask = std::make_shared<MaskData>(frame.GetHeight(), 8, frame.GetWidth());
    std::vector<uint8_t>& bytes = mask->GetData();
    const int right = std::min(frame.GetX() + frame.GetWidth(), static_cast<int>(data->GetTextureWidth()));
    const int bottom = std::min(frame.GetY() + frame.GetHeight(), static_cast<int>(data->GetTextureHeight()));
    // Reading is limited to the texture and to non-negative coordinates, so parts of a frame
    // beyond its data stay 0; indices are relative to the frame's origin.
    for (int y = std::max(frame.GetY(), 0); y < bottom; ++y) {
        const uint32_t* row = data->PixelAddress(0, y);
        for (int x = std::max(frame.GetX(), 0); x < right; ++x)
            bytes[static_cast<size_t>(y - frame.GetY()) * frame.GetWidth() + (x - frame.GetX())] =
                static_cast<uint8_t>(row[x] >> 24);
    }
    data->Unlock();
    return mask;
}

Mask::Mask() = default;

Mask::Mask(const std::shared_ptr<ImageFrame>& frame, int kind, float threshold) : m_Kind(kind), m_Threshold(threshold)
{
    if (!frame)
        return;
    m_MaskData = ReadFrameAlpha(*frame);
    if (!m_MaskData)
        return;
    if (m_Kind == kBitMask)
        ToBitMask();
    // Only a frame that could be read marks the mask loaded; otherwise it stays unloaded.
    MarkLoaded();
}

Mask::~Mask() = default;

void Mask::SetupFromProperties(const PropertyNode* node)
{
    ResourceObject::SetupFromProperties(node);
    if (!node)
        return;
    static const char* const kKeys[] = {"alphamask", "bitmask", "colorlut"};
    // Every key is checked in order, so when several are present the last one found sets both file
    // and kind.
    for (int kind = 0; kind < 3; ++kind) {
        if (node->HasChild(kKeys[kind])) {
            SetFile(node->GetString(kKeys[kind]));
            m_Kind = kind;
        }
    }
    if (auto value = node->GetValue("hitmaskthreshold"))
        m_Threshold = value->GetFloat();
}

void Mask::SetupFromLua(const LuaVar& table)
{
    ResourceObject::SetupFromLua(table);
    static const char* const kKeys[] = {"alphamask|alphaMask", "bitmask|bitMask", "colorlut|colorLUT"};
    std::string file;
    for (int kind = 0; kind < 3; ++kind) {
        if (table.GetString(kKeys[kind], file)) {
            SetFile(file);
            m_Kind = kind;
        }
    }
    float threshold = 0.0f;
    if (table.GetFloat("hitmaskthreshold|hitmaskThreshold", threshold))
        m_Threshold = threshold;
}

void Mask::Load(ResourceManager&)
{
    m_MaskData.reset();
    if (GetFile().empty()) {
        SetError(kResourceErrorEmptyFileName);
        // An empty name still marks the mask loaded, with the error recorded.
        MarkLoaded();
        return;
    }
    ImageLoader loader(GetFile(), GetStorageMode());
    if (loader.Decode())
        m_MaskData = loader.BuildMaskData(m_Kind);
    if (m_MaskData) {
        if (m_Kind == kBitMask)
            ToBitMask();
    } else {
        // A missing source and any other decoding failure get different errors.
        SetError(loader.IsSourceMissing() ? kResourceErrorFileNotFound : kResourceErrorUnspecified);
    }
    MarkLoaded();
}

std::shared_ptr<ResourceObject> Mask::GetShared()
{
    return std::static_pointer_cast<Mask>(shared_from_this());
}

void Mask::Unload()
{
    m_MaskData.reset();
    ResourceObject::Unload();
}

std::string Mask::ToString() const
{
    return ResourceObject::ToString() + " Mask";
}

void Mask::ToBitMask()
{
    if (m_MaskData)
        m_MaskData->ToBitMask(m_Threshold);
}

} // namespace Ov2
