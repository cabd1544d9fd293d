/*
 * Implements a goal as a scene sprite whose Lua self table takes the global "Goal" class as its
 * metatable, so the story scripts' hooks run on its state changes. push and pop toggle stack
 * membership. start stamps the play time and a start order, finish stamps the finish time, and
 * each runs its hook and posts goal or message events through the event manager. Each transition
 * acts only once. Save writes every field; Load reads them back with clamping and then runs the
 * saved Lua string. A goal constructed before RegisterLuaClass has set the global gets no
 * metatable.
 */
#include "game/Goal.h"

#include "engine/core/base/StringUtils.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameMessage.h"
#include "game/Game.h"
#include "game/GameUtils.h"

#include <climits>
#include <functional>

using namespace Ov2;

namespace {

// Never reset and never saved.
int s_StartCounter = 0;

std::shared_ptr<LuaState> GoalLua()
{
    // The state is held weakly. When it is gone this returns null, and every caller then does
    // nothing.
    return SceneServices::Get().luaState.lock();
}

// The text of the key; empty when the table lacks it.
std::string GoalText(const std::string& key)
{
    const SceneServices& services = SceneServices::Get();
    return services.getText ? services.getText(key) : std::string();
}

int PlayClock()
{
    Level* level = Game::GetCurrentLevel();
    // Without a current level, the stamped times are 0.
    return level ? level->timePlayed : 0;
}

void PostWith(int type, const std::string& key, const char* sender)
{
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->PostGoalOrMessageEvent(type, GM(key), sender, __FILE__, __LINE__);
}

using G = Goal*;

} // namespace

// The text ids derive from the name: "GOAL_A" gives "GOAL_A_LOCKED" and "GOAL_A_THOUGHTS".
Goal::Goal(const std::string& name) : goalID(name), lockID(name + "_LOCKED"), thoughtsID(name + "_THOUGHTS")
{
    SetName(name);
    std::shared_ptr<LuaState> state = GoalLua();
    LuaVar& self = GetLuaSelf();
    if (!state || !self.IsTable())
        return;
    LuaVar classTable = state->Global("Goal").Value();
    if (classTable.IsTable())
        self.SetMetatable(classTable);
}

Goal::~Goal() = default;

void Goal::RegisterLuaClass()
{
    std::shared_ptr<LuaState> state = GoalLua();
    if (!state)
        return;
    // The sprite and node entries are copied first, so the defaults and methods set below replace
    // any entry of the same name.
    LuaVar cls = NewSpriteScriptClass(*state);

    using Plain = std::function<void(G)>;
    using Flag = std::function<bool(G)>;
    using GoalText = std::function<std::string(G)>;
    for (const char* name : {"onPushed", "onPopped", "onStarted", "onFinished"})
        cls[name].SetFunction(Plain([](G) {}));
    cls["shouldStart"].SetFunction(Flag([](G) { return true; }));
    cls["shouldFinish"].SetFunction(Flag([](G) { return false; }));
    // Each wrapper ignores a null goal. The flags then give false, the texts give empty and
    // getStartID gives -1.
    auto method = [&cls](const char* name, void (Goal::*member)()) {
        cls[name].SetFunction(Plain([member](G g) {
            if (g)
                (g->*member)();
        }));
    };
    method("push", &Goal::push);
    method("pop", &Goal::pop);
    method("start", &Goal::start);
    method("finish", &Goal::finish);
    auto flag = [&cls](const char* name, bool (Goal::*member)() const) {
        cls[name].SetFunction(Flag([member](G g) { return g && (g->*member)(); }));
    };
    flag("isOnStack", &Goal::isOnStack);
    flag("isStarted", &Goal::isStarted);
    flag("isFinished", &Goal::isFinished);
    flag("isActive", &Goal::isActive);
    cls["getGoalID"].SetFunction(GoalText([](G g) { return g ? g->goalID : std::string(); }));
    cls["getLockID"].SetFunction(GoalText([](G g) { return g ? g->lockID : std::string(); }));
    cls["getGoalText"].SetFunction(GoalText([](G g) { return g ? g->getGoalText() : std::string(); }));
    cls["getLockText"].SetFunction(GoalText([](G g) { return g ? g->getLockText() : std::string(); }));
    cls["getStartID"].SetFunction(std::function<int(G)>([](G g) { return g ? g->startID : -1; }));
    state->Global("Goal").Set(cls);
}

