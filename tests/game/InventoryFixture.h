#pragma once
// Shared by the inventory tests: a level holding objects, an inventory
// description of records, layouts of the data's property nodes and a view
// whose panel is made in the test.

#include "engine/scene/GameNode.h"
#include "engine/script/Property.h"
#include "game/EventManager.h"
#include "game/InventoryBaseView.h"
#include "game/InventoryData.h"
#include "game/Level.h"
#include "tests/game/GameFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test {

// A base view with a bare panel: the root holding "NODE_OBJECTS".
class PanelView : public InventoryBaseView
{
public:
    explicit PanelView(InventoryBase* model) : InventoryBaseView(model)
    {
        root = Ov2::SmartPtr<Ov2::GameNode>(new Ov2::GameNode("ROOT"));
        Ov2::GameNode::AddChild(new Ov2::GameNode("NODE_OBJECTS"), root.Get());
    }
};

class InventoryFixture : public GameFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameFixture::SetUp());
        currentLevel = std::make_shared<Level>(LevelData());
        GameServices::Get().getPropertyNode = [this](const std::string& name) -> std::shared_ptr<Ov2::PropertyNode> {
            auto found = properties.find(name);
            return found == properties.end() ? nullptr : found->second;
        };
        views = std::make_shared<ViewManager>();
        ViewManager::SetInstance(views);
    }

    void TearDown() override
    {
        ViewManager::SetInstance(nullptr);
        views.reset();
        currentLevel.reset();
        GameFixture::TearDown();
    }

    // An object of the level.
    TarnwoodObject* AddLevelObject(const std::string& id)
    {
        Ov2::SmartPtr<TarnwoodObject> object(new TarnwoodObject(id));
        currentLevel->objects.Add(id, object);
        return object.Get();
    }

    // A description named "INV" with one record per name (image = name,
    // section "inventory").
    static InventoryData Description(const std::vector<std::string>& names)
    {
        InventoryData data;
        data.name = "INV";
        for (const std::string& name : names) {
            auto record = std::make_shared<ObjectLocationData>();
            record->name = name;
            record->image = name;
            record->section = "inventory";
            data.locations.Add(name, record);
        }
        return data;
    }

    // A layout property node: "slot" {x, y, w, h}, "dimensions" {w, h}.
    void AddLayout(const std::string& name, float x, float y, float w, float h, float dw, float dh,
                   bool verticalScrolling)
    {
        auto node = std::make_shared<Ov2::PropertyNode>(name, "Node");
        if (verticalScrolling)
            node->AddValue(Ov2::PropertyValue::FromString("scrolling", "vertical", true));
        auto slot = node->AddNode("slot", "Node");
        slot->AddValue(Ov2::PropertyValue::FromFloat("x", x));
        slot->AddValue(Ov2::PropertyValue::FromFloat("y", y));
        slot->AddValue(Ov2::PropertyValue::FromFloat("width", w));
        slot->AddValue(Ov2::PropertyValue::FromFloat("height", h));
        auto size = node->AddNode("dimensions", "Node");
        size->AddValue(Ov2::PropertyValue::FromFloat("width", dw));
        size->AddValue(Ov2::PropertyValue::FromFloat("height", dh));
        properties[name] = node;
    }

    std::shared_ptr<Level> currentLevel;
    std::shared_ptr<ViewManager> views;
    std::map<std::string, std::shared_ptr<Ov2::PropertyNode>> properties;
};

} // namespace test
