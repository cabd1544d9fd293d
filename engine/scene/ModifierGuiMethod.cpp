/*
 * Runs a stored native function once, on the first Update or on Finish, whichever comes first. The
 * argument passed is either the step itself or an object held through ObjectRef. When the
 * argument's node is removed, the reference is dropped and the step is cancelled.
 */
#include "engine/scene/ModifierGuiMethod.h"

#include "engine/scene/GameNode.h"

namespace Ov2 {

ModifierGuiMethod::ModifierGuiMethod(BaseObject* node, NativeFunction function)
    : iGuiMethod(node, function)
{
}

void ModifierGuiMethod::Update(int)
{
    Finish();
}

void ModifierGuiMethod::Finish()
{
    // Guards against a second call when both Update and Finish reach this.
    if (HasFinishedBit())
        return;
    // The bit is set before the function check, so a step without a function still completes.
    SetFinishedBit();
    if (!m_NativeFunction)
        return;
    if (m_ArgumentIsSelf)
        CallNative(this);
    else
        CallNative(m_Argument.GetLiveObject());
}

void ModifierGuiMethod::OnNodeRemoved(GameNode* node)
{
    if (node && node == m_Argument.GetNodeAddress()) {
        m_Argument.Reset();
        SetCancelled(true);
    }
    Modifier::OnNodeRemoved(node);
}

std::shared_ptr<ModifierGuiMethod> ModifierGuiMethod::Create(BaseObject* node, NativeFunction function)
{
    auto step = std::make_shared<ModifierGuiMethod>(node, function);
    // This overload binds no target.
    step->m_ArgumentIsSelf = true;
    return step;
}

std::shared_ptr<ModifierGuiMethod> ModifierGuiMethod::Create(BaseObject* node, BaseObject* argument,
                                                             NativeFunction function)
{
    auto step = std::make_shared<ModifierGuiMethod>(node, function);
    step->m_Argument.Set(argument);
    step->SetTarget(dynamic_cast<GameNode*>(node));
    return step;
}

} // namespace Ov2
