/*
 * Builds a list description: from a property node, each object location record read is added under
 * its name; the copy constructor copies every record, keeping null entries null.
 */
#include "game/InventoryData.h"

using Ov2::PropertyNode;

InventoryData::InventoryData(const std::shared_ptr<PropertyNode>& node)
{
    ReadObjectLocations(node, name, [this](const std::shared_ptr<ObjectLocationData>& record) {
        locations.Add(record->name, record);
    });
}

InventoryData::InventoryData(const InventoryData& other) : Ov2::BaseObject(), name(other.name)
{
    for (const auto& item : other.locations.Items())
        locations.Add(item.first, item.second ? std::make_shared<ObjectLocationData>(*item.second) : nullptr);
}
