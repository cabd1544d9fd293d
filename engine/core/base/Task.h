// A piece of work run once per frame by the task manager.
#pragma once

namespace Ov2 {

class iTask {
public:
    virtual ~iTask() = default;

    // Called once, just before the first update.
    virtual void Start() {}
    virtual void Update(int elapsedMs) { (void)elapsedMs; }
    // Called when the manager that holds the task is destroyed.
    virtual void OnRemoved() {}
    virtual void SetActive(bool active) { m_Active = active; }

    bool IsActive() const { return m_Active; }
    // The manager drops the task on its next run.
    void RequestRemove() { m_RemoveRequested = true; }
    bool IsRemoveRequested() const { return m_RemoveRequested; }
    bool IsAdded() const { return m_Added; }
    bool IsStarted() const { return m_Started; }

private:
    friend class TaskManager;

    bool m_Active = true;
    bool m_RemoveRequested = false;
    bool m_Added = false;
    bool m_Started = false;
};

} // namespace Ov2
