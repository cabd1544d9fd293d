/*
 * End-of-frame task that unlinks and releases nodes removed from the game tree, then purges the
 * animation tree. Either tree may be absent, and is then skipped.
 */
#include "engine/core/app/TaskPurge.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"

namespace Ov2 {

TaskPurge::TaskPurge(SmartPtr<GameTree> tree, std::shared_ptr<AnimTree> animTree, std::shared_ptr<LuaState> lua)
    : m_Tree(std::move(tree))
    , m_AnimTree(std::move(animTree))
    , m_Lua(std::move(lua))
{
}

TaskPurge::~TaskPurge() = default;

void TaskPurge::Update(int)
{
    if (m_Tree)
        GameNode::PurgeObsolete(m_Tree.Get());
    if (m_AnimTree)
        AnimTree::Purge(m_AnimTree);
}

} // namespace Ov2
