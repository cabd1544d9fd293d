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

// Which factory call creates the name: CreateSharedByType when shared is true, otherwise
// CreateNodeByType.
struct RegisteredName {
    const char* name;
    bool shared; // a shared factory, else a node factory
};

// Every name the engine registers before the services start.
const RegisteredName kEngineNames[] = {
    {"Section", true},
    {"Mask", true},
    {"Sound", true},
    {"Stream", true},
    {"Particle", true},
    {"DialogPainter", true},
    {"ModifierFrame", true},
    {"Blueprint", false},
    {"GameNode", false},
    {"SoundNode", false},
    {"Sprite", false},
    {"Button", false},
    {"ButtonURL", false},
    {"Label", false},
    {"LabelInput", false},
    {"LabelStyle", false},
    {"ParticleEffect", false},
    {"ScrollPanel", false},
    {"Slider", false},
    {"Switch", false},
    {"ToolTipLabel", false},
    {"ButtonText", false},
    {"LabelLetters", false},
};

} // namespace

TEST(ClassRegistration, TheEngineRegistersEveryNameOfItsClasses)
{
    auto factory = std::make_shared<ObjectFactory>();
    // The data manager getter returns an empty pointer and the third argument is null; this is
    // enough to register the names.
    RegisterEngineClasses(factory, [] { return std::shared_ptr<DataManager>(); }, nullptr);
    std::vector<std::string> boxes;
    const Platform::MessageBoxHook previous =
        Platform::SetMessageBoxHook([&](const std::string& text, const std::string&) { boxes.push_back(text); });
    for (const RegisteredName& entry : kEngineNames) {
        SCOPED_TRACE(entry.name);
        // Cleared for each name so that each check sees only the boxes raised for that name.
        boxes.clear();
        auto description = std::make_shared<PropertyNode>("made", entry.name);
        if (entry.shared)
            factory->CreateSharedByType(entry.name, description);
        else
            factory->CreateNodeByType(description, entry.name);
        // A name without a factory would be reported.
        const bool missing = !boxes.empty() && boxes[0].rfind("Type not found: ", 0) == 0;
        EXPECT_FALSE(missing);
    }
    Platform::SetMessageBoxHook(previous);

    // The frame animation is made by its name.
    auto frames = factory->CreateSharedByType("ModifierFrame", std::make_shared<PropertyNode>("f", "ModifierFrame"));
    // The cast fails unless the object built for "ModifierFrame" really is a Modifier.
    EXPECT_TRUE(std::dynamic_pointer_cast<Modifier>(frames));
}
