// Synchronous delivery of engine messages to listeners, in send order.
#pragma once

#include "engine/core/base/Message.h"
#include "engine/core/base/TransactionVector.h"

#include <deque>
#include <memory>

namespace Ov2 {

class RefCountable;

class iMessageListener {
public:
    // Leaves the program's main sender (see SetMainMessageSender).
    virtual ~iMessageListener();
    virtual void OnMessage(const Message& message) = 0;
};

class MessageSender {
public:
    MessageSender() = default;
    virtual ~MessageSender();
    MessageSender(const MessageSender&) = delete;
    MessageSender& operator=(const MessageSender&) = delete;

    // Delivers the message to every listener: weak ones first, then counted
    // ones, each in registration order. A message sent during a delivery is
    // queued and delivered after the current one.
    virtual void Send(const Message& message);

    // Held weakly; a listener is held at most once.
    void AddListener(const std::shared_ptr<iMessageListener>& listener);
    // A scene object that is also a listener; the sender holds no count on
    // it, so it must be removed before it is destroyed (its listener
    // destructor does that for the main sender).
    void AddRefCountedListener(RefCountable* object);
    void RemoveListener(const iMessageListener* listener);

    bool IsDelivering() const;

private:
    TransactionVector<std::weak_ptr<iMessageListener>> m_Listeners;
    TransactionVector<iMessageListener*> m_CountedListeners;
    std::deque<Message> m_Queue;
};

// The program's sender, which every listener leaves when destroyed. The
// application sets it; it is held weakly.
void SetMainMessageSender(const std::shared_ptr<MessageSender>& sender);
std::shared_ptr<MessageSender> GetMainMessageSender();

} // namespace Ov2
