/*
 * Delivers messages synchronously through a queue. Send appends each message, and only a call made
 * while neither listener list is being iterated drains the queue; a message sent from inside
 * OnMessage therefore waits for the current one. Weak and counted listeners live in two
 * TransactionVectors, which are held in Iteration objects for the whole drain. The main sender
 * sits weakly in a function-local static, so listener destructors can reach it without keeping it
 * alive.
 */
#include "engine/core/base/MessageSender.h"

#include "engine/core/base/RefCount.h"

namespace Ov2 {

namespace {

std::weak_ptr<MessageSender>& MainSender()
{
    static std::weak_ptr<MessageSender> sender;
    return sender;
}

} // namespace

void SetMainMessageSender(const std::shared_ptr<MessageSender>& sender)
{
    MainSender() = sender;
}

std::shared_ptr<MessageSender> GetMainMessageSender()
{
    return MainSender().lock();
}

// Only the main sender is left; any other sender this listener joined keeps its entry.
iMessageListener::~iMessageListener()
{
    if (auto sender = GetMainMessageSender())
        sender->RemoveListener(this);
}

MessageSender::~MessageSender() = default;

void MessageSender::AddListener(const std::shared_ptr<iMessageListener>& listener)
{
    if (listener)
        m_Listeners.Add(listener);
}

void MessageSender::AddRefCountedListener(RefCountable* object)
{
    // An object that is not a listener is ignored without a report.
    if (auto* listener = dynamic_cast<iMessageListener*>(object))
        m_CountedListeners.Add(listener);
}

void MessageSender::RemoveListener(const iMessageListener* listener)
{
    if (!listener)
        return;
    // Each entry is locked for the comparison, so an expired entry never matches; the search stops
    // at the first match.
    for (const auto& weak : m_Listeners) {
        const auto live = weak.lock();
        if (live && live.get() == listener) {
            m_Listeners.Remove(weak);
            return;
        }
    }
    for (iMessageListener* counted : m_CountedListeners) {
        if (counted == listener) {
            m_CountedListeners.Remove(counted);
            return;
        }
    }
}

bool MessageSender::IsDelivering() const
{
    return m_Listeners.IsIterating() || m_CountedListeners.IsIterating();
}

void MessageSender::Send(const Message& message)
{
    m_Queue.push_back(message);
    // A nested send returns here; the outer call's loop picks up the queued message.
    if (IsDelivering())
        return;

    bool sawExpired = false;
    {
        TransactionVector<std::weak_ptr<iMessageListener>>::Iteration weakRun(m_Listeners);
        TransactionVector<iMessageListener*>::Iteration countedRun(m_CountedListeners);
        while (!m_Queue.empty()) {
            // The message leaves the queue even when a listener throws.
            struct PopFront {
                std::deque<Message>& queue;
                ~PopFront() { queue.pop_front(); }
            } pop{m_Queue};
            // Pushing onto the back of a deque keeps references to its existing elements valid, so
            // current survives nested sends until PopFront runs.
            const Message& current = m_Queue.front();
            for (size_t i = 0; i < m_Listeners.Size(); ++i) {
                // An expired entry is skipped and only noted, since removing it during the
                // iteration is left to the end of the send.
                if (const auto listener = m_Listeners[i].lock())
                    listener->OnMessage(current);
                else
                    sawExpired = true;
            }
            // A counted listener removed during this delivery may already be
            // gone: it is never called again.
            for (size_t i = 0; i < m_CountedListeners.Size(); ++i) {
                iMessageListener* listener = m_CountedListeners[i];
                if (!m_CountedListeners.IsPendingRemoval(listener))
                    listener->OnMessage(current);
            }
        }
    }
    // At most one expired weak entry is dropped per outermost send.
    if (sawExpired)
        m_Listeners.Remove(std::weak_ptr<iMessageListener>());
}

} // namespace Ov2
