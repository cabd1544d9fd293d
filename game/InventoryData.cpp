#include "game/InventoryData.h"

#include "engine/script/Property.h"

using Ov2::PropertyNode;
using Ov2::PropertyVector;

InventoryData::InventoryData(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    if (node->HasChild("name"))
        name = node->GetString("name");
    std::shared_ptr<PropertyVector> list = node->GetVector("objects");
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i) {
        std::shared_ptr<PropertyNode> element = list->GetNode(i);
        if (!element)
            continue;
        auto record = std::make_shared<ObjectLocationData>(element);
        locations.Add(record->name, record);
    }
}

InventoryData::InventoryData(const InventoryData& other) : Ov2::BaseObject(), name(other.name)
{
    for (const auto& item : other.locations.Items())
        locations.Add(item.first, item.second ? std::make_shared<ObjectLocationData>(*item.second) : nullptr);
}
