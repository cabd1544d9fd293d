// An object that receives input: one handler per input event, each
// returning true when it consumes the event.
#pragma once

#include "engine/core/base/Message.h"

#include <memory>

namespace Ov2 {

class iInputListener;
class LuaVar;

// Keeps global listeners (the input handler); a listener leaves it when
// destroyed.
class iInputListenerHost {
public:
    virtual ~iInputListenerHost() = default;
    virtual void RemoveGlobalListener(iInputListener* listener) = 0;
};

class iInputListener {
public:
    iInputListener() = default;
    iInputListener(const iInputListener& other);
    iInputListener& operator=(const iInputListener& other);
    // Leaves the host it was added to as a global listener.
    virtual ~iInputListener();

    void ResetFlags();

    virtual bool OnKeyDown(const KeyboardMessageData* key);
    virtual bool OnKeyUp(const KeyboardMessageData* key);
    virtual bool OnChar(const KeyboardMessageData* key);
    virtual bool OnMouseMove(const MouseMessageData* mouse);
    virtual bool OnLeftDown(const MouseMessageData* mouse);
    virtual bool OnLeftUp(const MouseMessageData* mouse);
    virtual bool OnMiddleDown(const MouseMessageData* mouse);
    virtual bool OnMiddleUp(const MouseMessageData* mouse);
    virtual bool OnRightDown(const MouseMessageData* mouse);
    virtual bool OnRightUp(const MouseMessageData* mouse);
    virtual bool OnWheel(const ScrollMessageData* scroll);
    virtual bool OnMouseLeave();
    // The listener lost input: drop pressed and hover states.
    virtual void OnInputDeactivated();

    // Offers one input message to the handler of its id; false for ids
    // without a handler. A payload of another kind arrives as null.
    bool Dispatch(const Message& message);

    // Sets both flags; turning input off calls OnInputDeactivated once.
    void setInputActive(bool active);
    // The object's own flag alone, with the same notification.
    void SetSelfInputActive(bool active);
    void SetChildrenInputActive(bool active) { m_ChildrenInputActive = active; }
    void SetModal(bool modal) { m_Modal = modal; }
    bool IsSelfInputActive() const { return m_SelfInputActive; }
    bool IsChildrenInputActive() const { return m_ChildrenInputActive; }
    bool IsModal() const { return m_Modal; }

    // The flags in a script table; defined with the script library, which
    // alone can call them. Reads "inputactive|inputActive",
    // "selfinputactive|selfInputActive", "childreninputactive|childrenInputActive"
    // and "modal", each only when present.
    void SetupFromLua(const LuaVar& table);
    // Writes only what differs from the defaults.
    void SaveToLua(const LuaVar& table) const;

    // Set by the host when it takes the listener as a global one.
    void SetGlobalHost(std::weak_ptr<iInputListenerHost> host) { m_GlobalHost = std::move(host); }

private:
    bool m_SelfInputActive = true;
    bool m_ChildrenInputActive = true;
    bool m_Modal = false;
    std::weak_ptr<iInputListenerHost> m_GlobalHost;
};

} // namespace Ov2
