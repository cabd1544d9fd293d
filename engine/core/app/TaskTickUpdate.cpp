/*
 * Per-frame task that ticks the game tree by the elapsed milliseconds unless it is suspended, then
 * steps the animation tree, which steps even while the game tree is suspended.
 */
#include "engine/core/app/TaskTickUpdate.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"

namespace Ov2 {

TaskTickUpdate::TaskTickUpdate(SmartPtr<GameTree> tree, std::shared_ptr<AnimTree> animTree)
    : m_Tree(std::move(tree))
    , m_AnimTree(std::move(animTree))
{
}

TaskTickUpdate::~TaskTickUpdate() = default;

void TaskTickUpdate::Update(int elapsedMs)
{
    if (m_Tree && !m_Tree->IsSuspended())
        GameNode::Tick(m_Tree.Get(), elapsedMs);
    if (m_AnimTree)
        m_AnimTree->Step(elapsedMs);
}

} // namespace Ov2
