#include "engine/core/app/InputHandler.h"

#include "engine/core/base/GameWindow.h"

#include <algorithm>

namespace Ov2 {

InputHandler::InputHandler(std::weak_ptr<GameWindow> window)
    : m_Window(std::move(window))
    , m_Lock(Mutex::Create("InputHandler"))
{
}

InputHandler::~InputHandler() = default;

void InputHandler::Enqueue(const Message& message)
{
    m_Queue.push_back(message);
}

void InputHandler::OnMessage(const Message& message)
{
    ScopedLock lock(*m_Lock);
    const auto window = m_Window.lock();
    switch (message.id) {
    case kMsgMouseMove:
        if (!window || window->IsActive())
            Enqueue(message);
        break;
    case kMsgLeftDown:
    case kMsgLeftUp:
    case kMsgMiddleDown:
    case kMsgMiddleUp:
    case kMsgRightDown:
    case kMsgRightUp:
    case kMsgMouseWheel:
    case kMsgMouseLeave:
    case kMsgKeyDown:
    case kMsgKeyUp:
    case kMsgChar:
        Enqueue(message);
        break;
    case kMsgActivationChanged: {
        const auto* active = message.PayloadAs<TemplateMessageData<bool>>();
        if (!active)
            break;
        if (!active->value) {
            // The pointer stays where it was, with no buttons held.
            const Point_t<int> p = GetMousePosition(window.get());
            auto move = std::make_shared<MouseMessageData>();
            move->x = static_cast<float>(p.x);
            move->y = static_cast<float>(p.y);
            Enqueue(Message(kMsgMouseMove, move));
        }
        break;
    }
    default:
        break;
    }
}

void InputHandler::Update(int elapsedMs)
{
    ScopedLock lock(*m_Lock);
    m_Collected.clear();
    m_Collected.insert(m_Collected.end(), m_GlobalListeners.begin(), m_GlobalListeners.end());
    std::reverse(m_Collected.begin(), m_Collected.end());

    // Handlers run under the (recursive) lock: input they cause is queued
    // and handed out in this same step.
    while (!m_Queue.empty()) {
        const Message message = m_Queue.front();
        for (size_t i = 0; i < m_Collected.size(); ++i) {
            iInputListener* listener = m_Collected[i];
            if (listener && listener->Dispatch(message))
                break;
        }
        m_Queue.pop_front();
    }

    if (const auto window = m_Window.lock()) {
        window->ApplyCursor();
        window->UpdateCursor(elapsedMs);
    }
    m_Collected.clear();
}

void InputHandler::AddGlobalListener(iInputListener* listener)
{
    if (!listener)
        return;
    RemoveGlobalListener(listener);
    m_GlobalListeners.insert(m_GlobalListeners.begin(), listener);
    listener->SetGlobalHost(std::dynamic_pointer_cast<iInputListenerHost>(shared_from_this()));
}

void InputHandler::RemoveGlobalListener(iInputListener* listener)
{
    m_GlobalListeners.erase(std::remove(m_GlobalListeners.begin(), m_GlobalListeners.end(), listener),
                            m_GlobalListeners.end());
    // A listener that goes while input is handed out is skipped from now on.
    std::replace(m_Collected.begin(), m_Collected.end(), listener, static_cast<iInputListener*>(nullptr));
}

size_t InputHandler::GetQueuedCount() const
{
    ScopedLock lock(*m_Lock);
    return m_Queue.size();
}

} // namespace Ov2
