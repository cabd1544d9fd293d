// Queues input messages as they arrive and hands them out once per frame,
// front-most listener first: the global listeners, then the scene tree's.
#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/InputListener.h"
#include "engine/core/base/Lock.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <deque>
#include <memory>
#include <vector>

namespace Ov2 {

class GameNode;
class GameWindow;

class InputHandler : public BaseObject, public iMessageListener, public iTask, public iInputListenerHost {
public:
    InputHandler(std::weak_ptr<GameWindow> window, SmartPtr<GameNode> root);
    ~InputHandler() override;

    // Queues input; window activation resets or moves the pointer state.
    void OnMessage(const Message& message) override;
    // Hands out every queued message, then applies the window's cursor.
    void Update(int elapsedMs) override;

    // Puts the listener at the front of the global listeners (an earlier
    // entry of it is dropped first). The handler must be owned by a shared
    // pointer.
    void AddGlobalListener(iInputListener* listener);
    void RemoveGlobalListener(iInputListener* listener) override;

    // OnInputDeactivated on every listener below the node (not the node
    // itself), depth first in child order.
    static void ResetInputState(GameNode* node);

private:
    void Enqueue(const Message& message);
    // The tree's listeners that take input this frame, back-most first.
    void CollectTreeListeners();
    // One node of that walk; true when its children are walked.
    bool CollectTreeListener(GameNode* node);

    std::weak_ptr<GameWindow> m_Window;
    std::deque<Message> m_Queue;
    std::unique_ptr<Mutex> m_Lock;
    SmartPtr<GameNode> m_Root;
    std::vector<iInputListener*> m_Collected;
    // Keeps the collected nodes alive while input is handed out.
    std::vector<SmartPtr<GameNode>> m_CollectedNodes;
    std::vector<iInputListener*> m_GlobalListeners;
};

} // namespace Ov2
