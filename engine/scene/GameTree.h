#pragma once

#include "engine/scene/GameNode.h"

#include <memory>

namespace Ov2 {

class LuaState;

// The root of the scene tree. With a Lua state its self table is the global
// "gameTree".
class GameTree : public GameNode
{
public:
    explicit GameTree(const std::shared_ptr<LuaState>& state);
};

} // namespace Ov2
