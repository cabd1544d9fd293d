#pragma once

#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceObject.h"

#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class Image;
class ImageLoader;
class Renderer;

// Where one frame came from in the file and where it went in its texture.
struct ImageCopyCoords {
    int sourceX, sourceY, destinationX, destinationY, width, height;
};

// The resource that turns a PNG or JPEG file into an Image: a grid of frames
// in one texture or one texture each, optionally padded by one pixel for
// clean filtering, with blending decided from the pixels, and optionally the
// alpha channel taken from a separate mask file.
class ResourceImage : public ResourceObject {
public:
    enum Padding { kPadNever = 0, kPadAlways = 1, kPadRenderer = 2 };
    enum AlphaUse { kAlphaNever = 0, kAlphaAlways = 1, kAlphaFromPixels = 2 };

    explicit ResourceImage(const std::weak_ptr<Renderer>& renderer);
    ~ResourceImage() override;

    // For code that makes its own images (fonts, buttons): one column, not
    // loaded yet; the caller loads it. The name tells the image apart in
    // descriptions.
    static std::shared_ptr<ResourceImage> CreateLoaded(const std::weak_ptr<Renderer>& renderer,
                                                       const std::string& name, const std::string& file,
                                                       int frameCount, int padding);

    void SetupFromProperties(const PropertyNode* node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Prepare(ResourceManager& manager) override;
    void Load(ResourceManager& manager) override;
    std::shared_ptr<ResourceObject> GetShared() override;
    void Unload() override;
    bool SameFile(const ResourceObject& other) const override;
    std::string ToString() const override;
    // A file naming an ".xml" file is a description file and never loads.
    virtual void CheckDescriptionFile();

    std::shared_ptr<Image> GetImage() const { return m_Image; }
    // Empty for a declared resource.
    const std::string& GetName() const { return m_Name; }
    const std::string& GetMaskFile() const { return m_MaskFile; }
    // For images made by code: the alpha comes from this file (alone, the
    // frames are white and alpha-only).
    void SetMaskFile(const std::string& file) { m_MaskFile = file; }
    const std::string& GetDescriptionFile() const { return m_DescriptionFile; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetColumnCount() const { return m_ColumnCount; }
    int GetPadding() const { return m_Padding; }
    bool GetSeparateFrames() const { return m_SeparateFrames; }
    int GetUseAlphaChannel() const { return m_UseAlphaChannel; }

    // Makes image resources bound to one renderer (held weakly).
    class _Factory : public SharedFactory {
    public:
        explicit _Factory(const std::weak_ptr<Renderer>& renderer) : m_Renderer(renderer) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        std::weak_ptr<Renderer> m_Renderer;
    };

private:
    // The load's steps; the error code, or kResourceErrorNone.
    int LoadImage(ResourceManager& manager);
    int ApplyMask(ResourceManager& manager, const std::vector<ImageCopyCoords>& copies, bool pad);
    bool AnyFrameModified() const;
    void SetCounts(bool hasColumns, int columns, bool hasFrames, int frames, bool hasRows, int rows);

    std::weak_ptr<Renderer> m_Renderer;
    std::string m_Name;
    std::string m_MaskFile;
    std::string m_DescriptionFile;
    std::shared_ptr<Image> m_Image;
    std::shared_ptr<ImageLoader> m_Loader;
    int m_FrameCount = 1;
    int m_ColumnCount = 1;
    int m_Padding = kPadRenderer;
    bool m_SeparateFrames = false;
    int m_UseAlphaChannel = kAlphaFromPixels;
};

} // namespace Ov2
