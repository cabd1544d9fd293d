/*
 * Looks up node and shared-object factories by type name in two separate maps and builds objects
 * from property nodes or Lua tables. A missing type is shown in a message box that names the type
 * and, when known, the node or the dumped table, and then yields null. CreateSharedOfKind is the
 * one lookup that never reports: it builds only when the factory's PlayerFileKind equals the
 * requested kind.
 */
#include "engine/script/ObjectFactory.h"

#include "engine/platform/MessageBox.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

namespace {

void ReportMissingType(const std::string& type, const PropertyPtr& node)
{
    // For example "Type not found: Foo in id (Check: Bar)"; the node's own type is shown because a
    // ByType call may pass a type other than the node's.
    std::string text = "Type not found: " + type;
    if (node)
        text += " in " + node->GetId() + " (Check: " + node->GetType() + ")";
    ShowMessageBox(text, std::string());
}

void ReportMissingLuaType(const std::string& type, const LuaVar& table)
{
    // The whole table is dumped so the offending script data can be found.
    ShowMessageBox("Type not found: " + type + " in Lua " + table.Dump(std::string()) + "\n", std::string());
}

// The factory registered under type, or null. The caller holds it while it
// works, so that it stays alive even if it registers a replacement.
template <class Registry>
typename Registry::mapped_type FindFactory(const Registry& registry, const std::string& type)
{
    auto found = registry.find(type);
    // Returned by value, so the caller's copy keeps the factory alive.
    return found == registry.end() ? nullptr : found->second;
}

// The table's "class" when it is a string.
bool ClassOf(const LuaVar& table, std::string& type)
{
    // A non-table or a non-string "class" gives false; callers rely on type being left as they set
    // it then.
    return table.IsTable() && table.Get("class").TryGetString(type);
}

} // namespace

void ObjectFactory::RegisterFactory(const std::string& name, const std::shared_ptr<Factory>& factory)
{
    // operator[] inserts or overwrites, so a later registration under the same name wins.
    m_Factories[name] = factory;
}

void ObjectFactory::RegisterSharedFactory(const std::string& name, const std::shared_ptr<SharedFactory>& factory)
{
    m_SharedFactories[name] = factory;
}

SmartPtr<GameNode> ObjectFactory::CreateNode(const PropertyPtr& node)
{
    if (!node)
        return nullptr;
    // The node's own type selects the factory.
    return CreateNodeByType(node, node->GetType());
}

SmartPtr<GameNode> ObjectFactory::CreateNodeByType(const PropertyPtr& node, const std::string& type)
{
    const std::shared_ptr<Factory> factory = FindFactory(m_Factories, type);
    if (!factory)
    {
        ReportMissingType(type, node);
        return nullptr;
    }
    // The factory receives the node as given; its own implementation decides how to read it.
    return factory->CreateFromProperties(node);
}

SmartPtr<GameNode> ObjectFactory::CreateNodeFromLua(const LuaVar& table)
{
    std::string type = "Sprite";
    // The result is ignored: with no string "class", type stays "Sprite".
    ClassOf(table, type);
    return CreateNodeByTypeFromLua(type, table);
}

SmartPtr<GameNode> ObjectFactory::CreateNodeByTypeFromLua(const std::string& type, const LuaVar& table)
{
    const std::shared_ptr<Factory> factory = FindFactory(m_Factories, type);
    if (!factory)
    {
        ReportMissingLuaType(type, table);
        return nullptr;
    }
    return factory->CreateFromLua(table);
}

bool ObjectFactory::HasSharedFactory(const std::string& type) const
{
    return FindFactory(m_SharedFactories, type) != nullptr;
}

std::shared_ptr<BaseObject> ObjectFactory::CreateShared(const PropertyPtr& node)
{
    if (!node)
        return nullptr;
    return CreateSharedByType(node->GetType(), node);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedByType(const std::string& type, const PropertyPtr& node)
{
    const std::shared_ptr<SharedFactory> factory = FindFactory(m_SharedFactories, type);
    if (!factory)
    {
        ReportMissingType(type, node);
        return nullptr;
    }
    return factory->CreateFromProperties(node);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedOfKind(const PropertyPtr& node, const std::type_info& kind)
{
    if (!node)
        return nullptr;
    const std::shared_ptr<SharedFactory> factory = FindFactory(m_SharedFactories, node->GetType());
    // A missing factory and one that names no kind both give a null kind and so make nothing.
    const std::type_info* made = factory ? factory->PlayerFileKind() : nullptr;
    // The comparison is exact type_info equality, so a factory naming a derived kind does not
    // match.
    if (!made || *made != kind)
        return nullptr;
    return factory->CreateFromProperties(node);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedFromLua(const LuaVar& table)
{
    std::string type;
    // Unlike the node path there is no default class and nothing is reported.
    if (!ClassOf(table, type))
        return nullptr;
    return CreateSharedByTypeFromLua(type, table);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedByTypeFromLua(const std::string& type, const LuaVar& table)
{
    const std::shared_ptr<SharedFactory> factory = FindFactory(m_SharedFactories, type);
    if (!factory)
    {
        ReportMissingLuaType(type, table);
        return nullptr;
    }
    // Same lookup-or-report pattern as the property path, but over the shared registry.
    return factory->CreateFromLua(table);
}

} // namespace Ov2
