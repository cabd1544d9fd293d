/*
 * Runs the event bus and the view list. Post queues each event and, only when the queue was empty,
 * drains it in order through Deliver. Deliver hands each event to the registered receivers, the
 * Game, the ViewManager and the current scene. SetInstance also wires the game services so that
 * objects and layouts post through whichever bus is current.
 */
#include "game/EventManager.h"

#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "game/Event.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"

std::shared_ptr<EventManager> EventManager::s_Instance;
std::shared_ptr<ViewManager> ViewManager::s_Instance;

void EventManager::SetInstance(const std::shared_ptr<EventManager>& instance)
{
    s_Instance = instance;
    GameServices& services = GameServices::Get();
    if (!instance) {
        services.postObjectEvent = nullptr;
        services.postLayoutStateSwitched = nullptr;
        return;
    }
    // The lambdas capture nothing and read s_Instance at call time; an unknown type name still
    // posts an event of type EVENT_UNDEFINED.
    services.postObjectEvent = [](const std::string& type, TarnwoodObject& object) {
        if (s_Instance)
            s_Instance->Post(Event::CreateForObject(Event::IdFromName(type), object), "TarnwoodObject::Post",
                             __FILE__, __LINE__);
    };
    services.postLayoutStateSwitched = [](Layout& layout) {
        if (s_Instance)
            s_Instance->Post(Event::CreateLayoutStateSwitched(layout), "Layout::SetLayoutState", __FILE__, __LINE__);
    };
}

void EventManager::SetReceiver(Receiver receiver, const std::weak_ptr<iEventListener>& listener)
{
    if (receiver >= 0 && receiver < kReceiverCount)
        m_Receivers[receiver] = listener;
}

void EventManager::Post(std::shared_ptr<Event> event, const char*, const char*, int)
{
    if (!event)
        return;
    // A non-empty queue means a delivery is already running higher on the stack, so this call only
    // enqueues and the outer loop delivers the event after the current one.
    const bool idle = m_Queue.IsEmpty();
    m_Queue.PushBack(std::move(event));
    if (!idle)
        return;
    while (!m_Queue.IsEmpty()) {
        // Copied rather than referenced, because a nested Post may grow the queue and move its
        // storage during Deliver; erasing only after delivery keeps IsDelivering true throughout.
        std::shared_ptr<Event> current = m_Queue[0];
        Deliver(*current);
        m_Queue.Erase(m_Queue.begin(), m_Queue.begin() + 1);
    }
}

void EventManager::PostTypedEvent(int type, const char* sender, const char* file, int line)
{
    Post(Event::Create(type), sender, file, line);
}

void EventManager::PostGoalOrMessageEvent(int type, const GM& record, const char* sender, const char* file, int line)
{
    Post(Event::CreateGoalOrMessage(type, record), sender, file, line);
}

void EventManager::Deliver(Event& event)
{
    for (const std::weak_ptr<iEventListener>& receiver : m_Receivers) {
        // Listeners that have expired are skipped.
        if (std::shared_ptr<iEventListener> listener = receiver.lock())
            listener->OnEvent(event);
    }
    if (std::shared_ptr<Game> game = Game::GetInstance())
        game->OnEvent(event);
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->OnEvent(event);
    std::shared_ptr<Ov2::SceneManager> scenes = m_SceneManager.lock();
    // The scene manager keeps its scenes alive while they are current.
    if (auto* listener = dynamic_cast<iEventListener*>(scenes ? scenes->GetCurrentScene() : nullptr))
        listener->OnEvent(event);
}

void ViewManager::AddView(const std::shared_ptr<iView>& view)
{
    if (view)
        m_Views.PushBack(view);
}

void ViewManager::RemoveView(iView* view)
{
    for (auto it = m_Views.begin(); it != m_Views.end(); ++it) {
        // Compares raw pointers and returns after the first match, since Erase invalidates the
        // iterator.
        if (it->get() == view) {
            m_Views.Erase(it, it + 1);
            return;
        }
    }
}

void ViewManager::OnEvent(Event& event)
{
    // Views added during this pass are not visited, and the Size check stops early if views are
    // removed.
    const int count = m_Views.Size();
    for (int i = 0; i < count && i < m_Views.Size(); ++i) {
        // Holding a copy keeps the view alive if it is removed during its own Update.
        std::shared_ptr<iView> view = m_Views[i];
        if (view->IsInterested(event))
            view->Update(event);
    }
}
