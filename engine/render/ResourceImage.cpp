/*
 * Describes an image resource. Settings from a property node or Lua table give the file, mask,
 * padding, frame grid and alpha mode. Prepare registers a loader with the resource manager. Load
 * then decodes the file and cuts it into frames, either packed into one shared texture or with one
 * texture per frame, and can replace their alpha with an 8-bit mask file. A file ending in ".xml"
 * is moved to the description file, and LoadImage then refuses to load. While any frame's pixels
 * are modified in memory, reloading and unloading leave the image alone.
 */
#include "engine/render/ResourceImage.h"

#include "engine/render/ImageData.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/Mask.h"
#include "engine/render/PixelOps.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"
#include "engine/scene/MaskData.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace Ov2 {

ResourceImage::ResourceImage(const std::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}

ResourceImage::~ResourceImage() = default;

std::shared_ptr<ResourceImage> ResourceImage::CreateLoaded(const std::weak_ptr<Renderer>& renderer,
                                                           const std::string& name, const std::string& file,
                                                           int frameCount, int padding)
{
    auto image = std::make_shared<ResourceImage>(renderer);
    image->m_Name = name;
    image->SetFile(file);
    image->m_FrameCount = std::max(frameCount, 1);
    image->m_Padding = padding;
    image->CheckDescriptionFile();
    return image;
}

// Order matters: a column count first sets the frame count to the column count, and an explicit
// frame count then overrides it. With 4 columns, 3 rows and no frame count, the frame count is 4 *
// 3 = 12. Rows without columns multiply the current column count.
void ResourceImage::SetCounts(bool hasColumns, int columns, bool hasFrames, int frames, bool hasRows, int rows)
{
    // Counts below 1 are taken as 1; a product beyond the int range as its top.
    rows = std::max(rows, 1);
    if (hasColumns) {
        m_ColumnCount = std::max(columns, 1);
        m_FrameCount = m_ColumnCount;
    }
    if (hasFrames) {
        m_FrameCount = std::max(frames, 1);
        if (hasRows)
            m_ColumnCount = GridRows(m_FrameCount, rows);
    } else if (hasRows) {
        m_FrameCount = static_cast<int>(
            std::min<int64_t>(static_cast<int64_t>(rows) * m_ColumnCount, std::numeric_limits<int>::max()));
    }
}

void ResourceImage::SetupFromProperties(const PropertyNode* node)
{
    ResourceObject::SetupFromProperties(node);
    if (!node)
        return;
    if (node->HasChild("mask"))
        m_MaskFile = node->GetString("mask");
    if (node->HasChild("padding"))
        m_Padding = node->GetBool("padding") ? kPadAlways : kPadNever;
    if (node->HasChild("separateframes"))
        m_SeparateFrames = node->GetBool("separateframes");
    // Returns whether the key is present and leaves out untouched when it is not, so SetCounts can
    // tell an absent count from a given one.
    auto intValue = [node](const char* id, int& out) {
        auto value = node->GetValue(id);
        if (value)
            out = value->GetInt();
        return value != nullptr;
    };
    int columns = 0, frames = 0, rows = 0;
    const bool hasColumns = intValue("columncount", columns);
    const bool hasFrames = intValue("framecount", frames);
    const bool hasRows = intValue("rowcount", rows);
    SetCounts(hasColumns, columns, hasFrames, frames, hasRows, rows);
    if (node->HasChild("usealphachannel"))
        m_UseAlphaChannel = node->GetBool("usealphachannel") ? kAlphaAlways : kAlphaNever;
    // Runs last so that a file set by the base setup and ending in ".xml" becomes the description
    // file.
    CheckDescriptionFile();
}

void ResourceImage::SetupFromLua(const LuaVar& table)
{
    ResourceObject::SetupFromLua(table);
    table.GetString("mask", m_MaskFile);
    table.TryGetBoolField("separateframes|separateFrames", m_SeparateFrames);
    bool flag = false;
    if (table.TryGetBoolField("padding", flag))
        m_Padding = flag ? kPadAlways : kPadNever;
    int columns = 0, frames = 0, rows = 0;
    const bool hasColumns = table.GetInt("columncount|columnCount", columns);
    const bool hasFrames = table.GetInt("framecount|frameCount", frames);
    const bool hasRows = table.GetInt("rowcount|rowCount", rows);
    SetCounts(hasColumns, columns, hasFrames, frames, hasRows, rows);
    if (table.TryGetBoolField("usealphachannel|useAlphaChannel", flag))
        m_UseAlphaChannel = flag ? kAlphaAlways : kAlphaNever;
    CheckDescriptionFile();
}

