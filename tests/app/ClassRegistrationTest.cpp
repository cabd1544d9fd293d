// The class names the engine registers at start-up.
#include "engine/core/app/ClassRegistration.h"

#include "engine/platform/MessageBox.h"
#include "engine/scene/GameNode.h"
#include "engine/script/ObjectFactory.h"
#include "engine/scene/Modifier.h"
#include "engine/script/Property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ov2;

namespace {

struct RegisteredName {
    const char* name;
    bool shared; // a shared factory, else a node factory
    bool built;  // the class exists in this build
};

// Every name the engine registers before the services start, in the
// engine's order. A subsystem that lands registers its names and marks them
// built here.
const RegisteredName kEngineNames[] = {
    {"Section", true, true},
    {"Mask", true, true},
    {"Sound", true, false},
    {"Stream", true, false},
    {"Particle", true, false},
    {"DialogPainter", true, false},
    {"ModifierFrame", true, true},
    {"Blueprint", false, true},
    {"GameNode", false, true},
    {"SoundNode", false, false},
    {"Sprite", false, true},
    {"Button", false, false},
    {"ButtonURL", false, false},
    {"Label", false, false},
    {"LabelInput", false, false},
    {"LabelStyle", false, false},
    {"ParticleEffect", false, false},
    {"ScrollPanel", false, false},
    {"Slider", false, false},
    {"Switch", false, false},
    {"ToolTipLabel", false, false},
};

} // namespace

TEST(ClassRegistration, TheEngineRegistersEveryNameOfItsClasses)
{
    auto factory = std::make_shared<ObjectFactory>();
    RegisterEngineClasses(factory, [] { return std::shared_ptr<DataManager>(); });
    std::vector<std::string> boxes;
    const Platform::MessageBoxHook previous =
        Platform::SetMessageBoxHook([&](const std::string& text, const std::string&) { boxes.push_back(text); });
    for (const RegisteredName& entry : kEngineNames) {
        SCOPED_TRACE(entry.name);
        boxes.clear();
        auto description = std::make_shared<PropertyNode>("made", entry.name);
        if (entry.shared)
            factory->CreateSharedByType(entry.name, description);
        else
            factory->CreateNodeByType(description, entry.name);
        // A name without a factory is reported; a registered one is not.
        const bool missing = !boxes.empty() && boxes[0].rfind("Type not found: ", 0) == 0;
        EXPECT_EQ(missing, !entry.built);
    }
    Platform::SetMessageBoxHook(previous);

    // The frame animation is made by its name.
    auto frames = factory->CreateSharedByType("ModifierFrame", std::make_shared<PropertyNode>("f", "ModifierFrame"));
    EXPECT_TRUE(std::dynamic_pointer_cast<Modifier>(frames));
}
