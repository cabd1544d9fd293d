/*
 * Builds the scene root; with a Lua state, its bound self table becomes the global "gameTree".
 */
#include "engine/scene/GameTree.h"

#include "engine/script/LuaState.h"

namespace Ov2 {

GameTree::GameTree(const std::shared_ptr<LuaState>& state)
{
    if (!state)
        return;
    BindSelf(this, state);
    if (GetLuaSelf().IsTable())
        state->Global("gameTree").Set(GetLuaSelf());
}

} // namespace Ov2
