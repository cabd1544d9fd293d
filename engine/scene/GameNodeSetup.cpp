// Set-up of nodes from property nodes and Lua tables, and saving to Lua.
#include "engine/scene/GameNode.h"

#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

namespace Ov2 {

namespace {

// Levels of children built from one Lua set-up table.
const int kMaxChildNesting = 64;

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

} // namespace

void GameNode::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    // Set-up tables may chain; a chain that loops is cut off.
    static int depth = 0;
    LuaVar setup = table.Get("setup");
    if (setup.IsTable() && depth < 16) {
        NestingLevel level(depth);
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
    // Children nest as deep as a scene needs; a table that holds itself among
    // its children (directly or further down) is cut off.
    static int childDepth = 0;
    if (childDepth >= kMaxChildNesting) {
        LogMessage("GameNode", "children nested deeper than " + std::to_string(kMaxChildNesting) +
                                   " levels are left out");
        return;
    }
    NestingLevel level(childDepth);
    for (LuaTableIterator it = children.Begin(); it != children.End(); ++it) {
        if (!it.value.IsTable())
            continue;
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
