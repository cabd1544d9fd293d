// Set-up of nodes from property nodes and Lua tables, and saving to Lua.
#include "engine/scene/GameNode.h"

#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <algorithm>
#include <vector>

namespace Ov2 {

namespace {

// Levels of children built from one Lua set-up table.
const int kMaxChildNesting = 64;
// Levels of "setup" tables chained from one table.
const int kMaxSetupChain = 16;
// Nodes one Lua set-up may create: tables shared by several children (not
// on one path) could otherwise multiply without end.
const int kMaxSetupNodes = 100000;

// Counts one level of a nested set-up while it lasts.
class NestingLevel
{
public:
    explicit NestingLevel(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~NestingLevel() { --m_Depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& m_Depth;
};

// The Lua set-up under way (main thread): the tables on the current path,
// from the outermost, and the nodes made since the outermost began.
struct SetupWalk
{
    std::vector<const void*> path;
    int nodesMade = 0;
    bool capReported = false;

    bool OnPath(const void* table) const { return std::find(path.begin(), path.end(), table) != path.end(); }

    // Counts a node about to be made; false (reported once) past the cap.
    bool MayMakeNode()
    {
        if (nodesMade >= kMaxSetupNodes) {
            if (!capReported)
                LogMessage("GameNode", "one set-up makes at most " + std::to_string(kMaxSetupNodes) +
                                           " nodes; the rest are left out");
            capReported = true;
            return false;
        }
        ++nodesMade;
        return true;
    }
};

SetupWalk& CurrentWalk()
{
    static SetupWalk walk;
    return walk;
}

// Puts a table on the path while it is set up.
class SetupLevel
{
public:
    explicit SetupLevel(const void* table) : m_Walk(CurrentWalk())
    {
        if (m_Walk.path.empty()) {
            m_Walk.nodesMade = 0;
            m_Walk.capReported = false;
        }
        m_Walk.path.push_back(table);
    }
    ~SetupLevel() { m_Walk.path.pop_back(); }
    SetupLevel(const SetupLevel&) = delete;
    SetupLevel& operator=(const SetupLevel&) = delete;

private:
    SetupWalk& m_Walk;
};

} // namespace

void GameNode::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    // A table that is already being set up further out (it holds itself as
    // a child or a "setup", directly or further down) is left out.
    SetupWalk& walk = CurrentWalk();
    const void* identity = table.ToPointer();
    if (walk.OnPath(identity)) {
        LogMessage("GameNode", "a set-up table that contains itself is left out where it comes again");
        return;
    }
    SetupLevel level(identity);
    // Set-up tables may chain.
    static int depth = 0;
    LuaVar setup = table.Get("setup");
    if (setup.IsTable() && depth < kMaxSetupChain) {
        NestingLevel chain(depth);
        SetupFromLua(setup);
    }
    std::string name;
    if (table.GetString("name", name))
        m_Name = name;
    float number = 0.0f;
    if (table.GetFloat("x", number))
        SetX(number);
    if (table.GetFloat("y", number))
        SetY(number);
    bool flag = false;
    if (table.TryGetBoolField("suspended", flag))
        m_Suspended = flag;
    if (table.TryGetBoolField("visible", flag))
        SetVisible(flag);
    int tag = 0;
    if (table.GetInt("tag", tag))
        SetTag(tag);
    LuaVar children = table.Get("children");
    if (!children.IsTable())
        return;
    auto factory = SceneServices::Get().objectFactory.lock();
    if (!factory)
        return;
    static int childDepth = 0;
    if (childDepth >= kMaxChildNesting) {
        LogMessage("GameNode", "children nested deeper than " + std::to_string(kMaxChildNesting) +
                                   " levels are left out");
        return;
    }
    NestingLevel nesting(childDepth);
    for (LuaTableIterator it = children.Begin(); it != children.End(); ++it) {
        if (!it.value.IsTable())
            continue;
        if (walk.OnPath(it.value.ToPointer())) {
            LogMessage("GameNode", "a set-up table that contains itself is left out where it comes again");
            continue;
        }
        if (!walk.MayMakeNode())
            return;
        SmartPtr<GameNode> child = factory->CreateNodeFromLua(it.value);
        if (child)
            AddChild(child.Get(), this);
    }
}

void GameNode::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    if (node->HasChild("name"))
        m_Name = node->GetString("name");
    if (node->HasChild("tag"))
        SetTag(ParseInt(node->GetString("tag")));
    if (node->HasChild("x"))
        SetX(float(ParseDouble(node->GetString("x"))));
    if (node->HasChild("y"))
        SetY(float(ParseDouble(node->GetString("y"))));
    if (node->HasChild("suspended"))
        m_Suspended = node->GetBool("suspended");
    if (node->HasChild("visible"))
        SetVisible(node->GetBool("visible"));
    auto children = node->GetVector("children");
    if (!children)
        return;
    RemoveAllChildren(this);
    auto factory = SceneServices::Get().objectFactory.lock();
    if (!factory)
        return;
    for (int i = 0; i < children->GetCount(); ++i) {
        auto element = children->GetNode(i);
        if (!element)
            continue;
        SmartPtr<GameNode> child = factory->CreateNode(element);
        if (child)
            AddChild(child.Get(), this);
    }
}

void GameNode::SaveToLua(LuaVar& table)
{
    if (!table.IsTable())
        table.MakeTable();
    if (!m_Name.empty())
        table["name"].SetString(m_Name);
    if (GetX() != 0.0f)
        table["x"].SetFloat(GetX());
    if (GetY() != 0.0f)
        table["y"].SetFloat(GetY());
    if (m_Suspended)
        table["suspended"].SetBool(true);
    if (!m_Visible)
        table["visible"].SetBool(false);
    if (GetTag() != 0)
        table["tag"].SetFloat(GetTag());
}

} // namespace Ov2
