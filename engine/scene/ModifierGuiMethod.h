#pragma once

#include "engine/scene/GuiMethod.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/ObjectRef.h"

#include <memory>

namespace Ov2 {

// Calls a native callback once, with the slot's node and an argument, when
// its turn comes.
class ModifierGuiMethod : public Modifier, public iGuiMethod
{
public:
    using Modifier::GetTarget;
    using Modifier::SetTarget;

    ModifierGuiMethod(BaseObject* node, NativeFunction function);

    void Update(int ms) override;
    void Finish() override;
    // A dying argument cancels the step.
    void OnNodeRemoved(GameNode* node) override;

    // The argument is the step itself; no target is bound.
    static std::shared_ptr<ModifierGuiMethod> Create(BaseObject* node, NativeFunction function);
    // The node becomes the target when it is a scene node.
    static std::shared_ptr<ModifierGuiMethod> Create(BaseObject* node, BaseObject* argument, NativeFunction function);

private:
    bool m_ArgumentIsSelf = false;
    ObjectRef m_Argument;
};

} // namespace Ov2
