/*
 * Defines the one specialised factory: a step that calls setInputActive with false on the
 * listener, bound like any other member call.
 */
#include "engine/scene/ModifierMethod.h"

#include "engine/core/base/InputListener.h"

namespace Ov2 {

template <>
std::shared_ptr<ModifierMethodParam<iInputListener, bool>>
ModifierMethodParam<iInputListener, bool>::CreateInputOff(iInputListener* listener)
{
    return ModifierMethodParam<iInputListener, bool>::Create(listener, false, &iInputListener::setInputActive);
}

} // namespace Ov2
