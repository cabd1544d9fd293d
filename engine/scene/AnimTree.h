#pragma once

#include "engine/scene/Modifier.h"
#include "engine/scene/SceneServices.h"

#include <memory>
#include <string>

namespace Ov2 {

class LuaState;
class Sprite;

// The root of every running modifier. The tick task calls Step after the
// scene tree update, the purge task Purge(tree) after drawing. It also keeps
// the state of the script animation builder.
//
// Set-up: auto tree = std::make_shared<AnimTree>(lua); tree->SetRoot(tree);
// then publish it as SceneServices::animationTree (the application's tree).
class AnimTree : public ModifierGroup, public iSceneAnimator
{
public:
    // Registers pauseAnimation, cancelAnimation, completeAnimation and
    // completeAnimations into the Lua table "ovx".
    explicit AnimTree(const std::shared_ptr<LuaState>& luaState);

    void Update(int ms) override;
    bool IsFinished() const override;
    void OnNodeRemoved(GameNode* node) override;

    // iSceneAnimator
    ModifierPtr StartFrameAnimation(Sprite& sprite, int frameTime, int direction) override;
    void CancelModifier(const ModifierPtr& modifier) override;

    int GetFrameCount() const { return m_FrameCount; }
    // Unless paused: frame count + 1, then the members run.
    void Step(int ms);
    // Detaches what has finished or was cancelled below and including modifier.
    static void Purge(const ModifierPtr& modifier);

    // The application's tree, or null.
    static std::shared_ptr<AnimTree> GetApplicationTree();
    // Lookups in the application's tree; nothing happens without one.
    static std::shared_ptr<ModifierGroup> FindModifier(const std::string& name);
    static void Pause(const std::string& name, bool paused);
    static void CancelNamed(const std::string& name);
    static void CancelAllNamed(const std::string& name);
    // Finishes every step below modifier in tree order (the application's
    // frame count raised first, so steps made meanwhile keep running).
    static void Complete(const ModifierPtr& modifier);
    static void CompleteAll();
    // A group removed when empty under the current scene's group; it is
    // linked nowhere when there is no current scene.
    static std::shared_ptr<ModifierGroup> CreateSceneGroup(const std::string& name);

    // Builder.
    // A new group (removed when empty) under parentGroup becomes the current step.
    void BeginAnimation(const std::string& name, const ModifierPtr& parentGroup);
    void SetCurrent(const ModifierPtr& step) { m_Current = step; }
    void BeginSimultaneous();
    // Binds the step to the target and places it: outside a block as a child
    // of the current step, inside a block beside the block's last step.
    ModifierPtr AddAnimation(GameNode* target, const ModifierPtr& step, int duration);
    // Closes the block with a delay as long as its longest step, placed beside
    // its last step; the delay becomes the current step. Empty (and the block
    // stays open) when no step was placed in the block.
    ModifierPtr EndSimultaneous(GameNode* sprite);

    const ModifierPtr& GetCurrent() const { return m_Current; }
    bool IsSimultaneous() const { return m_Simultaneous; }
    int GetLongestDuration() const { return m_LongestDuration; }

private:
    static void CompleteModifier(Modifier& modifier, int frame);
    static void CompleteList(const ModifierList& list, int frame);

    int m_FrameCount = 0;
    std::shared_ptr<LuaState> m_LuaState;
    bool m_Simultaneous = false;
    ModifierPtr m_Current;
    ModifierPtr m_Last;
    int m_LongestDuration = 0;
};

} // namespace Ov2
