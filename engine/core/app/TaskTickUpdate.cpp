#include "engine/core/app/TaskTickUpdate.h"

#include "engine/scene/GameTree.h"

namespace Ov2 {

TaskTickUpdate::TaskTickUpdate(SmartPtr<GameTree> tree)
    : m_Tree(std::move(tree))
{
}

TaskTickUpdate::~TaskTickUpdate() = default;

void TaskTickUpdate::Update(int elapsedMs)
{
    if (m_Tree && !m_Tree->IsSuspended())
        GameNode::Tick(m_Tree.Get(), elapsedMs);
}

} // namespace Ov2
