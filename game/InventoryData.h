#pragma once
// An inventory description: a name and its object records in file order.

#include "engine/core/base/BaseObject.h"
#include "game/MapList.h"
#include "game/ObjectLocationData.h"

#include <memory>
#include <string>

namespace Ov2 {
class PropertyNode;
} // namespace Ov2

class InventoryData : public Ov2::BaseObject
{
public:
    InventoryData() = default;
    // "name" and the records of the vector "objects"; the first record of a
    // name wins.
    explicit InventoryData(const std::shared_ptr<Ov2::PropertyNode>& node);
    // Copies the name and makes a new copy of every record.
    InventoryData(const InventoryData& other);
    InventoryData& operator=(const InventoryData&) = delete;
    ~InventoryData() override = default;

    const std::string& GetName() const { return name; }

    std::string name;
    MapList<std::shared_ptr<ObjectLocationData>> locations;
};
