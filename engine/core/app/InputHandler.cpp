/*
 * Input messages are queued under a lock shared by OnMessage and Update. Each Update collects the
 * receiving listeners by walking the scene tree in pre-order and adding the global listeners. It
 * reverses that list and offers each queued message to the listeners in turn until one takes it.
 * Listeners skipped by the walk, because they are hidden, obsolete, behind a modal one or under a
 * parent that shuts its children out, get OnInputDeactivated.
 */
#include "engine/core/app/InputHandler.h"

#include "engine/core/base/GameWindow.h"
#include "engine/scene/GameNode.h"

#include <algorithm>

namespace Ov2 {

namespace {

void RemoveFrom(std::vector<iInputListener*>& list, iInputListener* listener)
{
    // Drops every entry equal to the listener, not just the first.
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

} // namespace

InputHandler::InputHandler(std::weak_ptr<GameWindow> window, SmartPtr<GameNode> root)
    : m_Window(std::move(window))
    , m_Lock(Mutex::Create("InputHandler"))
    , m_Root(std::move(root))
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
        // Moves are dropped while the window is inactive; with no window left, they are always
        // queued.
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
        if (active->value) {
            // Only the nodes below the root are reset, not the root itself.
            ResetInputState(m_Root.Get());
        } else {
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
    m_CollectedNodes.clear();
    // The tree's listeners are collected back-most first, then the globals are appended. With tree
    // listeners A (drawn first) and B and globals [G2, G1], the list [A, B, G2, G1] reverses to
    // [G1, G2, B, A].
    CollectTreeListeners();
    m_Collected.insert(m_Collected.end(), m_GlobalListeners.begin(), m_GlobalListeners.end());
    // Front-most first: the global listeners, then the tree's from the
    // last drawn to the first.
    std::reverse(m_Collected.begin(), m_Collected.end());

    // Handlers run under the (recursive) lock: input they cause is queued
    // and handed out in this same step.
    while (!m_Queue.empty()) {
        // The message is copied and popped only after dispatch, so handlers may queue more while
        // the loop runs.
        const Message message = m_Queue.front();
        for (size_t i = 0; i < m_Collected.size(); ++i) {
            iInputListener* listener = m_Collected[i];
            // The first listener that returns true takes the message, and later ones never see it.
            // Null entries left by RemoveGlobalListener are skipped.
            if (listener && listener->Dispatch(message))
                break;
        }
        m_Queue.pop_front();
    }

    if (const auto window = m_Window.lock()) {
        window->ApplyCursor();
        window->UpdateCursor(elapsedMs);
    }
    // Cleared so that no listener pointers outlive the step and the collected nodes are released.
    m_Collected.clear();
    m_CollectedNodes.clear();
}

void InputHandler::CollectTreeListeners()
{
    GameNode* const root = m_Root.Get();
    GameNode* node = root;
    while (node) {
        // A subtree without listeners has nothing to collect or reset.
        const bool descend = node->MayHoldInputListeners() && CollectTreeListener(node);
        // The next node in pre-order, never leaving the root's subtree.
        if (descend && node->GetFirstChild()) {
            node = node->GetFirstChild();
            continue;
        }
        // Climbs until a node has a next sibling, stopping at the root. With root R, children X
        // and Y, and Z under X, the walk goes Z, then X, then Y; from Y it climbs to R and ends.
        while (node && node != root && !node->GetNextSibling())
            node = node->GetParent();
        node = (!node || node == root) ? nullptr : node->GetNextSibling();
    }
}

bool InputHandler::CollectTreeListener(GameNode* node)
{
    iInputListener* listener = node->AsInputListener();
    // A hidden or obsolete node and its whole subtree lose input, and its children are not walked.
    if (node->IsObsolete() || !node->IsVisible()) {
        if (listener)
            listener->OnInputDeactivated();
        ResetInputState(node);
        return false;
    }
    if (!listener)
        return true;
    // Only listeners collected before the modal one, which are behind it, are dropped. Later nodes
    // still collect.
    if (listener->IsModal()) {
        // Everything behind a modal listener loses input.
        for (iInputListener* behind : m_Collected)
            behind->OnInputDeactivated();
        m_Collected.clear();
    }
    if (listener->IsSelfInputActive()) {
        // Removing it first keeps each listener in the list once, at its latest place.
        RemoveFrom(m_Collected, listener);
        m_Collected.push_back(listener);
        m_CollectedNodes.emplace_back(node);
    }
    // When children take no input, they are reset instead of walked.
    if (listener->IsChildrenInputActive())
        return true;
    ResetInputState(node);
    return false;
}

void InputHandler::ResetInputState(GameNode* node)
{
    if (!node)
        return;
    for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        // Subtrees that cannot hold listeners are skipped without descending.
        if (!child->MayHoldInputListeners())
            continue;
        if (iInputListener* listener = child->AsInputListener())
            listener->OnInputDeactivated();
        ResetInputState(child);
    }
}

void InputHandler::AddGlobalListener(iInputListener* listener)
{
    if (!listener)
        return;
    // Removing it first avoids duplicates when the listener is added again.
    RemoveGlobalListener(listener);
    m_GlobalListeners.insert(m_GlobalListeners.begin(), listener);
    // shared_from_this needs the handler to be owned by a shared pointer.
    listener->SetGlobalHost(std::dynamic_pointer_cast<iInputListenerHost>(shared_from_this()));
}

void InputHandler::RemoveGlobalListener(iInputListener* listener)
{
    RemoveFrom(m_GlobalListeners, listener);
    // A listener that goes while input is handed out is skipped from now on.
    std::replace(m_Collected.begin(), m_Collected.end(), listener, static_cast<iInputListener*>(nullptr));
}

} // namespace Ov2
