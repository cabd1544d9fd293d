#pragma once
// The running level: its entry of the level list, its rooms and objects.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "game/Layout.h"
#include "game/MapList.h"
#include "game/TarnwoodObject.h"

#include <memory>
#include <string>

namespace Ov2 {
class PropertyNode;
} // namespace Ov2

// One entry of the level list.
class LevelData : public Ov2::BaseObject
{
public:
    // Takes "level"/"inventory"/"name" of a listed level file when present.
    void Load(const std::shared_ptr<Ov2::PropertyNode>& root);

    std::string inventoryName;
};

class Level : public LevelData
{
public:
    explicit Level(const LevelData& entry) { inventoryName = entry.inventoryName; }

    Layout* GetCurrentLayout() const { return currentLayout.Get(); }
    void SetCurrentLayout(Layout* layout) { currentLayout = layout; }
    // Null for an absent name.
    TarnwoodObject* GetObject(const std::string& name) const { return objects.Get(name).Get(); }
    Layout* GetLayout(const std::string& name) const { return layouts.Get(name).Get(); }

    bool ended = false;
    MapList<Ov2::SmartPtr<Layout>> layouts;
    MapList<Ov2::SmartPtr<TarnwoodObject>> objects;
    Ov2::SmartPtr<Layout> currentLayout;
};
