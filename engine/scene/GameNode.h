#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/ToStringable.h"
#include "engine/scene/BoxF.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"

#include <memory>
#include <string>

struct lua_State;
struct luaL_Reg;

namespace Ov2 {

class iDrawContext;
class iInputListener;
class LuaState;
class PropertyNode;
class Quad;

// A node of the scene tree. A node owns its children (the child list holds
// one reference to each) and is owned through SmartPtr; its position is in
// its parent's space. Child order is drawing order: the first child is drawn
// first (behind).
class GameNode : public BaseObject, public ToStringable, public iRefCountImpl, public LuaObject
{
public:
    // Creates plain nodes for the object factory ("GameNode").
    class _Factory : public SetupNodeFactory<GameNode> {};

    explicit GameNode(const std::string& name = std::string());
    GameNode(const GameNode& other);
    GameNode& operator=(const GameNode&) = delete;
    ~GameNode() override;

    // Set-up and saving.
    virtual void SetupFromProperties(const std::shared_ptr<PropertyNode>& node);
    virtual void SetupFromLua(const LuaVar& table);
    virtual void Reset();
    virtual void SaveToLua(LuaVar& table);

    virtual std::shared_ptr<Quad> GetClipQuad();
    virtual void Draw(iDrawContext& context);

    virtual float GetX() const { return m_X; }
    virtual void SetX(float x) { m_X = x; }
    virtual float GetY() const { return m_Y; }
    virtual void SetY(float y) { m_Y = y; }
    virtual void SetPosition(float x, float y);
    virtual PointF GetPosition() const;

    // Conversions between root space and the node's local space (the space
    // of its children and content); both include the node's own transform.
    virtual PointF GlobalToLocal(float x, float y);
    virtual bool GetInverseTransform(Matrix3x3& m);
    virtual PointF LocalToGlobal(float x, float y);
    virtual bool GetTransform(Matrix3x3& m);
    virtual BoxF GetBoundingRect(const Matrix3x3& m);
    virtual bool IsInside(float x, float y);

    virtual int GetTag() const { return m_Tag; }
    virtual void SetTag(int tag) { m_Tag = tag; }
    virtual void SetObsolete(bool obsolete);
    virtual void SetVisible(bool visible) { m_Visible = visible; }
    virtual bool HasTooltip() const { return false; }
    virtual bool IsInputListener() const { return false; }
    virtual void OnCommand(const std::string& command, GameNode* sender);
    // Per-frame work; the result is not used by the walk.
    virtual bool Update(int ms);

    std::string ToString() const override;
    std::string ToShortString() const override;

    // Fields.
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    bool IsObsolete() const { return m_Obsolete; }
    bool IsSuspended() const { return m_Suspended; }
    void SetSuspended(bool suspended) { m_Suspended = suspended; }
    bool IsVisible() const { return m_Visible; }
    bool HasDoOften() const { return m_DoOften; }
    void SetDoOften(bool doOften);
    GameNode* GetParent() const { return m_Parent; }
    GameNode* GetFirstChild() const { return m_FirstChild; }
    GameNode* GetNextSibling() const { return m_NextSibling; }
    LuaVar& GetLuaSelf() override { return m_Self; }

    // Tree operations. While the update walk runs, the linking operations
    // are queued and applied in order when the walk ends; the obsolete mark
    // they clear is cleared when they are asked for, so that a removal asked
    // for after them still holds. Linking a node under itself or one of its
    // descendants is refused (result false).
    static bool AddChild(GameNode* child, GameNode* parent);
    static void Detach(GameNode* node);
    static bool MoveBehind(GameNode* node, GameNode* other);
    static bool MoveInFrontOf(GameNode* node, GameNode* other);
    static bool BecomeChildOf(GameNode* node, GameNode* parent);
    static void RemoveAllChildren(GameNode* node);
    // Releases the given node and every later sibling, last first.
    static void ReleaseSiblingChain(GameNode* first);
    GameNode* FindChild(const std::string& name, bool recursive) const;
    static GameNode* FindCommonAncestor(GameNode* a, GameNode* b);
    static bool IsInSameTree(GameNode* node, GameNode* other);
    // True when ancestor is node itself or one of node's ancestors.
    static bool IsAncestorOf(const GameNode* ancestor, const GameNode* node);

    // Coordinates along the parent chain.
    float GetGlobalX();
    float GetGlobalY();
    PointF GetGlobalPosition();
    virtual bool GetGlobalToLocalMatrix(Matrix3x3& m, GameNode* stop, bool includeSelf);
    virtual bool GetLocalToGlobalMatrix(Matrix3x3& m, GameNode* stop, bool includeSelf);
    // Bounding box in root space of the node and all its descendants.
    BoxF GetGlobalBoundingRect();

