/*
 * Implements the scene-graph node as an intrusive tree of parent, first-child, last-child and
 * next-sibling links. Each node also keeps subtree counts of nodes that tick and nodes that listen
 * for input. Tick walks the tree once per frame and skips subtrees with nothing to update. Link
 * changes asked for during a walk that touch a walked subtree are queued, then applied in order
 * when the outermost walk ends. Each parent link owns one reference on its child; that reference
 * is given up when a sibling chain is released or an obsolete linked node is purged. PurgeObsolete
 * is skipped entirely while the global obsolete count is zero.
 */
#include "engine/scene/GameNode.h"

#include "engine/core/base/InputListener.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Ov2 {

namespace {

// Link changes made while the update walk runs, applied when it ends.
struct DeferredLink
{
    // One of the Apply functions, called with node and other when the outermost walk ends.
    void (*apply)(GameNode*, GameNode*);
    // Smart pointers keep both nodes alive until the queued change runs.
    SmartPtr<GameNode> node;
    SmartPtr<GameNode> other;
    bool relinksNode; // the change clears node's obsolete mark
};

// Nesting depth of running Tick calls; changes are queued only while it is above zero.
int g_WalkDepth = 0;
// Counts the outermost walks; a node linked during one carries its number.
unsigned g_WalkSerial = 0;
// The roots of the running walks, outermost first.
std::vector<const GameNode*> g_WalkRoots;
// Queued changes, kept in the order they were asked for.
std::vector<DeferredLink> g_Deferred;
// Nodes marked obsolete (main thread): a purge with none has nothing to do.
long g_ObsoleteCount = 0;

// The function in an object's table slot of GameNode::Update, read as the
// Itanium C++ ABI (GCC and Clang) lays it out: a pointer to a virtual member
// function holds one plus the slot's offset in bytes. Null elsewhere.
const void* UpdateEntry(const GameNode* node)
{
#if defined(__GXX_ABI_VERSION)
    // Under this layout, a virtual member pointer has an odd first word; a non-virtual one, or one
    // needing a this-adjustment (a non-zero second word), gives null.
    bool (GameNode::*update)(int) = &GameNode::Update;
    std::uintptr_t member[2];
    static_assert(sizeof update == sizeof member, "unexpected member pointer layout");
    std::memcpy(member, &update, sizeof member);
    if ((member[0] & 1) == 0 || member[1] != 0)
        return nullptr;
    const void* const* table = nullptr;
    // The object's first word is read as its table pointer; a first member word of 17 with 8-byte
    // pointers selects slot (17 - 1) / 8 = 2.
    std::memcpy(&table, static_cast<const void*>(node), sizeof table);
    return table[(member[0] - 1) / sizeof(void*)];
#else
    (void)node;
    return nullptr;
#endif
}

// GameNode::Update's own entry, read while a GameNode is being constructed.
const void* g_PlainUpdate = nullptr;

// Whether the node's class has an Update of its own; true when that cannot
// be told.
bool OverridesUpdate(const GameNode* node)
{
    const void* entry = UpdateEntry(node);
    // Any entry that cannot be read counts as overriding, so the node is still treated as one that
    // updates.
    return !entry || !g_PlainUpdate || entry != g_PlainUpdate;
}

// Whether node may move next to other among other's siblings: both given
// and distinct, other has a parent, and node is not that parent or above it.
bool CanPlaceBeside(const GameNode* node, const GameNode* other)
{
    return node && other && node != other && other->GetParent() &&
           !GameNode::IsAncestorOf(node, other->GetParent());
}

bool TranslationOf(float x, float y, Matrix3x3& m)
{
    // Offsets within 0.001 on both axes count as no transform: m is left untouched, and the matrix
    // walks skip this node.
    if (std::fabs(x) <= 0.001f && std::fabs(y) <= 0.001f)
        return false;
    m.m02 = x;
    m.m12 = y;
    return true;
}

} // namespace

GameNode::GameNode(const std::string& name)
    : m_Name(name)
{
    // The first node built fills g_PlainUpdate; inside this base constructor the object's table is
    // GameNode's own, so even a derived node yields GameNode::Update here.
    if (!g_PlainUpdate)
        g_PlainUpdate = UpdateEntry(this);
    BindSelf(this, SceneServices::Get().luaState.lock());
}

