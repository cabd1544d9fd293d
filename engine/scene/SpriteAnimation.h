#pragma once
// The script animation builder: the methods "beginAnimation",
// "addSequentialAnimation", "beginSimultaneousAnimation" and
// "endSimultaneousAnimation" of "ovx.Sprite". The animation tree hands them
// to the sprite's script class when it is made; they build into the
// application's tree (SceneServices), under the current scene's group.

struct luaL_Reg;

namespace Ov2 {

const luaL_Reg* SpriteAnimationMethods();

} // namespace Ov2
