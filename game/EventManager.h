#pragma once
// The game's event bus and its view list. Every event goes, one at a time
// and in the order of posting, to the cursor manager, the hint manager, the
// Game, the ViewManager and the current scene (during a transition its
// incoming scene). A receiver that does not exist is skipped. Events posted
// during a delivery are delivered after it; delivery never nests.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/OvVector.h"

#include <memory>
#include <string>

namespace Ov2 {
class SceneManager;
} // namespace Ov2

class Event;
struct GM;

class iEventListener
{
public:
    virtual ~iEventListener() = default;
    virtual void OnEvent(Event& event) = 0;
};

class iView
{
public:
    virtual ~iView() = default;
    virtual bool IsInterested(Event& event) = 0;
    virtual void Update(Event& event) = 0;
    virtual std::string GetName() const = 0;
};

class EventManager : public Ov2::BaseObject
{
public:
    // The receivers that live above the game library register themselves.
    enum Receiver
    {
        kCursorManager,
        kHintManager,
        kReceiverCount
    };

    static std::shared_ptr<EventManager> GetInstance() { return s_Instance; }
    // Also routes the objects' and layouts' events of the game services to
    // the bus (or empties them).
    static void SetInstance(const std::shared_ptr<EventManager>& instance);

    // The scene manager whose current scene receives the events (its scenes
    // receive them when they are iEventListeners).
    void SetSceneManager(const std::weak_ptr<Ov2::SceneManager>& sceneManager) { m_SceneManager = sceneManager; }
    void SetReceiver(Receiver receiver, const std::weak_ptr<iEventListener>& listener);

    // The sender values are for diagnostics.
    void Post(std::shared_ptr<Event> event, const char* sender, const char* file, int line);
    void PostTypedEvent(int type, const char* sender, const char* file, int line);
    void PostGoalOrMessageEvent(int type, const GM& record, const char* sender, const char* file, int line);

    bool IsDelivering() const { return !m_Queue.IsEmpty(); }

private:
    void Deliver(Event& event);

    static std::shared_ptr<EventManager> s_Instance;
    Ov2::OvVector<std::shared_ptr<Event>> m_Queue;
    std::weak_ptr<iEventListener> m_Receivers[kReceiverCount];
    std::weak_ptr<Ov2::SceneManager> m_SceneManager;
};

class ViewManager : public Ov2::BaseObject, public iEventListener
{
public:
    static std::shared_ptr<ViewManager> GetInstance() { return s_Instance; }
    static void SetInstance(const std::shared_ptr<ViewManager>& instance) { s_Instance = instance; }

    // The same view may be added twice; it is then visited twice.
    void AddView(const std::shared_ptr<iView>& view);
    // Removes the first entry holding the view.
    void RemoveView(iView* view);
    const Ov2::OvVector<std::shared_ptr<iView>>& GetViews() const { return m_Views; }

    void OnEvent(Event& event) override;

private:
    static std::shared_ptr<ViewManager> s_Instance;
    Ov2::OvVector<std::shared_ptr<iView>> m_Views;
};

// Posts an event with the calling function, file and line as its sender.
#define OV_POST_EVENT(event)                                                                                 \
    do {                                                                                                     \
        if (std::shared_ptr<EventManager> manager_ = EventManager::GetInstance())                            \
            manager_->Post((event), __func__, __FILE__, __LINE__);                                           \
    } while (0)