GameNode::GameNode(const GameNode& other)
    : BaseObject()
    , ToStringable(other)
    , iRefCountImpl()
    , LuaObject()
    , m_X(other.m_X)
    , m_Y(other.m_Y)
    , m_Tag(other.m_Tag)
    , m_Suspended(other.m_Suspended)
    , m_Visible(other.m_Visible)
    , m_Name(other.m_Name)
{
    // The links to parent, siblings and children are not copied; the new node binds without a Lua
    // state.
    m_Self.SetState(other.m_Self);
    BindSelf(this, nullptr);
}

GameNode::~GameNode()
{
    // Only an over-released node can still be linked; keep its parent's list sound.
    Unlink(this);
    // Children are cut off and released as one chain.
    ApplyReleaseSiblingChain(m_FirstChild, nullptr);
    m_FirstChild = nullptr;
    m_LastChild = nullptr;
    // The published animation tree, if any, is told of the removal.
    if (auto tree = SceneServices::Get().animationTree.lock())
        tree->OnNodeRemoved(this);
    // A node may die inside a script's call; its clean-up must not raise.
    LuaErrorShield shield;
    ClearSelf();
    // Keeps g_ObsoleteCount equal to the number of live nodes carrying the mark.
    if (m_Obsolete)
        --g_ObsoleteCount;
}

// ---------------------------------------------------------------------------
// Virtual operations of a plain node

void GameNode::Reset()
{
    m_Name.clear();
    m_X = m_Y = 0.0f;
    m_Tag = 0;
    // The qualified call runs this class's SetObsolete, which keeps g_ObsoleteCount in step.
    GameNode::SetObsolete(false);
    m_Suspended = false;
    m_Visible = true;
}

template <class Change>
void GameNode::ChangeSelf(Change change)
{
    // Counts are taken before and after the change, and only the difference is spread; a node that
    // starts ticking adds 1 to itself and to every ancestor.
    const int ticks = SelfTicks();
    const int listens = SelfListens();
    change();
    if (SelfTicks() != ticks || SelfListens() != listens)
        AddToCounts(this, SelfTicks() - ticks, SelfListens() - listens);
}

void GameNode::AddToCounts(GameNode* node, int ticks, int listeners)
{
    // The walk goes from node up to the root, so each node's counts cover its whole subtree.
    for (GameNode* n = node; n; n = n->m_Parent) {
        n->m_TickCount += ticks;
        n->m_ListenerCount += listeners;
    }
}

void GameNode::SetDoOften(bool doOften)
{
    ChangeSelf([this, doOften] { m_DoOften = doOften; });
}

iInputListener* GameNode::AsInputListener()
{
    // Whether the node listens is learnt once, on the first ask, and the listener counts are
    // adjusted at that point.
    if (m_Listens == Learnt::Unknown)
        ChangeSelf([this] { m_Listens = IsInputListener() ? Learnt::Yes : Learnt::No; });
    return m_Listens == Learnt::Yes ? dynamic_cast<iInputListener*>(this) : nullptr;
}

void GameNode::SetObsolete(bool obsolete)
{
    // Only a real change moves g_ObsoleteCount, so setting the same mark twice counts once.
    if (obsolete != m_Obsolete)
        g_ObsoleteCount += obsolete ? 1 : -1;
    m_Obsolete = obsolete;
}

std::shared_ptr<Quad> GameNode::GetClipQuad()
{
    return nullptr;
}

void GameNode::Draw(iDrawContext&)
{
}

void GameNode::SetPosition(float x, float y)
{
    SetX(x);
    SetY(y);
}

PointF GameNode::GetPosition() const
{
    return PointF(GetX(), GetY());
}

bool GameNode::GetInverseTransform(Matrix3x3& m)
{
    return TranslationOf(-GetX(), -GetY(), m);
}

bool GameNode::GetTransform(Matrix3x3& m)
{
    return TranslationOf(GetX(), GetY(), m);
}

PointF GameNode::GlobalToLocal(float x, float y)
{
    Matrix3x3 m;
    // When no node on the path has a transform, the point is returned unchanged.
    if (GetGlobalToLocalMatrix(m, nullptr, true))
        return PointF(m.m00 * x + m.m01 * y + m.m02, m.m10 * x + m.m11 * y + m.m12);
    return PointF(x, y);
}

