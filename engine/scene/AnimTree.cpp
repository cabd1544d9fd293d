/*
 * Runs the application's animation tree: a root modifier group whose Step advances its children
 * each frame. Purge detaches finished or cancelled modifiers, and Complete finishes them on
 * demand. The static lookups go through the tree published in SceneServices, so pausing,
 * cancelling or completing by name does nothing when no tree is published. The builder state is a
 * current step, a simultaneous-block flag, the block's last step and its longest duration. It is
 * driven by BeginAnimation or SetCurrent, then AddAnimation calls, with BeginSimultaneous and
 * EndSimultaneous around steps that run together. Four Lua functions give scripts access to pause,
 * cancel and complete.
 */
#include "engine/scene/AnimTree.h"

#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/Sprite.h"
#include "engine/script/LuaProtect.h"
#include "engine/script/LuaState.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>

namespace Ov2 {

namespace {

int PauseAnimation(lua_State* L)
{
    const std::string name = luaL_checkstring(L, 1);
    // With no second argument the animation is paused; pauseAnimation(name, false) resumes it.
    const bool paused = lua_gettop(L) >= 2 ? lua_toboolean(L, 2) != 0 : true;
    AnimTree::Pause(name, paused);
    return 0;
}

int CancelAnimation(lua_State* L)
{
    AnimTree::CancelNamed(luaL_checkstring(L, 1));
    return 0;
}

int CompleteAnimation(lua_State* L)
{
    const std::string name = luaL_checkstring(L, 1);
    // An unknown name, or no application tree, does nothing.
    if (std::shared_ptr<ModifierGroup> group = AnimTree::FindModifier(name))
        AnimTree::Complete(group);
    return 0;
}

int CompleteAnimations(lua_State*)
{
    AnimTree::CompleteAll();
    return 0;
}

const luaL_Reg kTreeFunctions[] = {
    {"pauseAnimation", PauseAnimation},
    {"cancelAnimation", CancelAnimation},
    {"completeAnimation", CompleteAnimation},
    {"completeAnimations", CompleteAnimations},
    {nullptr, nullptr},
};

} // namespace

AnimTree::AnimTree(const std::shared_ptr<LuaState>& luaState)
    : ModifierGroup("Animation Tree", false)
    , m_LuaState(luaState)
{
    // Nothing is registered without a Lua state or interpreter.
    if (lua_State* L = luaState ? luaState->GetInterpreter() : nullptr)
        LuaDetail::Protect(L, [](lua_State* l) { luaL_register(l, "ovx", kTreeFunctions); });
}

// The root does no work as a modifier of its own; its children run through Step.
void AnimTree::Update(int)
{
}

bool AnimTree::IsFinished() const
{
    // The root never counts as finished, so Purge leaves it in place unless it is cancelled.
    return false;
}

void AnimTree::OnNodeRemoved(GameNode* node)
{
    ModifierGroup::OnNodeRemoved(node);
}

ModifierPtr AnimTree::StartFrameAnimation(Sprite& sprite, int frameTime, int direction)
{
    // A negative direction leaves whatever direction Create set.
    std::shared_ptr<ModifierFrame> animation = ModifierFrame::Create(&sprite, frameTime, -1);
    if (direction >= 0)
        animation->SetDirection(direction);
    AddChild(animation);
    return animation;
}

void AnimTree::CancelModifier(const ModifierPtr& modifier)
{
    Cancel(modifier);
}

void AnimTree::Step(int ms)
{
    if (IsPaused())
        return;
    // The counter rises before the children run, so each step carries a new frame number (41
    // becomes 42).
    ++m_FrameCount;
    RunChildren(ms, m_FrameCount);
}

void AnimTree::Purge(const ModifierPtr& modifier)
{
    if (!modifier)
        return;
    // Members and children are walked on copies, because purging one removes it from its parent's
    // list while the loop runs.
    if (auto group = std::dynamic_pointer_cast<ModifierGroup>(modifier)) {
        const ModifierList members = group->m_Members;
        for (const ModifierPtr& member : members)
            Purge(member);
    }
    const ModifierList children = modifier->m_Children;
    for (const ModifierPtr& child : children)
        Purge(child);
    // Descendants are purged before their parent is judged, so a running modifier stays linked
    // while its finished descendants are removed.
    if (!modifier->IsCancelled() && !modifier->IsFinished())
        return;
    if (!modifier->IsCancelled()) {
        // A finished step with kOptionCancelGroup cancels its nearest enclosing group; plain
        // modifiers and the AnimTree root are passed over on the way up.
        if (modifier->m_Options & kOptionCancelGroup) {
            for (ModifierPtr up = modifier->GetParent(); up; up = up->GetParent()) {
                if (std::dynamic_pointer_cast<ModifierGroup>(up) && !std::dynamic_pointer_cast<AnimTree>(up)) {
                    up->SetCancelled(true);
                    break;
                }
            }
        }
        // Only a step that finished, not one that was cancelled, marks its target obsolete.
        if (modifier->m_Options & kOptionObsoleteTarget)
            modifier->MakeTargetObsolete();
    }
    if (ModifierPtr parent = modifier->GetParent())
        parent->RemoveChild(modifier.get());
    // Parent and child links are dropped, so the detached modifier holds no references into the
    // tree.
    modifier->m_Parent.reset();
    modifier->m_Children.clear();
}

std::shared_ptr<AnimTree> AnimTree::GetApplicationTree()
{
    return std::dynamic_pointer_cast<AnimTree>(SceneServices::Get().animationTree.lock());
}

std::shared_ptr<ModifierGroup> AnimTree::FindModifier(const std::string& name)
{
    std::shared_ptr<AnimTree> tree = GetApplicationTree();
    return tree ? tree->FindByName(name) : nullptr;
}

void AnimTree::Pause(const std::string& name, bool paused)
{
    if (std::shared_ptr<ModifierGroup> group = FindModifier(name))
        group->SetPaused(paused);
}

void AnimTree::CancelNamed(const std::string& name)
{
    Cancel(FindModifier(name));
}

void AnimTree::CancelAllNamed(const std::string& name)
{
    // Each pass cancels the group the lookup returns and looks again; the loop ends once the
    // lookup finds none.
    while (std::shared_ptr<ModifierGroup> group = FindModifier(name))
        group->SetCancelled(true);
}

void AnimTree::CompleteList(const ModifierList& list, int frame)
{
    const ModifierList copy = list;
    for (const ModifierPtr& step : copy) {
        // A step that has already finished, was cancelled, or is stamped with this frame is not
        // finished again, but its members and children are still completed.
        if (!step->HasFinishedBit() && !step->IsCancelled() && step->m_FrameStamp != frame)
            step->Finish();
        CompleteModifier(*step, frame);
    }
}

void AnimTree::CompleteModifier(Modifier& modifier, int frame)
{
    // Group members are completed before the modifier's own children, each list in order.
    if (auto* group = dynamic_cast<ModifierGroup*>(&modifier); group && !group->m_Members.empty())
        CompleteList(group->m_Members, frame);
    if (!modifier.m_Children.empty())
        CompleteList(modifier.m_Children, frame);
}

void AnimTree::Complete(const ModifierPtr& modifier)
{
    if (!modifier)
        return;
    std::shared_ptr<AnimTree> tree = GetApplicationTree();
    // A fresh frame number is taken from the tree; without a tree, the modifier's current count is
    // used.
    const int frame = tree ? ++tree->m_FrameCount : modifier->CurrentFrameCount();
    CompleteModifier(*modifier, frame);
}

void AnimTree::CompleteAll()
{
    if (std::shared_ptr<AnimTree> tree = GetApplicationTree())
        Complete(tree);
}

std::shared_ptr<ModifierGroup> AnimTree::CreateSceneGroup(const std::string& name)
{
    const auto& currentSceneGroup = SceneServices::Get().getCurrentSceneGroup;
    // With no current scene group, the new group is created with a null parent.
    return ModifierGroup::CreateIn(currentSceneGroup ? currentSceneGroup() : nullptr, name);
}

void AnimTree::BeginAnimation(const std::string& name, const ModifierPtr& parentGroup)
{
    m_Current = ModifierGroup::CreateIn(parentGroup, name);
    // A new animation starts with no block step to place steps beside.
    m_Last.reset();
}

void AnimTree::BeginSimultaneous()
{
    m_Last.reset();
    // Opening a block forgets the previous block's last step and longest duration.
    m_LongestDuration = 0;
    m_Simultaneous = true;
}

ModifierPtr AnimTree::AddAnimation(GameNode* target, const ModifierPtr& step, int duration)
{
    if (!step)
        return step;
    step->SetTarget(target);
    // A last step that has left the tree meanwhile has nothing to stand beside.
    if (m_Simultaneous && m_Last && m_Last->GetParent())
        InsertAfter(m_Last, step);
    else if (m_Current)
        m_Current->AddChild(step);
    // Outside a block the duration is ignored; inside one, each step becomes the new last step,
    // and durations 300, 500 and 200 leave m_LongestDuration at 500.
    if (m_Simultaneous) {
        m_Last = step;
        m_LongestDuration = std::max(m_LongestDuration, duration);
    }
    return step;
}

ModifierPtr AnimTree::EndSimultaneous(GameNode* sprite)
{
    // With no step placed, the block stays open and null is returned.
    if (!m_Last)
        return nullptr;
    // The delay lasts as long as the block's longest step, for example 500 after steps of 300, 500
    // and 200; later steps added outside a block become its children.
    std::shared_ptr<ModifierDelay> delay = ModifierDelay::Create(m_LongestDuration);
    delay->SetName("endSimultaneousAnimation");
    delay->SetTarget(sprite);
    if (m_Last->GetParent())
        InsertAfter(m_Last, delay);
    else if (m_Current)
        m_Current->AddChild(delay);
    m_Current = delay;
    m_Simultaneous = false;
    m_Last.reset();
    return delay;
}

} // namespace Ov2
