#pragma once
// Helpers shared by the script tests: a stand-in scene node (the script
// library only declares the node class), a node factory that records what it
// made, message box capture (MessageBoxCatcher.h) and files in the test's own folder.

#include "engine/core/base/RefCount.h"
#include "engine/script/ObjectFactory.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/TestFiles.h"

#include <string>
#include <vector>

namespace Ov2 {

class GameNode : public iRefCountImpl
{
public:
    GameNode(std::string type, std::string id) : type(std::move(type)), id(std::move(id)) { ++alive; }
    ~GameNode() override { --alive; }

    std::string type;
    std::string id;
    PropertyPtr description;
    inline static int alive = 0;
};

} // namespace Ov2

namespace test {

// Makes a stand-in node for every description and remembers the types.
class RecordingFactory : public Ov2::Factory
{
public:
    Ov2::SmartPtr<Ov2::GameNode> CreateFromLua(const Ov2::LuaVar&) override
    {
        made.push_back("lua");
        return Ov2::SmartPtr<Ov2::GameNode>(new Ov2::GameNode("lua", std::string()));
    }
    Ov2::SmartPtr<Ov2::GameNode> CreateFromProperties(const Ov2::PropertyPtr& property) override
    {
        made.push_back(property ? property->GetType() + ":" + property->GetId() : std::string("null"));
        auto* node = new Ov2::GameNode(property ? property->GetType() : std::string(),
                                       property ? property->GetId() : std::string());
        node->description = property;
        return Ov2::SmartPtr<Ov2::GameNode>(node);
    }

    std::vector<std::string> made;
};

} // namespace test