PointF GameNode::LocalToGlobal(float x, float y)
{
    Matrix3x3 m;
    if (GetLocalToGlobalMatrix(m, nullptr, true))
        return PointF(m.m00 * x + m.m01 * y + m.m02, m.m10 * x + m.m11 * y + m.m12);
    return PointF(x, y);
}

BoxF GameNode::GetBoundingRect(const Matrix3x3&)
{
    return BoxF();
}

bool GameNode::IsInside(float, float)
{
    return false;
}

void GameNode::OnCommand(const std::string&, GameNode*)
{
}

bool GameNode::Update(int)
{
    return false;
}

std::string GameNode::ToString() const
{
    std::string text = ToStringable::ToString();
    if (!m_Name.empty())
        text += "\"" + m_Name + "\"; ";
    return text;
}

std::string GameNode::ToShortString() const
{
    std::string text = ToStringable::ToShortString();
    if (!m_Name.empty())
        text += " \"" + m_Name + "\"";
    return text;
}

// ---------------------------------------------------------------------------
// Tree operations

bool GameNode::IsAncestorOf(const GameNode* ancestor, const GameNode* node)
{
    for (const GameNode* n = node; n; n = n->m_Parent) {
        if (n == ancestor)
            return true;
    }
    return false;
}

bool GameNode::Defer(void (*apply)(GameNode*, GameNode*), GameNode* node, GameNode* other, bool relinksNode)
{
    // Outside a walk, every change applies at once.
    if (g_WalkDepth == 0)
        return false;
    // A subtree that no walk visits (one being built, say) links at once, so
    // its builder can find what it has just added.
    const auto walked = [](const GameNode* n) {
        // Climbs from n to its root, looking for the root of any running walk.
        for (; n; n = n->m_Parent)
            if (std::find(g_WalkRoots.begin(), g_WalkRoots.end(), n) != g_WalkRoots.end())
                return true;
        return false;
    };
    if (!walked(node) && !walked(other))
        return false;
    // A re-link clears the obsolete mark when it is asked for, so that a
    // removal asked for after it still holds when the link is applied.
    if (relinksNode)
        node->SetObsolete(false);
    g_Deferred.push_back(DeferredLink{apply, SmartPtr<GameNode>(node), SmartPtr<GameNode>(other), relinksNode});
    return true;
}

GameNode* GameNode::PreviousSibling(const GameNode* node)
{
    GameNode* parent = node->m_Parent;
    // The first child has no previous sibling; the list is singly linked, so finding any other
    // node's predecessor needs a scan from the front.
    if (!parent || parent->m_FirstChild == node)
        return nullptr;
    for (GameNode* c = parent->m_FirstChild; c; c = c->m_NextSibling) {
        if (c->m_NextSibling == node)
            return c;
    }
    return nullptr;
}

void GameNode::Unlink(GameNode* node)
{
    GameNode* parent = node->m_Parent;
    if (!parent)
        return;
    GameNode* before = PreviousSibling(node);
    if (before)
        before->m_NextSibling = node->m_NextSibling;
    else if (parent->m_FirstChild == node)
        parent->m_FirstChild = node->m_NextSibling;
    // When node was the last child, the sibling before it (or null for an only child) becomes the
    // last child.
    if (parent->m_LastChild == node)
        parent->m_LastChild = before;
    node->m_Parent = nullptr;
    node->m_NextSibling = nullptr;
    // The removed subtree's tick and listener counts are taken off the old parent and every
    // ancestor above it.
    AddToCounts(parent, -node->m_TickCount, -node->m_ListenerCount);
}

void GameNode::Detach(GameNode* node)
{
    if (!node || Defer(&ApplyDetach, node, nullptr, true))
        return;
    ApplyDetach(node, nullptr);
}

void GameNode::ApplyDetach(GameNode* node, GameNode*)
{
    node->SetObsolete(false);
    // A linked node's tree reference survives Unlink for the new link to take over; an unlinked
    // node gets a new reference here, so every link owns exactly one.
    if (!node->m_Parent) {
        node->AddRef(); // the reference the next link will own
        return;
    }
    Unlink(node);
}

