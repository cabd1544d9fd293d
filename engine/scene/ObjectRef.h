#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/scene/GameNode.h"

#include <memory>
#include <type_traits>

namespace Ov2 {

// A non-owning reference that knows when its object is gone: a scene node
// (or an object inside one) by the node's weak counter, another shared object
// by a weak pointer. An object of neither kind has a lifetime this reference
// cannot see; it counts as alive while set.
class ObjectRef
{
public:
    template <class T>
    void Set(T* object)
    {
        Reset();
        if (!object)
            return;
        m_Set = true;
        if constexpr (std::is_polymorphic_v<T>) {
            if (GameNode* node = dynamic_cast<GameNode*>(object)) {
                m_Node.Set(node);
                m_NodeAddress = node;
                return;
            }
            if (auto* shared = dynamic_cast<BaseObject*>(object)) {
                std::weak_ptr<BaseObject> weak = shared->weak_from_this();
                if (weak.expired())
                    m_PlainAddress = shared;
                else
                    m_Shared = weak;
                m_SharedAddress = shared;
                return;
            }
        }
    }

    void Reset()
    {
        m_Set = false;
        m_Node.Reset();
        m_NodeAddress = nullptr;
        m_Shared.reset();
        m_SharedAddress = nullptr;
        m_PlainAddress = nullptr;
    }

    bool IsSet() const { return m_Set; }

    bool IsAlive() const
    {
        if (!m_Set)
            return false;
        if (m_NodeAddress)
            return m_Node.Lock().Get() != nullptr;
        if (m_SharedAddress && !m_PlainAddress)
            return !m_Shared.expired();
        return true;
    }

    // The node that is or holds the object, living or not; for comparisons.
    const GameNode* GetNodeAddress() const { return m_NodeAddress; }

    // The node or shared object while it lives (an engine object without a
    // shared owner as it was given); null otherwise.
    BaseObject* GetLiveObject() const
    {
        if (m_NodeAddress)
            return m_Node.Lock().Get();
        if (m_PlainAddress || !m_Shared.expired())
            return m_SharedAddress;
        return nullptr;
    }

    // A strong reference that keeps the live object alive while it is used.
    struct Hold {
        SmartPtr<GameNode> node;
        std::shared_ptr<BaseObject> shared;
        BaseObject* object = nullptr;
    };

    // The live object (as GetLiveObject) together with a strong reference.
    Hold Lock() const
    {
        Hold hold;
        if (m_NodeAddress) {
            hold.node = m_Node.Lock();
            hold.object = hold.node.Get();
        } else if (m_PlainAddress) {
            hold.object = m_PlainAddress;
        } else if (m_SharedAddress) {
            hold.shared = m_Shared.lock();
            hold.object = hold.shared ? m_SharedAddress : nullptr;
        }
        return hold;
    }

private:
    bool m_Set = false;
    WeakPtr<GameNode> m_Node;
    GameNode* m_NodeAddress = nullptr;
    std::weak_ptr<BaseObject> m_Shared;
    BaseObject* m_SharedAddress = nullptr;
    BaseObject* m_PlainAddress = nullptr; // no shared owner: lifetime unknown
};

} // namespace Ov2
