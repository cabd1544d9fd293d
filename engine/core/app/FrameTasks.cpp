/*
 * Two per-frame tasks each hold a strong reference to the scene tree's root. One ticks the whole
 * tree with the frame's elapsed milliseconds unless the root is suspended. The other purges the
 * obsolete nodes.
 */
#include "engine/core/app/FrameTasks.h"

#include "engine/scene/GameNode.h"

namespace Ov2 {

TaskTickUpdate::TaskTickUpdate(const SmartPtr<GameNode>& sceneTree)
    : m_SceneTree(sceneTree)
{
}

void TaskTickUpdate::Update(int elapsedMs)
{
    if (m_SceneTree && !m_SceneTree->IsSuspended())
        GameNode::Tick(m_SceneTree.Get(), elapsedMs);
}

TaskPurge::TaskPurge(const SmartPtr<GameNode>& sceneTree, const std::shared_ptr<LuaState>& luaState)
    : m_SceneTree(sceneTree)
    , m_LuaState(luaState)
{
}

void TaskPurge::Update(int)
{
    if (m_SceneTree)
        GameNode::PurgeObsolete(m_SceneTree.Get());
}

} // namespace Ov2