bool GameNode::AddChild(GameNode* child, GameNode* parent)
{
    // Null nodes and cycles are refused: parent may not be child or lie below it.
    if (!child || !parent || IsAncestorOf(child, parent))
        return false;
    // A node without a parent cannot be under a running walk's feet.
    if (g_WalkDepth > 0 && !child->m_Parent && !QueuedChangeTouches(child, parent)) {
        ApplyAddChild(child, parent);
        // The walk serial stops TickNode from updating the new child during the walk that linked
        // it.
        child->m_LinkedInWalk = g_WalkSerial;
        return true;
    }
    // Otherwise the link is queued if a running walk covers either node, and applied at once if
    // not.
    if (!Defer(&ApplyAddChild, child, parent, true))
        ApplyAddChild(child, parent);
    return true;
}

bool GameNode::QueuedChangeTouches(const GameNode* child, const GameNode* parent)
{
    for (const DeferredLink& link : g_Deferred) {
        // A queued change naming either node keeps this one queued as well, so the two apply in
        // the order they were asked for.
        if (link.node.Get() == child || link.other.Get() == child || link.node.Get() == parent ||
            link.other.Get() == parent)
            return true;
        // A queued release of a chain of parent's children would take the
        // new last child with it.
        if (link.apply == &ApplyReleaseSiblingChain && link.node->m_Parent == parent)
            return true;
    }
    return false;
}

void GameNode::ApplyAddChild(GameNode* child, GameNode* parent)
{
    if (IsAncestorOf(child, parent))
        return; // the tree changed since the call was queued
    // The child leaves any old parent first, which also settles its link reference.
    ApplyDetach(child, nullptr);
    child->m_Parent = parent;
    if (parent->m_LastChild)
        parent->m_LastChild->m_NextSibling = child;
    else
        parent->m_FirstChild = child;
    parent->m_LastChild = child;
    // The new child's subtree counts are added to the parent and its ancestors.
    AddToCounts(parent, child->m_TickCount, child->m_ListenerCount);
    // Linking clears the obsolete mark, so a re-added node survives the next purge.
    child->SetObsolete(false);
}

bool GameNode::MoveBehind(GameNode* node, GameNode* other)
{
    if (!CanPlaceBeside(node, other))
        return false;
    if (!Defer(&ApplyMoveBehind, node, other, true))
        ApplyMoveBehind(node, other);
    return true;
}

void GameNode::ApplyMoveBehind(GameNode* node, GameNode* other)
{
    GameNode* parent = other->m_Parent;
    if (!parent || IsAncestorOf(node, parent))
        return;
    // Already directly before other, so nothing changes.
    if (node->m_Parent == parent && node->m_NextSibling == other)
        return;
    ApplyDetach(node, nullptr);
    node->m_Parent = parent;
    node->m_NextSibling = other;
    node->SetObsolete(false);
    // Scans from the first child to the link that points at other and redirects it to node; other
    // keeps its place, so m_LastChild needs no change.
    GameNode** link = &parent->m_FirstChild;
    while (*link != other)
        link = &(*link)->m_NextSibling;
    *link = node;
    AddToCounts(parent, node->m_TickCount, node->m_ListenerCount);
}

bool GameNode::MoveInFrontOf(GameNode* node, GameNode* other)
{
    if (!CanPlaceBeside(node, other))
        return false;
    if (!Defer(&ApplyMoveInFrontOf, node, other, true))
        ApplyMoveInFrontOf(node, other);
    return true;
}

void GameNode::ApplyMoveInFrontOf(GameNode* node, GameNode* other)
{
    GameNode* parent = other->m_Parent;
    if (!parent || IsAncestorOf(node, parent))
        return;
    // Already directly after other, so nothing changes.
    if (other->m_NextSibling == node)
        return;
    ApplyDetach(node, nullptr);
    node->m_Parent = parent;
    node->m_NextSibling = other->m_NextSibling;
    other->m_NextSibling = node;
    if (parent->m_LastChild == other)
        parent->m_LastChild = node;
    AddToCounts(parent, node->m_TickCount, node->m_ListenerCount);
    node->SetObsolete(false);
}

bool GameNode::BecomeChildOf(GameNode* node, GameNode* parent)
{
    if (!node || !parent || IsAncestorOf(node, parent))
        return false;
    if (!Defer(&ApplyBecomeChildOf, node, parent, true))
        ApplyBecomeChildOf(node, parent);
    return true;
}

void GameNode::ApplyBecomeChildOf(GameNode* node, GameNode* parent)
{
    if (IsAncestorOf(node, parent))
        return;
    // The global position is read before relinking and kept: a node at global (100, 40) moving
    // under a parent at global (30, 10) gets local (70, 30).
    node->SetX(node->GetGlobalX() - parent->GetGlobalX());
    node->SetY(node->GetGlobalY() - parent->GetGlobalY());
    ApplyAddChild(node, parent);
}