// The extension after the last dot is compared case-insensitively, so "Sheet.XML" is moved to the
// description file and the image file is cleared. A name with no dot is left unchanged.
void ResourceImage::CheckDescriptionFile()
{
    const std::string& file = GetFile();
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return;
    std::string extension = file.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "xml") {
        m_DescriptionFile = file;
        SetFile(std::string());
    }
}

// Runs only once per resource. With no image file, the mask file is the source. RegisterLoader may
// hand back an already registered loader for the same source; when its result is not an
// ImageLoader, the loader made here is used.
void ResourceImage::Prepare(ResourceManager& manager)
{
    if (m_Loader)
        return;
    const std::string& source = GetFile().empty() ? m_MaskFile : GetFile();
    auto loader = std::make_shared<ImageLoader>(source, GetStorageMode());
    m_Loader = std::dynamic_pointer_cast<ImageLoader>(manager.RegisterLoader(loader));
    if (!m_Loader)
        m_Loader = loader;
}

void ResourceImage::Load(ResourceManager& manager)
{
    // Frames edited in memory are not overwritten by a reload. The loader is dropped and the
    // resource is marked loaded whether or not loading failed.
    if (!AnyFrameModified()) {
        const int error = LoadImage(manager);
        if (error != kResourceErrorNone)
            SetError(error);
    }
    m_Loader.reset();
    MarkLoaded();
}

bool ResourceImage::AnyFrameModified() const
{
    if (!m_Image)
        return false;
    for (const auto& frame : m_Image->GetFrames())
        if (frame && frame->GetImageData() && frame->GetImageData()->IsModified())
            return true;
    return false;
}

