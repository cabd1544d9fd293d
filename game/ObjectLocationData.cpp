/*
 * Builds object records from property nodes, with a setter per kind of value that touches its
 * field only when the key is present, so absent keys keep the member defaults. Numbers arrive as
 * strings and are parsed. ReadObjectLocations walks an "objects" vector and hands each record to a
 * callback; LayoutData uses it to fill its MapList. GetLayoutSectionName derives a layout's
 * section name.
 */
#include "game/ObjectLocationData.h"

#include "engine/core/base/StringUtils.h"
#include "engine/script/Property.h"
#include "engine/scene/SceneServices.h"

#include <cctype>

using namespace Ov2;

namespace {

void ReadLocationText(const PropertyNode& node, const char* key, std::string& out)
{
    if (node.HasChild(key))
        out = node.GetString(key);
}

void ReadLocationFloat(const PropertyNode& node, const char* key, float& out)
{
    if (node.HasChild(key))
        out = static_cast<float>(ParseDouble(node.GetString(key)));
}

void ReadLocationInt(const PropertyNode& node, const char* key, int& out)
{
    if (node.HasChild(key))
        out = ParseInt(node.GetString(key));
}

} // namespace

ObjectLocationData::ObjectLocationData(const std::shared_ptr<PropertyNode>& node)
{
    // A null node leaves every field at its default.
    if (!node)
        return;
    ReadLocationText(*node, "name", name);
    ReadLocationText(*node, "image", image);
    ReadLocationText(*node, "section", section);
    ReadLocationFloat(*node, "x", x);
    ReadLocationFloat(*node, "y", y);
    ReadLocationInt(*node, "width", width);
    ReadLocationInt(*node, "height", height);
    ReadLocationFloat(*node, "alpha", alpha);
}

// Only the data fields are copied; the BaseObject part is freshly default-constructed.
ObjectLocationData::ObjectLocationData(const ObjectLocationData& other)
    : BaseObject()
    , name(other.name)
    , image(other.image)
    , section(other.section)
    , x(other.x)
    , y(other.y)
    , alpha(other.alpha)
    , width(other.width)
    , height(other.height)
{
}

std::shared_ptr<Image> ObjectLocationData::GetImage() const
{
    const auto& getSectionImage = SceneServices::Get().getSectionImage;
    // Without a section-image hook in SceneServices, the result is null.
    return getSectionImage ? getSectionImage(section, image) : nullptr;
}

void ReadObjectLocations(const std::shared_ptr<PropertyNode>& node, std::string& name,
                         const std::function<void(const std::shared_ptr<ObjectLocationData>&)>& add)
{
    if (!node)
        return;
    if (node->HasChild("name"))
        name = node->GetString("name");
    std::shared_ptr<PropertyVector> list = node->GetVector("objects");
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        // Elements of the vector that are not nodes are skipped.
        if (std::shared_ptr<PropertyNode> element = list->GetNode(i))
            add(std::make_shared<ObjectLocationData>(element));
    }
}

LayoutData::LayoutData(const std::shared_ptr<PropertyNode>& node)
{
    ReadObjectLocations(node, name, [this](const std::shared_ptr<ObjectLocationData>& record) {
        // Inserting at position 0 reverses the file order: A, B, C become C, B, A. A later record
        // whose name is already present is rejected by MapList, so the first one in the file is
        // kept.
        objects.Insert(0, record->name, record);
    });
}

std::string GetLayoutSectionName(const std::string& layoutName)
{
    std::string section = "layout_";
    for (char c : layoutName)
        section += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return section;
}