void GameNode::RemoveAllChildren(GameNode* node)
{
    // Unlike the moves, a queued removal leaves the node's obsolete mark as it is.
    if (!node || Defer(&ApplyRemoveAllChildren, node, nullptr, false))
        return;
    ApplyRemoveAllChildren(node, nullptr);
}

void GameNode::ApplyRemoveAllChildren(GameNode* node, GameNode*)
{
    ApplyReleaseSiblingChain(node->m_FirstChild, nullptr);
}

void GameNode::ReleaseSiblingChain(GameNode* first)
{
    if (!first || Defer(&ApplyReleaseSiblingChain, first, nullptr, false))
        return;
    ApplyReleaseSiblingChain(first, nullptr);
}

void GameNode::ApplyReleaseSiblingChain(GameNode* first, GameNode*)
{
    if (!first)
        return;
    GameNode* parent = first->m_Parent;
    if (parent) {
        // Cut the chain off the parent's list.
        GameNode* before = PreviousSibling(first);
        if (before)
            before->m_NextSibling = nullptr;
        else if (parent->m_FirstChild == first)
            parent->m_FirstChild = nullptr;
        // The chain runs to the end of the list, so the node before it becomes the last child.
        parent->m_LastChild = before;
    }
    std::vector<GameNode*> chain;
    int ticks = 0;
    int listeners = 0;
    for (GameNode* c = first; c; c = c->m_NextSibling) {
        chain.push_back(c);
        ticks += c->m_TickCount;
        listeners += c->m_ListenerCount;
    }
    // The old parent's counts drop once for the whole chain.
    if (parent)
        AddToCounts(parent, -ticks, -listeners);
    // Children are released last to first, each one unlinked before Release, so a destructor's own
    // Unlink finds nothing to do.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        GameNode* c = *it;
        c->m_NextSibling = nullptr;
        c->m_Parent = nullptr;
        c->Release();
    }
}

GameNode* GameNode::FindChild(const std::string& name, bool recursive) const
{
    for (GameNode* c = m_FirstChild; c; c = c->m_NextSibling) {
        // Obsolete children are skipped along with their subtrees; the search is depth first, so a
        // match deep inside an earlier child beats a later sibling.
        if (c->m_Obsolete)
            continue;
        if (c->m_Name == name)
            return c;
        if (recursive) {
            if (GameNode* found = c->FindChild(name, true))
                return found;
        }
    }
    return nullptr;
}

GameNode* GameNode::FindCommonAncestor(GameNode* a, GameNode* b)
{
    for (GameNode* n = a; n; n = n->m_Parent) {
        // Returns the first of a's ancestors (a itself included) that is b or lies above b; null
        // when the nodes are in different trees.
        if (IsAncestorOf(n, b))
            return n;
    }
    return nullptr;
}

bool GameNode::IsInSameTree(GameNode* node, GameNode* other)
{
    if (!node || !other)
        return false;
    GameNode* root = node;
    while (root->m_Parent)
        root = root->m_Parent;
    GameNode* top = other;
    while (top->m_Parent)
        top = top->m_Parent;
    return root == top;
}

// ---------------------------------------------------------------------------
// Coordinates

bool GameNode::GetLocalToGlobalMatrix(Matrix3x3& m, GameNode* stop, bool includeSelf)
{
    bool any = false;
    // Each level's transform is combined with what has been gathered so far, innermost first;
    // levels without a transform are skipped, and stop itself is excluded.
    for (GameNode* n = includeSelf ? this : m_Parent; n && n != stop; n = n->m_Parent) {
        Matrix3x3 l;
        if (n->GetTransform(l)) {
            m = Matrix3x3(l, m);
            any = true;
        }
    }
    return any;
}

bool GameNode::GetGlobalToLocalMatrix(Matrix3x3& m, GameNode* stop, bool includeSelf)
{
    bool any = false;
    for (GameNode* n = includeSelf ? this : m_Parent; n && n != stop; n = n->m_Parent) {
        Matrix3x3 l;
        if (n->GetInverseTransform(l)) {
            m.Multiply(l);
            any = true;
        }
    }
    return any;
}

float GameNode::GetGlobalX()
{
    return GetGlobalPosition().x;
}

