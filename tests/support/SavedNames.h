#pragma once

// The names and lists of a saved game, as a hostile file may hold them: in
// every field that names a room, object, goal, effect, parent, tip or film,
// names the game has not (unknown ones, near misses of its own, names of
// quotes that XML writes six times as long, names of control bytes), every
// entry of a list again, and lists of thousands of entries.
#include "engine/script/PropertyStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test {

// Hostile names; the names of quotes hold quoteBytes each.
inline std::vector<std::string> HostileSavedNames(size_t quoteBytes)
{
    return {"objectGone",
            "layoutworkshop",
            "layoutGears ",
            std::string(quoteBytes, '\''),
            "layoutGears" + std::string(quoteBytes, '\''),
            std::string("\x01\x02\x1b\x7f", 4) + "layoutGears",
            ""};
}

// The saved text (a save of the demo story) with hostile names and lists
// added to every list and put in place of every name that a Continue must
// leave out: the rooms shown, the rooms, their effects, the objects and
// their parents, the goals and their text ids, the shopping list, the
// inventory (objects of the rooms' backdrops among them: no list holds
// them), the bought tips and the film. Each room, object, goal and effect
// is listed again after its own entry, with other values.
inline std::string SpoiltSavedNames(const std::string& xml, size_t quoteBytes)
{
    using namespace Ov2;
    const std::vector<std::string> names = HostileSavedNames(quoteBytes);
    PropertyStore store;
    EXPECT_TRUE(PropertyStore::LoadText(store, xml));
    auto nodesOf = [](const PropertyVector& vector) {
        std::vector<std::shared_ptr<PropertyNode>> nodes;
        for (const PropertyPtr& element : vector.GetElements())
            if (auto node = std::dynamic_pointer_cast<PropertyNode>(element))
                nodes.push_back(node);
        return nodes;
    };
    auto text = [](PropertyNode& node, const char* key, const std::string& value) {
        node.Add(PropertyValue::FromString(key, value, true));
    };

    std::vector<std::string> backdrops;
    for (const auto& object : nodesOf(*store.GetVector("objects")))
        if (object->GetId().find("BACKGROUND") != std::string::npos)
            backdrops.push_back(object->GetId());
    for (const char* list : {"shoppinglist", "inventory"}) {
        std::shared_ptr<PropertyVector> objects = store.GetNode(list)->GetVector("objects");
        for (const auto& listed : nodesOf(*objects))
            objects->AddNode(listed->GetId(), "Object");
        for (const std::string& name : names)
            objects->AddNode(name, "Object");
        for (const std::string& backdrop : backdrops)
            objects->AddNode(backdrop, "Object");
        for (int i = 0; i < 2000; ++i)
            objects->AddNode("object" + std::to_string(i), "Object");
    }

    std::shared_ptr<PropertyVector> visible = store.GetVector("layoutsVisible");
    for (const auto& shown : nodesOf(*visible))
        visible->AddNode(shown->GetId(), "Layout");
    for (const std::string& name : names)
        visible->AddNode(name, "Layout");

    std::shared_ptr<PropertyVector> layouts = store.GetVector("layouts");
    for (const auto& layout : nodesOf(*layouts)) {
        if (std::shared_ptr<PropertyVector> particles = layout->GetVector("particles")) {
            for (const auto& effect : nodesOf(*particles)) {
                std::shared_ptr<PropertyNode> again = particles->AddNode("", "ParticleEffect");
                text(*again, "name", effect->GetString("name"));
                text(*again, "time", "1234");
                text(*again, "playing", effect->GetBool("playing") ? "false" : "true");
            }
            for (const std::string& name : names) {
                std::shared_ptr<PropertyNode> effect = particles->AddNode("", "ParticleEffect");
                text(*effect, "name", name);
                text(*effect, "playing", "true");
            }
        }
        std::shared_ptr<PropertyNode> again = layouts->AddNode(layout->GetId(), "Layout");
        text(*again, "showCount", "77");
        text(*again, "solved", "true");
    }
    for (const std::string& name : names)
        text(*layouts->AddNode(name, "Layout"), "showCount", "77");

    std::shared_ptr<PropertyVector> objects = store.GetVector("objects");
    for (const auto& object : nodesOf(*objects)) {
        if (object->HasChild("parent"))
            text(*object, "parent", names[3]);
        text(*objects->AddNode(object->GetId(), "Object"), "stateCurrent", "8");
    }
    for (const std::string& name : names)
        text(*objects->AddNode(name, "Object"), "stateCurrent", "4");

    std::shared_ptr<PropertyVector> goals = store.GetVector("goals");
    for (const auto& goal : nodesOf(*goals)) {
        text(*goal, "goalID", names[3]);
        text(*goal, "lockID", names[5]);
        text(*goals->AddNode(goal->GetId(), "Goal"), "finished", "true");
    }
    for (const std::string& name : names)
        text(*goals->AddNode(name, "Goal"), "started", "true");

    std::shared_ptr<PropertyVector> tips = store.GetNode("level")->GetVector("unlockedTips");
    auto addTips = [&](const std::string& room, const std::vector<std::string>& indexes) {
        std::shared_ptr<PropertyNode> entry = tips->AddNode("", "Layout");
        text(*entry, "name", room);
        std::shared_ptr<PropertyVector> list = entry->AddVector("indexes");
        for (const std::string& index : indexes)
            text(*list->AddNode("", "Index"), "index", index);
    };
    for (const auto& bought : nodesOf(*tips))
        addTips(bought->GetString("name"), {"0", "1"});
    for (const std::string& name : names)
        addTips(name, {"0"});
    addTips("layoutWorkshop", {"0"});
    for (int i = 0; i < 1000; ++i)
        addTips("layout" + std::to_string(i), {"0", "1", "2"});
    if (!nodesOf(*tips).empty())
        for (const char* index : {"2", "3", "-1", "2147483647"})
            text(*nodesOf(*tips).front()->GetVector("indexes")->AddNode("", "Index"), "index", index);

    if (std::shared_ptr<PropertyNode> cutscene = store.GetNode("cutscene"))
        text(*cutscene, "cutsceneName", "movies/" + names[3]);
    return store.ToXml();
}

} // namespace test
