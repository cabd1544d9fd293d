/*
 * Gives input listeners their default behaviour: every handler declines its event, and Dispatch
 * routes a message by its id to the matching handler. Three flags decide whether the object and
 * its children take input and whether it is modal; switching the object's own flag off calls
 * OnInputDeactivated. A listener taken as global keeps a weak link to its host and removes itself
 * from it when destroyed, while copies carry only the flags.
 */
#include "engine/core/base/InputListener.h"

namespace Ov2 {

// A copy is a new listener: it is nobody's global listener.
iInputListener::iInputListener(const iInputListener& other)
    : m_SelfInputActive(other.m_SelfInputActive)
    , m_ChildrenInputActive(other.m_ChildrenInputActive)
    , m_Modal(other.m_Modal)
{
}

// Assignment copies only the three flags; the listener keeps its own host link, as in the copy
// constructor.
iInputListener& iInputListener::operator=(const iInputListener& other)
{
    m_SelfInputActive = other.m_SelfInputActive;
    m_ChildrenInputActive = other.m_ChildrenInputActive;
    m_Modal = other.m_Modal;
    return *this;
}

iInputListener::~iInputListener()
{
    // A host that no longer exists leaves nothing to do.
    if (auto host = m_GlobalHost.lock())
        host->RemoveGlobalListener(this);
}

// Restores the defaults directly, without calling OnInputDeactivated.
void iInputListener::ResetFlags()
{
    m_SelfInputActive = true;
    m_ChildrenInputActive = true;
    m_Modal = false;
}

// Every handler declines by default, so Dispatch returns false unless a subclass overrides the
// handler.
bool iInputListener::OnKeyDown(const KeyboardMessageData*) { return false; }
bool iInputListener::OnKeyUp(const KeyboardMessageData*) { return false; }
bool iInputListener::OnChar(const KeyboardMessageData*) { return false; }
bool iInputListener::OnMouseMove(const MouseMessageData*) { return false; }
bool iInputListener::OnLeftDown(const MouseMessageData*) { return false; }
bool iInputListener::OnLeftUp(const MouseMessageData*) { return false; }
bool iInputListener::OnMiddleDown(const MouseMessageData*) { return false; }
bool iInputListener::OnMiddleUp(const MouseMessageData*) { return false; }
bool iInputListener::OnRightDown(const MouseMessageData*) { return false; }
bool iInputListener::OnRightUp(const MouseMessageData*) { return false; }
bool iInputListener::OnWheel(const ScrollMessageData*) { return false; }
bool iInputListener::OnMouseLeave() { return false; }
void iInputListener::OnInputDeactivated() {}

bool iInputListener::Dispatch(const Message& message)
{
    switch (message.id) {
    case kMsgKeyDown: return OnKeyDown(message.PayloadAs<KeyboardMessageData>());
    case kMsgKeyUp: return OnKeyUp(message.PayloadAs<KeyboardMessageData>());
    case kMsgChar: return OnChar(message.PayloadAs<KeyboardMessageData>());
    case kMsgMouseMove: return OnMouseMove(message.PayloadAs<MouseMessageData>());
    case kMsgLeftDown: return OnLeftDown(message.PayloadAs<MouseMessageData>());
    case kMsgLeftUp: return OnLeftUp(message.PayloadAs<MouseMessageData>());
    case kMsgMiddleDown: return OnMiddleDown(message.PayloadAs<MouseMessageData>());
    case kMsgMiddleUp: return OnMiddleUp(message.PayloadAs<MouseMessageData>());
    case kMsgRightDown: return OnRightDown(message.PayloadAs<MouseMessageData>());
    case kMsgRightUp: return OnRightUp(message.PayloadAs<MouseMessageData>());
    case kMsgMouseWheel: return OnWheel(message.PayloadAs<ScrollMessageData>());
    case kMsgMouseLeave: return OnMouseLeave();
    default: return false;
    }
}

void iInputListener::SetSelfInputActive(bool active)
{
    // A call with the current value is ignored, so the notification fires once per switch to off;
    // switching on notifies nothing.
    if (active == m_SelfInputActive)
        return;
    m_SelfInputActive = active;
    if (!active)
        OnInputDeactivated();
}

void iInputListener::setInputActive(bool active)
{
    SetSelfInputActive(active);
    // The children's flag changes without any notification.
    m_ChildrenInputActive = active;
}

} // namespace Ov2
