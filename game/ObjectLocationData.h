#pragma once
// What the data say about a room and its objects before any scene node exists.

#include "engine/core/base/BaseObject.h"
#include "game/MapList.h"

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {
class Image;
class PropertyNode;
} // namespace Ov2

// One object's appearance and place.
class ObjectLocationData : public Ov2::BaseObject
{
public:
    ObjectLocationData() = default;
    // Defaults, then each key the node holds.
    explicit ObjectLocationData(const std::shared_ptr<Ov2::PropertyNode>& node);
    ObjectLocationData(const ObjectLocationData& other);
    ~ObjectLocationData() override = default;

    std::string GetName() const { return name; }
    std::string GetImageName() const { return image; }
    std::string GetSectionName() const { return section; }
    // The image resource named image in section; empty when there is none.
    std::shared_ptr<Ov2::Image> GetImage() const;

    std::string name;
    std::string image;
    std::string section;
    float x = 0.0f;
    float y = 0.0f;
    float alpha = 1.0f;
    int width = 0;
    int height = 0;
};

// Reads "name" (when the node has it) and hands each record of the vector
// "objects" to add, in file order; the layout and inventory lists share it.
void ReadObjectLocations(const std::shared_ptr<Ov2::PropertyNode>& node, std::string& name,
                         const std::function<void(const std::shared_ptr<ObjectLocationData>&)>& add);

// One layout's name and its object records; the records are listed in the
// reverse of their file order, and the first record of a name wins.
class LayoutData : public Ov2::BaseObject
{
public:
    explicit LayoutData(const std::shared_ptr<Ov2::PropertyNode>& node);
    ~LayoutData() override = default;

    const std::string& GetName() const { return name; }
    const MapList<std::shared_ptr<ObjectLocationData>>& GetObjects() const { return objects; }

    MapList<std::shared_ptr<ObjectLocationData>> objects;
    std::string name;
};

// "layout_" and the layout name in lower case.
std::string GetLayoutSectionName(const std::string& layoutName);
