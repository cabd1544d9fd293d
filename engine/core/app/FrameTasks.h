// The per-frame tasks that walk the scene tree: the update walk early in the
// frame and the clean-up after drawing.
#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>

namespace Ov2 {

class GameNode;
class LuaState;

// Updates the scene tree depth first, each node before its children,
// skipping suspended and removed subtrees.
class TaskTickUpdate : public iTask {
public:
    explicit TaskTickUpdate(const SmartPtr<GameNode>& sceneTree);
    void Update(int elapsedMs) override;

private:
    SmartPtr<GameNode> m_SceneTree;
};

// Unlinks and releases the nodes removed during the frame. The Lua state is
// kept alive for as long as the task exists.
class TaskPurge : public iTask {
public:
    TaskPurge(const SmartPtr<GameNode>& sceneTree, const std::shared_ptr<LuaState>& luaState);
    void Update(int elapsedMs) override;

private:
    SmartPtr<GameNode> m_SceneTree;
    std::shared_ptr<LuaState> m_LuaState;
};

} // namespace Ov2
