// The end of the frame: nodes removed during it are unlinked and released,
// then finished and cancelled modifiers are detached.
#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>

namespace Ov2 {

class AnimTree;
class GameTree;
class LuaState;

class TaskPurge : public iTask {
public:
    // The Lua state is only kept alive for as long as the task exists.
    TaskPurge(SmartPtr<GameTree> tree, std::shared_ptr<AnimTree> animTree, std::shared_ptr<LuaState> lua);
    ~TaskPurge() override;

    void Update(int elapsedMs) override;

private:
    SmartPtr<GameTree> m_Tree;
    std::shared_ptr<AnimTree> m_AnimTree;
    std::shared_ptr<LuaState> m_Lua;
};

} // namespace Ov2