    // The per-frame update walk from node: Update, then "__doOften", then
    // the children that are neither suspended nor obsolete, in list order;
    // subtrees without a node that has an Update of its own or a doOften
    // are passed by.
    // Moves and removals asked for during the walk wait for its end; a node
    // without a parent links at once (its builder finds it) but this walk
    // passes it by.
    static void Tick(GameNode* node, int ms);
    // Whether an update walk is running.
    static bool IsWalking();
    // The node as an input listener; null when it is none.
    iInputListener* AsInputListener();
    // False when neither the node nor a descendant listens to input, so the
    // input handler's walks pass the subtree by.
    bool MayHoldInputListeners() const { return m_ListenerCount > 0; }
    // Unlinks and releases every obsolete node below and including node;
    // returns at once while no node anywhere is marked obsolete.
    static void PurgeObsolete(GameNode* node);

    // Script side.
    // Gives the node its self table with the class "ovx.GameNode".
    static void BindSelf(GameNode* node, const std::shared_ptr<LuaState>& state);
    // Gives the node's self table the class metatable of a derived class.
    static void BindLuaClass(const char* className, const char* shortName, const luaL_Reg* natives,
                             GameNode* object, const char* parentClassName, const char* classScript);

private:
    static void Unlink(GameNode* node);
    // The sibling linked before node; null for a first child or no parent.
    static GameNode* PreviousSibling(const GameNode* node);
    static void TickNode(GameNode* node, int ms);
    // Calls the self table's "__doOften" as a method with ms.
    void CallDoOften(int ms);
    static bool Defer(void (*apply)(GameNode*, GameNode*), GameNode* node, GameNode* other, bool relinksNode);
    // Whether a queued link change touches child or parent, so that linking
    // child to parent at once would reorder the changes.
    static bool QueuedChangeTouches(const GameNode* child, const GameNode* parent);
    static void ApplyAddChild(GameNode* child, GameNode* parent);
    static void ApplyDetach(GameNode* node, GameNode*);
    static void ApplyMoveBehind(GameNode* node, GameNode* other);
    static void ApplyMoveInFrontOf(GameNode* node, GameNode* other);
    static void ApplyBecomeChildOf(GameNode* node, GameNode* parent);
    static void ApplyRemoveAllChildren(GameNode* node, GameNode*);
    static void ApplyReleaseSiblingChain(GameNode* first, GameNode*);
    static BoxF SubtreeBoundingRect(GameNode* node, const Matrix3x3& m);
    // Clears the self table's "__cpp" and releases it.
    void ClearSelf();

    // What a node's class does, learnt the first time a walk meets it (its
    // class is complete by then); until then it counts as doing it.
    enum class Learnt : unsigned char { Unknown, Yes, No };
    int SelfTicks() const { return m_DoOften || m_OverridesUpdate != Learnt::No; }
    int SelfListens() const { return m_Listens != Learnt::No; }
    // Adds to the subtree counts of node and its ancestors.
    static void AddToCounts(GameNode* node, int ticks, int listeners);
    // Runs change on the node and passes the change of its own counts up.
    template <class Change>
    void ChangeSelf(Change change);

    GameNode* m_Parent = nullptr;
    GameNode* m_NextSibling = nullptr;
    GameNode* m_FirstChild = nullptr;
    GameNode* m_LastChild = nullptr; // makes appends constant time
    float m_X = 0.0f;
    float m_Y = 0.0f;
    int m_Tag = 0;
    bool m_Obsolete = false;
    bool m_Suspended = false;
    bool m_Visible = true;
    std::string m_Name;
    LuaVar m_Self;
    bool m_DoOften = false;
    // The walk during which the node was linked; that walk passes it by.
    unsigned m_LinkedInWalk = 0;
    Learnt m_OverridesUpdate = Learnt::Unknown;
    Learnt m_Listens = Learnt::Unknown;
    // Nodes of the subtree (the node included) that the update walk must
    // visit (an Update of their own or a doOften) and that may listen to
    // input: the walks pass subtrees without any by.
    int m_TickCount = 1;
    int m_ListenerCount = 1;
};

// For native methods: the node of the self table at a stack index;
// raises the Lua argument errors ("not a C++ object", ...) otherwise.
GameNode* checkGameNode(lua_State* interpreter, int index);

using GameNodePtr = SmartPtr<GameNode>;

} // namespace Ov2
