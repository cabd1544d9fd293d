// The frame's update of the scene tree.
#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

namespace Ov2 {

class GameTree;

class TaskTickUpdate : public iTask {
public:
    explicit TaskTickUpdate(SmartPtr<GameTree> tree);
    ~TaskTickUpdate() override;

    // Ticks the tree depth first, each node before its children, unless
    // the tree is suspended; suspended and removed subtrees are skipped.
    void Update(int elapsedMs) override;

private:
    SmartPtr<GameTree> m_Tree;
};

} // namespace Ov2