int ResourceImage::LoadImage(ResourceManager& manager)
{
    Prepare(manager);
    if (!m_DescriptionFile.empty())
        return kResourceErrorPrerequisites;
    const std::string source = GetFile().empty() ? m_MaskFile : GetFile();
    if (source.empty())
        return kResourceErrorEmptyFileName;
    // Only reached with a non-empty source, so this rejects an image whose image file and mask
    // file are the same file.
    if (GetFile() == m_MaskFile)
        return kResourceErrorUnspecified;
    auto renderer = m_Renderer.lock();
    if (!renderer)
        return kResourceErrorPrerequisites;
    int width = 0, height = 0;
    // Only the dimensions are read at this point, so unsupported sizes fail before the full
    // decode.
    if (!m_Loader->GetDimensions(width, height))
        return m_Loader->IsSourceMissing() ? kResourceErrorFileNotFound : kResourceErrorInvalidFormat;

    const int columns = std::max(m_ColumnCount, 1);
    const int frameCount = std::max(m_FrameCount, 1);
    const int rows = GridRows(frameCount, columns);
    const bool pad = m_Padding == kPadRenderer ? renderer->GetAlwaysPad() : m_Padding == kPadAlways;
    // Leftover pixels are dropped by integer division. For example, a 258x64 sheet with 4 columns
    // and 2 rows gives 64x32 frames, and the last 2 pixel columns are never copied.
    const int frameWidth = width / columns;
    const int frameHeight = height / rows;
    if (frameWidth <= 0 || frameHeight <= 0)
        return kResourceErrorInvalidFormat;
    int layoutWidth = width, layoutHeight = height;
    // Padding adds a one-pixel border on each side of every cell. With 4 columns and 2 rows, a
    // 256x64 sheet becomes 264x68.
    if (pad) {
        layoutWidth += 2 * columns;
        layoutHeight += 2 * rows;
    }
    bool separate = m_SeparateFrames;
    // When the whole sheet is too large for one texture, each frame gets its own texture, provided
    // a single padded cell fits.
    if (!Renderer::IsTextureSizeSupported(layoutWidth, layoutHeight)) {
        if (!Renderer::IsTextureSizeSupported(layoutWidth / columns, layoutHeight / rows))
            return kResourceErrorTooBig;
        separate = true;
    }
    if (separate) {
        // For the 264x68 layout above, this gives a 66x34 texture per frame.
        layoutWidth /= columns;
        layoutHeight /= rows;
    }
    if (!m_Loader->Decode())
        return kResourceErrorInvalidFormat;

    // A mask alone supplies only alpha. An image with a mask takes its colour from the image and
    // its alpha later from ApplyMask, which is why the loader does no bleeding in that case.
    const bool alphaOnly = GetFile().empty() && !m_MaskFile.empty();
    const bool maskPass = !GetFile().empty() && !m_MaskFile.empty();
    const bool bleed = !maskPass && m_UseAlphaChannel != kAlphaNever;
    const int border = pad ? 1 : 0;

    std::shared_ptr<ImageData> shared;
    if (!separate) {
        shared = renderer->CreateImageData(source, layoutWidth, layoutHeight, false);
        if (!shared || !shared->Lock(false))
            return kResourceErrorOutOfMemory;
    }
    std::vector<std::shared_ptr<ImageFrame>> frames;
    std::vector<ImageCopyCoords> copies;
    bool anyAlpha = false;
    int started = 0;
    // Cells are visited row by row until frameCount is reached, so extra grid cells are ignored. A
    // cell whose separate texture cannot be made or locked is skipped but still counted. frames
    // and copies stay index-aligned, which ApplyMask relies on.
    for (int r = 0; r < rows && started < frameCount; ++r) {
        for (int c = 0; c < columns && started < frameCount; ++c, ++started) {
            std::shared_ptr<ImageData> texture = shared;
            if (separate) {
                texture = renderer->CreateImageData(source, layoutWidth, layoutHeight, false);
                if (!texture || !texture->Lock(false))
                    continue;
            }
            ImageCopyCoords copy;
            copy.sourceX = c * frameWidth;
            copy.sourceY = r * frameHeight;
            // In a packed texture, a cell starts at border plus its index times the cell size.
            // With 66-pixel cells, column 2 starts at 1 + 132 = 133.
            copy.destinationX = separate ? border : border + c * (layoutWidth / columns);
            copy.destinationY = separate ? border : border + r * (layoutHeight / rows);
            copy.width = frameWidth;
            copy.height = frameHeight;
            copies.push_back(copy);
            // The frame keeps the texture's own dimensions, which can differ from the requested
            // layout size.
            frames.push_back(std::make_shared<ImageFrame>(copy.destinationX, copy.destinationY, frameWidth,
                                                          frameHeight, 0.0f, 0.0f, texture,
                                                          texture->GetTextureWidth(), texture->GetTextureHeight()));
            bool frameAlpha = false;
            m_Loader->CopyRect(copy.sourceX, copy.sourceY, frameWidth, frameHeight, *texture, copy.destinationX,
                               copy.destinationY, pad, alphaOnly, 0xFFFFFF, frameAlpha, bleed);
            anyAlpha = anyAlpha || frameAlpha;
            if (separate) {
                texture->Unlock();
                texture->SetHasAlpha(frameAlpha);
                texture->SetAlphaOnly(alphaOnly);
                texture->SetModified(false);
            }
        }
    }
    if (shared) {
        shared->Unlock();
        shared->SetHasAlpha(anyAlpha);
        shared->SetAlphaOnly(alphaOnly);
        shared->SetModified(false);
    }
    // Unless alpha comes from the pixels, the configured mode replaces the alpha measured while
    // copying, for every frame's texture.
    if (m_UseAlphaChannel != kAlphaFromPixels)
        for (const auto& frame : frames)
            frame->GetImageData()->SetHasAlpha(m_UseAlphaChannel == kAlphaAlways);
    // Happens when every separate texture failed.
    if (frames.empty())
        return kResourceErrorInvalidFormat;
    m_Image = std::make_shared<Image>(std::move(frames));
    if (maskPass)
        return ApplyMask(manager, copies, pad);
    return kResourceErrorNone;
}

