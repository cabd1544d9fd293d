// The frame's update of the scene tree.
#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>

namespace Ov2 {

class AnimTree;
class GameTree;

class TaskTickUpdate : public iTask {
public:
    TaskTickUpdate(SmartPtr<GameTree> tree, std::shared_ptr<AnimTree> animTree);
    ~TaskTickUpdate() override;

    // Ticks the tree depth first, each node before its children, unless
    // the tree is suspended; suspended and removed subtrees are skipped.
    // Then the animation tree steps its running modifiers.
    void Update(int elapsedMs) override;

private:
    SmartPtr<GameTree> m_Tree;
    std::shared_ptr<AnimTree> m_AnimTree;
};

} // namespace Ov2
