#pragma once
// One cursor of the cursor file: a name, an image in a resource section, a
// hot spot, a frame time and whether the click particles show with it.

#include "engine/core/base/BaseObject.h"
#include "engine/script/ObjectFactory.h"

#include <memory>
#include <string>

namespace Ov2 {
class Image;
class PropertyNode;
class ResourceManager;
} // namespace Ov2

class TarnwoodCustomCursor : public Ov2::BaseObject
{
public:
    ~TarnwoodCustomCursor() override = default;

    // Absent keys keep their defaults; the hot spot is read only when both
    // of its coordinates are present.
    virtual void SetupFromProperties(const Ov2::PropertyNode* node);
    virtual void SetupFromLua(const Ov2::LuaVar&) {}

    // The image resource; null when the section lacks it.
    std::shared_ptr<Ov2::Image> GetImage(Ov2::ResourceManager& resources) const;

    class _Factory : public Ov2::SetupSharedFactory<TarnwoodCustomCursor>
    {
    };

    std::string m_Name;
    float m_HotspotX = 0.0f;
    float m_HotspotY = 0.0f;
    std::string m_Image;
    std::string m_Section;
    int m_FrameTime = 75;
    bool m_Sparks = true;
};