// Loads the mask as its own Mask resource with the same storage mode, and requires one byte per
// element. The mask is indexed by source coordinates: the byte at my * maskWidth + mx replaces the
// alpha of the matching frame pixel and keeps its colour. Each frame is then edge-extended if
// padded and its transparent pixels are bled.
int ResourceImage::ApplyMask(ResourceManager& manager, const std::vector<ImageCopyCoords>& copies, bool pad)
{
    auto mask = std::make_shared<Mask>();
    mask->SetFile(m_MaskFile);
    mask->SetStorageMode(GetStorageMode());
    mask->Load(manager);
    std::shared_ptr<MaskData> data = mask->GetMaskData();
    if (mask->GetError() != kResourceErrorNone || !data || data->GetBitsPerElement() != 8)
        return kResourceErrorSubResource;
    const std::vector<uint8_t>& bytes = data->GetData();
    const int maskWidth = data->GetWidth(), maskHeight = data->GetHeight();
    const auto& frames = m_Image->GetFrames();
    for (size_t i = 0; i < frames.size() && i < copies.size(); ++i) {
        const ImageCopyCoords& copy = copies[i];
        ImageData& texture = *frames[i]->GetImageData();
        if (!texture.Lock(false))
            return kResourceErrorSubResource;
        for (int row = 0; row < copy.height; ++row) {
            uint32_t* pixel = texture.PixelAddress(copy.destinationX, copy.destinationY + row);
            const int my = copy.sourceY + row;
            for (int col = 0; col < copy.width; ++col) {
                // A mask smaller than the image leaves the rest transparent.
                const int mx = copy.sourceX + col;
                const uint32_t alpha =
                    (mx < maskWidth && my < maskHeight) ? bytes[static_cast<size_t>(my) * maskWidth + mx] : 0;
                pixel[col] = (alpha << 24) | (pixel[col] & 0x00FFFFFFu);
            }
        }
        if (pad)
            ExtendImageEdges(texture, copy.destinationX, copy.destinationY, copy.width, copy.height);
        BleedTransparentPixels(texture, copy.destinationX, copy.destinationY, copy.width, copy.height);
        texture.Unlock();
        // Alpha is marked present for every mode except never, including alpha from pixels.
        texture.SetHasAlpha(m_UseAlphaChannel != kAlphaNever);
        texture.SetAlphaOnly(false);
        texture.SetModified(false);
    }
    return kResourceErrorNone;
}

std::shared_ptr<ResourceObject> ResourceImage::GetShared()
{
    return std::static_pointer_cast<ResourceImage>(shared_from_this());
}

// An image with modified frames stays loaded, and in that case the base Unload is not called.
void ResourceImage::Unload()
{
    if (AnyFrameModified())
        return;
    m_Image.reset();
    m_Loader.reset();
    ResourceObject::Unload();
}

bool ResourceImage::SameFile(const ResourceObject& other) const
{
    auto* image = dynamic_cast<const ResourceImage*>(&other);
    // An empty image file never matches, so two mask-only resources are never the same file. The
    // mask files must match as well.
    return image && image->m_MaskFile == m_MaskFile && !GetFile().empty() && image->GetFile() == GetFile();
}

std::string ResourceImage::ToString() const
{
    // For example, a resource named "hero" yields "hero " plus the base text plus " 64x32" for
    // 64x32 frames.
    std::string text = ResourceObject::ToString();
    if (!m_Name.empty())
        text = m_Name + " " + text;
    if (m_Image) {
        if (auto frame = m_Image->GetFirstFrame())
            text += " " + std::to_string(frame->GetWidth()) + "x" + std::to_string(frame->GetHeight());
    }
    return text;
}

std::shared_ptr<BaseObject> ResourceImage::_Factory::CreateFromLua(const LuaVar& table)
{
    auto image = std::make_shared<ResourceImage>(m_Renderer);
    image->SetupFromLua(table);
    return image;
}

std::shared_ptr<BaseObject> ResourceImage::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto image = std::make_shared<ResourceImage>(m_Renderer);
    // A property that is not a node is passed as null, and SetupFromProperties then returns after
    // the base setup.
    image->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
    return image;
}

} // namespace Ov2