void Goal::CallScript(const char* name)
{
    // The reference keeps the goal alive for the length of the script call, even if the hook
    // releases other references to it.
    SmartPtr<GameNode> keep(this);
    LuaVar self = GetLuaSelf();
    if (!self.IsTable())
        return;
    LuaVar function = self.Get(name);
    if (function.IsFunction())
        function.Call(self);
}

void Goal::push()
{
    // A repeated push does nothing, so onPushed runs only on an actual change. pop works the same
    // way.
    if (onStack)
        return;
    onStack = true;
    CallScript("onPushed");
}

void Goal::pop()
{
    if (!onStack)
        return;
    onStack = false;
    CallScript("onPopped");
}

void Goal::start()
{
    // A finished goal can never start again.
    if (started || finished)
        return;
    started = true;
    startTime = PlayClock();
    OnStarted();
    // startID is set only after OnStarted. During the onStarted hook and the events it posts,
    // getStartID still gives the old value, which is -1 for a fresh goal. The first goal started
    // gets 0, the next 1.
    startID = s_StartCounter++;
}

void Goal::OnStarted()
{
    CallScript("onStarted");
    // When the thoughts text exists, the goal is not announced here. Notify is skipped; instead
    // the goal display is cleared and the thoughts message is posted.
    if (GoalText("TEXT_" + thoughtsID).empty()) {
        Notify();
        return;
    }
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->PostTypedEvent(EVENT_GOAL_CLEAR, "Goal::OnStarted", __FILE__, __LINE__);
    PostWith(EVENT_MESSAGE_NEW, thoughtsID, "Goal::OnStarted");
}

void Goal::Notify()
{
    if (notified)
        return;
    notified = true;
    PostWith(EVENT_GOAL_NEW, goalID, "Goal::Notify");
}

void Goal::finish()
{
    // finish does not require start. A goal that never started stays unstarted, so isActive stays
    // false.
    if (finished)
        return;
    finished = true;
    finishTime = PlayClock();
    OnFinished();
}

void Goal::OnFinished()
{
    CallScript("onFinished");
    PostWith(EVENT_GOAL_ACHIEVED, goalID, "Goal::OnFinished");
}

std::string Goal::getGoalText() const
{
    std::string text = GoalText("TEXT_" + goalID);
    return text.empty() ? GoalText("TEXT_GOAL_MISSING") : text;
}

std::string Goal::getLockText() const
{
    std::string text = GoalText("TEXT_" + lockID);
    return text.empty() ? GoalText("TEXT_GOAL_MISSING_LOCKED") : text;
}

std::string Goal::LuaSerialize(Goal& goal)
{
    return LuaSerializeNode(goal, "goal");
}

namespace {

void WriteText(PropertyNode& node, const char* key, const std::string& text)
{
    node.AddValue(PropertyValue::FromString(key, text, true));
}

} // namespace

void Goal::Save(PropertyNode& node, Goal& goal)
{
    WriteText(node, "goalID", goal.goalID);
    WriteText(node, "lockID", goal.lockID);
    // The numbers are stored as decimal text and are read back by ReadSavedInt.
    WriteText(node, "startID", std::to_string(goal.startID));
    WriteText(node, "startTime", std::to_string(goal.startTime));
    WriteText(node, "finishTime", std::to_string(goal.finishTime));
    WriteText(node, "luaString", LuaSerialize(goal));
    node.AddBool("onstack", goal.onStack, true);
    node.AddBool("started", goal.started, true);
    node.AddBool("finished", goal.finished, true);
    node.AddBool("notified", goal.notified, true);
}

void Goal::Load(const PropertyNode& node, Goal& goal)
{
    // The saved goalID and lockID are left out: nothing changes them from
    // those of the goal's name, under which the goal was found.
    // -1: not started.
    ReadSavedInt(node, "startID", goal.startID, -1, INT_MAX);
    // The times are clamped to non-negative values. A missing key leaves the goal's current value
    // in place.
    ReadSavedInt(node, "startTime", goal.startTime, 0, INT_MAX);
    ReadSavedInt(node, "finishTime", goal.finishTime, 0, INT_MAX);
    ReadSavedBool(node, "onstack", goal.onStack);
    ReadSavedBool(node, "started", goal.started);
    ReadSavedBool(node, "finished", goal.finished);
    ReadSavedBool(node, "notified", goal.notified);
    // The Lua state is restored last, after every field has been read.
    RunLuaString(node.GetString("luaString"));
}
