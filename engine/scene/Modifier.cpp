/*
 * Keeps animation steps in a tree of shared pointers and runs them frame by frame. RunList starts
 * a step once and updates it until its finished bit is set; after that it runs only the step's
 * children. Cancelled, paused and just-added steps are skipped. Groups run their members in
 * parallel and are finished from creation. Children hold their parent weakly, and a root is shared
 * along each new link so that a step can read its tree's frame count. Removing a step splices its
 * children into its place, and a removed node is passed down so that steps targeting it are
 * cancelled.
 */
#include "engine/scene/Modifier.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"

#include <algorithm>

namespace Ov2 {

Modifier::~Modifier() = default;

ModifierPtr Modifier::SharedSelf()
{
    // Null when no std::shared_ptr owns this step.
    return std::static_pointer_cast<Modifier>(weak_from_this().lock());
}

void Modifier::RunList(const ModifierList& list, int ms, int frame)
{
    // Runs over a copy because OnStart, Update and RunChildren may add or remove steps in this
    // list. A step appended during the pass waits for a later pass.
    const ModifierList copy = list;
    for (const ModifierPtr& step : copy) {
        // AddToList stamps a step with the frame count at the time it is added. A step added while
        // the count reads 7 is skipped in a run with frame 7, so it first runs in the next frame.
        if (step->m_Cancelled || step->m_Paused || step->m_FrameStamp == frame)
            continue;
        // A finished step is never updated again, and its children run only from the next pass on.
        if (step->HasFinishedBit()) {
            step->RunChildren(ms, frame);
            continue;
        }
        if (!(step->m_State & kStateStarted)) {
            step->OnStart();
            step->m_State |= kStateStarted;
        }
        step->Update(ms);
    }
}

void Modifier::RunChildren(int ms, int frame)
{
    RunList(m_Children, ms, frame);
}

void Modifier::SetCancelled(bool cancelled)
{
    m_Cancelled = cancelled;
}

void Modifier::SetTarget(GameNode* node)
{
    m_Target.Set(node);
    // The raw address is kept beside the weak pointer so that IsTarget can still match the node
    // once the weak pointer no longer locks.
    m_TargetAddress = node;
}

void Modifier::ClearTarget()
{
    m_Target.Reset();
    m_TargetAddress = nullptr;
}

void Modifier::MakeTargetObsolete()
{
    if (SmartPtr<GameNode> target = GetTarget())
        target->SetObsolete(true);
}

void Modifier::OnStart()
{
}

void Modifier::Finish()
{
    SetFinishedBit();
}

bool Modifier::IsFinished() const
{
    return HasFinishedBit();
}

void Modifier::PassNodeRemoved(const ModifierList& list, GameNode* node)
{
    const ModifierList copy = list;
    for (const ModifierPtr& step : copy)
        step->OnNodeRemoved(node);
}

void Modifier::OnNodeRemoved(GameNode* node)
{
    if (IsTarget(node)) {
        ClearTarget();
        SetCancelled(true);
    }
    // Children are told as well, since they may target the same node.
    PassNodeRemoved(m_Children, node);
}

int Modifier::CurrentFrameCount() const
{
    // The frame count comes from the root only when the root is an AnimTree. Otherwise it comes
    // from the application tree, and it is 0 when neither exists.
    std::shared_ptr<AnimTree> tree = std::dynamic_pointer_cast<AnimTree>(m_Root.lock());
    if (!tree)
        tree = AnimTree::GetApplicationTree();
    return tree ? tree->GetFrameCount() : 0;
}

void Modifier::ShareRoot(Modifier& parent, Modifier& step)
{
    ModifierPtr parentRoot = parent.m_Root.lock();
    ModifierPtr stepRoot = step.m_Root.lock();
    // Only a missing root is filled in. When both steps have roots, or neither has, nothing
    // changes.
    if (!parentRoot && stepRoot)
        parent.SetRoot(stepRoot);
    else if (parentRoot && !stepRoot)
        step.SetRoot(parentRoot);
}

ModifierPtr Modifier::AddToList(ModifierList& list, const ModifierPtr& step)
{
    if (!step)
        return step;
    if (ModifierPtr oldParent = step->m_Parent.lock())
        oldParent->RemoveChild(step.get());
    step->m_Parent = SharedSelf();
    list.push_back(step);
    ShareRoot(*this, *step);
    step->m_FrameStamp = CurrentFrameCount();
    return step;
}

ModifierPtr Modifier::AddChild(const ModifierPtr& step)
{
    return AddToList(m_Children, step);
}

std::shared_ptr<ModifierGroup> Modifier::FindByName(const std::string& name)
{
    const ModifierList copy = m_Children;
    for (const ModifierPtr& child : copy)
        if (std::shared_ptr<ModifierGroup> found = child->FindByName(name))
            return found;
    return nullptr;
}

bool Modifier::RemoveFromList(ModifierList& list, Modifier* modifier)
{
    auto it = std::find_if(list.begin(), list.end(), [modifier](const ModifierPtr& p) { return p.get() == modifier; });
    if (it == list.end())
        return false;
    const ModifierPtr removed = *it; // keeps it alive until its place is taken
    // Example: removing B from [A, B, C], where B has children [D, E], gives [A, D, E, C], and D
    // and E are now parented by this step.
    ModifierList successors;
    successors.swap(removed->m_Children);
    const ModifierPtr self = SharedSelf();
    for (const ModifierPtr& successor : successors)
        successor->m_Parent = self;
    // erase returns the position B held, so the successors go exactly there.
    it = list.erase(it);
    list.insert(it, successors.begin(), successors.end());
    return true;
}

bool Modifier::RemoveChild(Modifier* modifier)
{
    return RemoveFromList(m_Children, modifier);
}

bool Modifier::InsertIntoListAfter(ModifierList& list, Modifier* key, const ModifierPtr& step)
{
    auto it = std::find_if(list.begin(), list.end(), [key](const ModifierPtr& p) { return p.get() == key; });
    if (it == list.end())
        return false;
    list.insert(it + 1, step);
    return true;
}

bool Modifier::InsertChildAfter(Modifier* key, const ModifierPtr& step)
{
    return InsertIntoListAfter(m_Children, key, step);
}

std::string Modifier::ToString() const
{
    std::string text = ToStringable::ToString();
    if (!m_Name.empty())
        text += "\"" + m_Name + "\"; ";
    if (SmartPtr<GameNode> target = GetTarget())
        text += "Client: <" + target->ToShortString() + "> ";
    return text;
}

void Modifier::ChainChild(ModifierPtr& holder, const ModifierPtr& step)
{
    holder->AddChild(step);
    // Calling this repeatedly builds a sequence in which each step follows the one before.
    holder = step;
}

ModifierPtr Modifier::AddChildBase(const ModifierPtr& parent, const ModifierPtr& step)
{
    // The qualified call bypasses ModifierGroup::AddChild. A group therefore gains the step as a
    // child that runs only after its members are gone, not as a member.
    return parent->Modifier::AddChild(step);
}

ModifierPtr Modifier::InsertAfter(const ModifierPtr& key, const ModifierPtr& step)
{
    // A null key or step, or a step inserted after itself, is returned without being linked.
    if (!key || !step || key == step)
        return step;
    ModifierPtr parent = key->m_Parent.lock();
    if (!parent)
        return step;
    if (ModifierPtr oldParent = step->m_Parent.lock())
        oldParent->RemoveChild(step.get());
    step->m_Parent = parent;
    // The parent is set before inserting and is reset when key is not found in the parent's lists.
    if (!parent->InsertChildAfter(key.get(), step)) {
        step->m_Parent.reset();
        return step;
    }
    ShareRoot(*key, *step);
    step->m_FrameStamp = key->CurrentFrameCount();
    return step;
}

void Modifier::Cancel(const ModifierPtr& step)
{
    if (step)
        step->SetCancelled(true);
}

void Modifier::SetRoot(const ModifierPtr& root)
{
    m_Root = root;
    // Only m_Children are walked, so members of a group keep the root they already had.
    for (const ModifierPtr& child : m_Children)
        child->SetRoot(root);
}

// ModifierGroup

ModifierGroup::ModifierGroup(const std::string& name, bool removeWhenEmpty)
    : m_RemoveWhenEmpty(removeWhenEmpty)
{
    SetName(name);
    // Being finished from birth means RunList never updates a group; it only calls RunChildren.
    SetFinishedBit();
}

void ModifierGroup::Update(int)
{
}

void ModifierGroup::RunChildren(int ms, int frame)
{
    // Members and children never run in the same pass: the children run only once no member is
    // left.
    if (!m_Members.empty())
        RunList(m_Members, ms, frame);
    else
        Modifier::RunChildren(ms, frame);
}

bool ModifierGroup::IsFinished() const
{
    // A group that stays when empty never reports itself finished.
    return m_RemoveWhenEmpty && m_Members.empty();
}

void ModifierGroup::OnNodeRemoved(GameNode* node)
{
    Modifier::OnNodeRemoved(node);
    // A group cancelled here because it targets the node does not pass the node on to its members.
    if (!IsCancelled())
        PassNodeRemoved(m_Members, node);
}

ModifierPtr ModifierGroup::AddChild(const ModifierPtr& step)
{
    return AddToList(m_Members, step);
}

std::shared_ptr<ModifierGroup> ModifierGroup::FindByName(const std::string& name)
{
    // A cancelled group neither matches by name nor searches its members, but its children are
    // still searched.
    if (!IsCancelled()) {
        if (GetName() == name)
            return std::static_pointer_cast<ModifierGroup>(SharedSelf());
        const ModifierList copy = m_Members;
        for (const ModifierPtr& member : copy)
            if (std::shared_ptr<ModifierGroup> found = member->FindByName(name))
                return found;
    }
    return Modifier::FindByName(name);
}

bool ModifierGroup::RemoveChild(Modifier* modifier)
{
    // Members are searched before children.
    return RemoveFromList(m_Members, modifier) || Modifier::RemoveChild(modifier);
}

bool ModifierGroup::InsertChildAfter(Modifier* key, const ModifierPtr& step)
{
    return InsertIntoListAfter(m_Members, key, step) || Modifier::InsertChildAfter(key, step);
}

std::string ModifierGroup::ToString() const
{
    std::string text = Modifier::ToString();
    if (m_RemoveWhenEmpty)
        text += "Remove when empty";
    return text;
}

std::shared_ptr<ModifierGroup> ModifierGroup::Create(const std::string& name)
{
    return std::make_shared<ModifierGroup>(name, false);
}

std::shared_ptr<ModifierGroup> ModifierGroup::CreateIn(const ModifierPtr& parent, const std::string& name)
{
    auto group = std::make_shared<ModifierGroup>(name, true);
    if (parent)
        parent->AddChild(group);
    return group;
}

std::shared_ptr<ModifierGroup> ModifierGroup::AddGroup(const std::string& name)
{
    auto group = Create(name);
    // A group's AddChild adds the new group as a member, so it runs in parallel with the other
    // members.
    AddChild(group);
    return group;
}

} // namespace Ov2
