#pragma once
// The script animation builder: the methods "beginAnimation",
// "addSequentialAnimation", "beginSimultaneousAnimation" and
// "endSimultaneousAnimation" of "ovx.Sprite", part of the sprite's native
// methods. They build into the application's tree (SceneServices), under the
// current scene's group.

struct luaL_Reg;

namespace Ov2 {

const luaL_Reg* SpriteAnimationMethods();

} // namespace Ov2
