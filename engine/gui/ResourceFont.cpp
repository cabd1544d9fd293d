/*
 * Loads a bitmap font resource from a property file. LoadFont first checks the "font" node with
 * FindMalformedFontKey, which returns the path of the first missing key. It then loads the main
 * sheet and each layer's sheet from the file's folder and builds a BitmapFont whose padding is the
 * largest layer padding. The ResourceManager lookups at the end return the loaded font of a named
 * resource.
 */
#include "engine/gui/ResourceFont.h"

#include "engine/core/base/StringUtils.h"
#include "engine/gui/BitmapFont.h"
#include "engine/platform/Log.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/Image.h"
#include "engine/script/Property.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

namespace {

// The first of the keys that the element lacks; empty when it has them all.
std::string FirstMissing(const PropertyNode& element, std::initializer_list<const char*> keys)
{
    // Keys are checked in the given order, so the first missing one is named.
    for (const char* key : keys)
        if (!element.HasChild(key))
            return key;
    return std::string();
}

// Checks every element of the list; the path of the first fault.
template <class Check>
std::string CheckList(const PropertyNode& node, const char* listName, Check check)
{
    const std::shared_ptr<PropertyVector> list = node.GetVector(listName);
    // A missing list is not a fault here; a null element is reported by its index.
    if (!list)
        return std::string();
    for (int i = 0; i < list->GetCount(); ++i) {
        const std::string prefix = StringFormat("%s[%d]", listName, i);
        const std::shared_ptr<PropertyNode> element = list->GetNode(i);
        if (!element)
            return prefix;
        const std::string missing = check(*element);
        if (!missing.empty())
            return prefix + "." + missing;
    }
    return std::string();
}

std::string CheckGlyph(const PropertyNode& glyph)
{
    // Every glyph needs c, width, sw, sh, bx and by; ix needs iy and sx needs sy, so a glyph with
    // sx alone reports sy.
    std::string missing = FirstMissing(glyph, {"c", "width", "sw", "sh", "bx", "by"});
    if (missing.empty() && glyph.HasChild("ix"))
        missing = FirstMissing(glyph, {"iy"});
    if (missing.empty() && glyph.HasChild("sx"))
        missing = FirstMissing(glyph, {"sy"});
    return missing;
}

std::string CheckKerning(const PropertyNode& kerning)
{
    return FirstMissing(kerning, {"chars"});
}

std::string CheckLayer(const PropertyNode& layer)
{
    // A layer needs color and padding, and each entry of its own chars list needs c, sx and sy;
    // paths nest, as in layers[1].chars[0].sy.
    std::string missing = FirstMissing(layer, {"color", "padding"});
    if (missing.empty())
        missing = CheckList(layer, "chars", [](const PropertyNode& position) {
            return FirstMissing(position, {"c", "sx", "sy"});
        });
    return missing;
}

// The folder part of a data path, with its separator; empty for a bare name.
std::string FolderOf(const std::string& path)
{
    // Either slash counts: fonts/big.font gives fonts/.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::string FindMalformedFontKey(const PropertyNode& font)
{
    // Only layers must exist; the other lists are checked when present, in this order, and the
    // first fault wins.
    if (!font.GetVector("layers"))
        return "layers";
    for (const auto& check : {std::make_pair("chars", &CheckGlyph), std::make_pair("newkerning", &CheckKerning),
                              std::make_pair("manualkerning", &CheckKerning), std::make_pair("layers", &CheckLayer)}) {
        const std::string fault = CheckList(font, check.first, check.second);
        if (!fault.empty())
            return fault;
    }
    return std::string();
}

ResourceFont::ResourceFont(const std::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}

ResourceFont::~ResourceFont() = default;

std::shared_ptr<Font> ResourceFont::GetFont() const
{
    return m_Font;
}

void ResourceFont::Load(ResourceManager& manager)
{
    // A failed load records its error but is still marked loaded.
    const int error = LoadFont(manager);
    if (error != kResourceErrorNone)
        SetError(error);
    MarkLoaded();
}

int ResourceFont::LoadFont(ResourceManager& manager)
{
    // Reset first, so a failed load leaves no font from an earlier load.
    m_Font.reset();
    PropertyStore store;
    if (!store.LoadFile(GetFile(), GetStorageMode()))
        return kResourceErrorSubResource;
    const std::shared_ptr<PropertyNode> node = store.GetNode("font");
    // A file without a font node is reported at "font".
    const std::string malformed = node ? FindMalformedFontKey(*node) : std::string("font");
    if (!malformed.empty()) {
        LogPrintf("Font %s: invalid format at \"%s\"\n", GetFile().c_str(), malformed.c_str());
        return kResourceErrorInvalidFormat;
    }
    int error = kResourceErrorNone;
    // A failing sheet stores its error, yet the font is still built; the error of the last failing
    // sheet is returned.
    const std::shared_ptr<Image> sheet = LoadSheet(manager, *node, false, error);
    auto font = std::make_shared<BitmapFont>(*node, sheet);
    const std::shared_ptr<PropertyVector> layers = node->GetVector("layers");
    float padding = 0.0f;
    for (int i = 0; i < layers->GetCount(); ++i) {
        const std::shared_ptr<PropertyNode> element = layers->GetNode(i);
        auto layer = std::make_shared<FontLayer>();
        layer->image = LoadSheet(manager, *element, true, error);
        // The colour comes from an integer parsed from the string.
        layer->color = Color(uint32_t(ParseInt(element->GetString("color"))));
        layer->padding = float(ParseDouble(element->GetString("padding")));
        if (const std::shared_ptr<PropertyVector> chars = element->GetVector("chars")) {
            for (int j = 0; j < chars->GetCount(); ++j) {
                const std::shared_ptr<PropertyNode> position = chars->GetNode(j);
                layer->charPositions[BitmapFont::ParseCharacter(position->GetString("c"))] =
                    PointF(float(ParseDouble(position->GetString("sx"))), float(ParseDouble(position->GetString("sy"))));
            }
        }
        font->AddLayer(layer);
        // The font's padding is the largest layer padding: layers of 0, 2 and 3 give 3, and with
        // no layers it stays 0.
        padding = std::max(padding, layer->padding);
    }
    font->SetPadding(padding);
    m_Font = font;
    return error;
}

std::shared_ptr<Image> ResourceFont::LoadSheet(ResourceManager& manager, const PropertyNode& node, bool maskAlone,
                                              int& error)
{
    const bool hasImage = node.HasChild("image");
    // The main sheet needs an image key; a layer may also have a mask alone, with an empty image
    // path.
    if (!hasImage && !(maskAlone && node.HasChild("mask")))
        return nullptr;
    const std::string folder = FolderOf(GetFile());
    const std::string imagePath = hasImage ? folder + node.GetString("image") : std::string();
    auto image = ResourceImage::CreateLoaded(m_Renderer, GetFile(), imagePath, 1, ResourceImage::kPadNever);
    // The mask is resolved in the font file's folder, like the image.
    if (node.HasChild("mask"))
        image->SetMaskFile(folder + node.GetString("mask"));
    image->SetStorageMode(GetStorageMode());
    image->Load(manager);
    // On failure the caller's error is overwritten and no image is returned.
    if (image->GetError() != kResourceErrorNone) {
        error = image->GetError();
        return nullptr;
    }
    return image->GetImage();
}

std::shared_ptr<ResourceObject> ResourceFont::GetShared()
{
    return std::static_pointer_cast<ResourceObject>(shared_from_this());
}

void ResourceFont::Unload()
{
    m_Font.reset();
    ResourceObject::Unload();
}

bool ResourceFont::SameFile(const ResourceObject& other) const
{
    // Only another ResourceFont with the same non-empty file name counts; empty names never match.
    return dynamic_cast<const ResourceFont*>(&other) && !GetFile().empty() && GetFile() == other.GetFile();
}

std::string ResourceFont::ToString() const
{
    // Reports only whether a font is held.
    return StringFormat(" Object: %s; ", m_Font ? "not 0" : "NULL") + ResourceObject::ToString();
}

std::shared_ptr<BaseObject> ResourceFont::_Factory::CreateFromLua(const LuaVar& table)
{
    // Both factories give the new resource their renderer, which it uses to load its sheets.
    auto font = std::make_shared<ResourceFont>(m_Renderer);
    font->SetupFromLua(table);
    return font;
}

std::shared_ptr<BaseObject> ResourceFont::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto font = std::make_shared<ResourceFont>(m_Renderer);
    font->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
    return font;
}

// Declared with the resource manager; defined here, beside the class they return.
std::shared_ptr<Font> ResourceManager::GetFont(const std::string& name)
{
    // Null when no such resource is found or it holds no loaded font.
    const std::shared_ptr<ResourceFont> resource = GetResourceByNameAs<ResourceFont>(name);
    return resource ? resource->GetFont() : nullptr;
}

std::shared_ptr<Font> ResourceManager::GetSectionFont(const std::string& section, const std::string& item)
{
    const std::shared_ptr<ResourceFont> resource = GetResourceAs<ResourceFont>(section, item);
    return resource ? resource->GetFont() : nullptr;
}

} // namespace Ov2
