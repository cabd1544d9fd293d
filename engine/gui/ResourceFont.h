#pragma once

#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"

#include <memory>
#include <string>

namespace Ov2 {

class BitmapFont;
class Font;
class Image;
class PropertyNode;
class Renderer;

// A font declared as a resource: its description file (a property file
// with the node "font") becomes a BitmapFont whose sheets load as image
// resources with the font's storage mode.
class ResourceFont : public ResourceObject {
public:
    explicit ResourceFont(const std::weak_ptr<Renderer>& renderer);
    ~ResourceFont() override;

    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;
    bool SameFile(const ResourceObject& other) const override;
    std::string ToString() const override;

    // Empty until loaded, and after a failed load.
    std::shared_ptr<Font> GetFont() const;

    // Makes font resources bound to one renderer (held weakly).
    class _Factory : public SharedFactory {
    public:
        explicit _Factory(const std::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        std::weak_ptr<Renderer> m_Renderer;
    };

private:
    // The error code, or kResourceErrorNone.
    int LoadFont(ResourceManager& manager);
    // The sheet named by the node's "image" and "mask" (a layer's mask may
    // stand alone: an alpha-only sheet); none when it names neither or fails
    // (a failure's code is kept in error).
    std::shared_ptr<Image> LoadSheet(ResourceManager& manager, const PropertyNode& node, bool maskAlone,
                                     int& error);

    std::weak_ptr<Renderer> m_Renderer;
    std::shared_ptr<BitmapFont> m_Font;
};

// The first key a font description lacks or writes wrongly, as a path
// ("layers[1].padding"); empty for a well-formed node "font".
std::string FindMalformedFontKey(const PropertyNode& font);

} // namespace Ov2