float GameNode::GetGlobalY()
{
    return GetGlobalPosition().y;
}

PointF GameNode::GetGlobalPosition()
{
    Matrix3x3 m;
    GetLocalToGlobalMatrix(m, nullptr, true);
    // The translation part of the combined matrix is the node's origin in global coordinates.
    return PointF(m.m02, m.m12);
}

BoxF GameNode::GetGlobalBoundingRect()
{
    Matrix3x3 m;
    // Only the parent chain is included here; SubtreeBoundingRect adds the node's own transform
    // when it descends to the children.
    GetLocalToGlobalMatrix(m, nullptr, false);
    return SubtreeBoundingRect(this, m);
}

BoxF GameNode::SubtreeBoundingRect(GameNode* node, const Matrix3x3& m)
{
    BoxF box = node->GetBoundingRect(m);
    if (node->m_FirstChild) {
        Matrix3x3 local;
        node->GetTransform(local);
        // Children are measured with this node's transform added to the outer matrix.
        const Matrix3x3 inner(m, local);
        for (GameNode* c = node->m_FirstChild; c; c = c->m_NextSibling)
            box.Unite(SubtreeBoundingRect(c, inner));
    }
    return box;
}

// ---------------------------------------------------------------------------
// Per-frame walk and purge

bool GameNode::IsWalking()
{
    return g_WalkDepth > 0;
}

void GameNode::Tick(GameNode* node, int ms)
{
    if (!node)
        return;
    // Only the outermost walk takes a new serial.
    if (g_WalkDepth++ == 0)
        ++g_WalkSerial;
    g_WalkRoots.push_back(node);
    try {
        TickNode(node, ms);
    } catch (...) {
        --g_WalkDepth;
        g_WalkRoots.pop_back();
        throw;
    }
    g_WalkRoots.pop_back();
    // Nested walks leave the queue to the outermost one.
    if (--g_WalkDepth > 0)
        return;
    // Apply the queued link changes; changes they cause are applied at once.
    std::vector<DeferredLink> queued;
    // The queue is swapped out first, so changes made while applying it find the depth at zero and
    // apply at once.
    queued.swap(g_Deferred);
    for (DeferredLink& link : queued) {
        // Applying a link clears the obsolete mark, so a node marked after its re-link was queued
        // is marked again afterwards.
        const bool obsolete = link.relinksNode && link.node->IsObsolete();
        link.apply(link.node.Get(), link.other.Get());
        if (obsolete)
            link.node->SetObsolete(true);
    }
}

void GameNode::TickNode(GameNode* node, int ms)
{
    // The node's own Update runs before its children, and its result is not used here.
    node->Update(ms);
    if (node->m_DoOften)
        node->CallDoOften(ms);
    // Whether the class overrides Update is learnt on the first tick, and the counts are adjusted
    // if that changes what SelfTicks reports.
    if (node->m_OverridesUpdate == Learnt::Unknown)
        node->ChangeSelf([node] { node->m_OverridesUpdate = OverridesUpdate(node) ? Learnt::Yes : Learnt::No; });
    // Subtrees with nothing to update are passed by; the children stop
    // being read when none is left below.
    for (GameNode* c = node->m_FirstChild; c && node->m_TickCount > node->SelfTicks(); c = c->m_NextSibling) {
        // Subtrees with no ticking node are skipped, as are suspended or obsolete children and
        // children linked during this walk.
        if (c->m_TickCount > 0 && !c->m_Suspended && !c->m_Obsolete && c->m_LinkedInWalk != g_WalkSerial)
            TickNode(c, ms);
    }
}

void GameNode::PurgeObsolete(GameNode* node)
{
    // With no obsolete node anywhere, the whole walk is skipped.
    if (!node || g_ObsoleteCount == 0)
        return;
    for (GameNode* c = node->m_FirstChild; c;) {
        // The next sibling is read first, because purging c may unlink it.
        GameNode* next = c->m_NextSibling;
        PurgeObsolete(c);
        c = next;
    }
    // A node without parent holds no tree reference: its flag is only cleared.
    if (node->m_Obsolete) {
        const bool linked = node->m_Parent != nullptr;
        Unlink(node);
        node->SetObsolete(false);
        // Only a node that was linked gives up its tree reference.
        if (linked)
            node->Release();
    }
}

} // namespace Ov2
