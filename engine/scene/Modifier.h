#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/ToStringable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {

class GameNode;
class Modifier;
class ModifierGroup;

using ModifierPtr = std::shared_ptr<Modifier>;
using ModifierList = std::vector<ModifierPtr>;

// One step of an animation. A step acts on its target node (held weakly),
// then finishes; its children are its successors and start when it has
// finished, side by side. Steps are always held by std::shared_ptr.
class Modifier : public BaseObject, public ToStringable
{
public:
    enum : uint32_t {
        kOptionObsoleteTarget = 0x1, // finishing of itself makes the target obsolete
        kOptionCancelGroup = 0x2,    // finishing of itself cancels the enclosing group
        kOptionStartFromTarget = 0x4,
        kOptionRelative = 0x8,
    };
    enum : uint32_t {
        kStateStarted = 0x1,
        kStateFinished = 0x2,
    };

    Modifier() = default;
    Modifier(const Modifier&) = delete;
    Modifier& operator=(const Modifier&) = delete;
    ~Modifier() override;

    // Advances the step by the frame's milliseconds.
    virtual void Update(int ms) = 0;
    // Runs the children by the running rule.
    virtual void RunChildren(int ms, int frame);
    virtual void SetCancelled(bool cancelled);
    // Binds the node weakly (null clears).
    virtual void SetTarget(GameNode* node);
    virtual void ClearTarget();
    virtual void MakeTargetObsolete();
    // Once, just before the first Update.
    virtual void OnStart();
    // Sets the finished bit; kinds first put their target into its end state.
    virtual void Finish();
    virtual bool IsFinished() const;
    // The node goes away: a step that targets it drops it and is cancelled.
    virtual void OnNodeRemoved(GameNode* node);
    // Appends the step as a successor (to a group: as a member); returns it.
    virtual ModifierPtr AddChild(const ModifierPtr& step);
    // Only groups are found by name.
    virtual std::shared_ptr<ModifierGroup> FindByName(const std::string& name);
    // Takes the modifier out; its children take its place. False when absent.
    virtual bool RemoveChild(Modifier* modifier);
    // Puts the step right after key; false when key is not in the lists.
    virtual bool InsertChildAfter(Modifier* key, const ModifierPtr& step);

    std::string ToString() const override;

    // holder.AddChild(step), then holder becomes the step.
    static void ChainChild(ModifierPtr& holder, const ModifierPtr& step);
    // Adds the step as a successor even when parent is a group.
    static ModifierPtr AddChildBase(const ModifierPtr& parent, const ModifierPtr& step);
    // Puts the step right after key among key's siblings, so both run
    // together. A key outside any tree links nothing.
    static ModifierPtr InsertAfter(const ModifierPtr& key, const ModifierPtr& step);
    static void Cancel(const ModifierPtr& step);
    // Sets the root of this step and of its children.
    void SetRoot(const ModifierPtr& root);

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    uint32_t GetOptions() const { return m_Options; }
    void SetOptions(uint32_t options) { m_Options = options; }
    uint32_t GetState() const { return m_State; }
    bool HasFinishedBit() const { return (m_State & kStateFinished) != 0; }
    int GetFrameStamp() const { return m_FrameStamp; }
    bool IsCancelled() const { return m_Cancelled; }
    bool IsPaused() const { return m_Paused; }
    void SetPaused(bool paused) { m_Paused = paused; }
    // The target while it lives.
    SmartPtr<GameNode> GetTarget() const { return m_Target.Lock(); }
    ModifierPtr GetParent() const { return m_Parent.lock(); }
    ModifierPtr GetRoot() const { return m_Root.lock(); }
    const ModifierList& GetChildren() const { return m_Children; }

protected:
    ModifierPtr SharedSelf();
    void SetFinishedBit() { m_State |= kStateFinished; }
    // Whether node is the bound target, living or not.
    bool IsTarget(const GameNode* node) const { return node && node == m_TargetAddress; }
    // The running rule over a copy of the list.
    static void RunList(const ModifierList& list, int ms, int frame);
    // Appends the step to list (this step's children or members).
    ModifierPtr AddToList(ModifierList& list, const ModifierPtr& step);
    // Removes the modifier from list; its children take its place.
    bool RemoveFromList(ModifierList& list, Modifier* modifier);
    bool InsertIntoListAfter(ModifierList& list, Modifier* key, const ModifierPtr& step);
    // The frame count of the root, else of the application's tree.
    int CurrentFrameCount() const;
    // Root propagation between a linked pair.
    static void ShareRoot(Modifier& parent, Modifier& step);
    // Passes the node to each step of a copy of the list.
    static void PassNodeRemoved(const ModifierList& list, GameNode* node);

private:
    friend class AnimTree;

    std::string m_Name;
    WeakPtr<GameNode> m_Target;
    GameNode* m_TargetAddress = nullptr; // for comparisons only
    uint32_t m_Options = 0;
    uint32_t m_State = 0;
    int m_FrameStamp = -1;
    bool m_Cancelled = false;
    bool m_Paused = false;
    std::weak_ptr<Modifier> m_Root;
    std::weak_ptr<Modifier> m_Parent;
    ModifierList m_Children;
};

// Members run in parallel from the moment they are added; the group itself
// is finished from birth, so its children wait until it has no member left.
class ModifierGroup : public Modifier
{
public:
    ModifierGroup(const std::string& name, bool removeWhenEmpty);

    void Update(int ms) override;
    void RunChildren(int ms, int frame) override;
    bool IsFinished() const override;
    void OnNodeRemoved(GameNode* node) override;
    ModifierPtr AddChild(const ModifierPtr& step) override;
    std::shared_ptr<ModifierGroup> FindByName(const std::string& name) override;
    bool RemoveChild(Modifier* modifier) override;
    bool InsertChildAfter(Modifier* key, const ModifierPtr& step) override;
    std::string ToString() const override;

    // A group that stays when empty.
    static std::shared_ptr<ModifierGroup> Create(const std::string& name);
    // A group removed when empty, added to parent (when there is one).
    static std::shared_ptr<ModifierGroup> CreateIn(const ModifierPtr& parent, const std::string& name);
    // Create(name) added to this group.
    std::shared_ptr<ModifierGroup> AddGroup(const std::string& name);

    bool IsRemoveWhenEmpty() const { return m_RemoveWhenEmpty; }
    const ModifierList& GetMembers() const { return m_Members; }

private:
    friend class AnimTree;

    bool m_RemoveWhenEmpty;
    ModifierList m_Members;
};

} // namespace Ov2
