#pragma once
// One story goal: its text ids, progress flags, times and start order. The
// story scripts hold the goal logic through the Lua class "Goal".

#include "engine/core/base/InputListener.h"
#include "engine/scene/Sprite.h"

#include <string>

namespace Ov2 {
class PropertyNode;
} // namespace Ov2

class Goal : public Ov2::Sprite, public Ov2::iInputListener
{
public:
    explicit Goal(const std::string& name);
    ~Goal() override;

    // The global "Goal": the engine's sprite and node entries, the default
    // callbacks and the methods.
    static void RegisterLuaClass();

    void push();
    void pop();
    void start();
    void finish();
    // Posts "EVENT_GOAL_NEW" once in the goal's life.
    void Notify();
    void OnStarted();
    void OnFinished();

    bool isOnStack() const { return onStack; }
    bool isStarted() const { return started; }
    bool isFinished() const { return finished; }
    bool isActive() const { return started && !finished; }
    bool isNotified() const { return notified; }
    const std::string& getGoalID() const { return goalID; }
    const std::string& getLockID() const { return lockID; }
    const std::string& getThoughtsID() const { return thoughtsID; }
    std::string getGoalText() const;
    std::string getLockText() const;
    int getStartID() const { return startID; }
    int getStartTime() const { return startTime; }
    int getFinishTime() const { return finishTime; }

    static void Save(Ov2::PropertyNode& node, Goal& goal);
    // Restores what the node holds but the text ids, which stay those of
    // the goal's name; announces nothing.
    static void Load(const Ov2::PropertyNode& node, Goal& goal);
    // The script state of a goal named "goal...", else empty.
    static std::string LuaSerialize(Goal& goal);

    void OnInputDeactivated() override {}

private:
    void CallScript(const char* name);

    bool onStack = false;
    bool started = false;
    bool finished = false;
    bool notified = false;
    std::string goalID;
    std::string lockID;
    std::string thoughtsID;
    int startTime = 0;
    int finishTime = 0;
    int startID = -1;
};
