#include "engine/script/ObjectFactory.h"

#include "engine/platform/MessageBox.h"
#include "engine/script/LuaVar.h"

namespace Ov2 {

namespace {

void ReportMissingType(const std::string& type, const PropertyPtr& node)
{
    std::string text = "Type not found: " + type;
    if (node)
        text += " in " + node->GetId() + " (Check: " + node->GetType() + ")";
    ShowMessageBox(text, std::string());
}

void ReportMissingLuaType(const std::string& type, const LuaVar& table)
{
    ShowMessageBox("Type not found: " + type + " in Lua " + table.Dump(std::string()) + "\n", std::string());
}

// The table's "class" when it is a string.
bool ClassOf(const LuaVar& table, std::string& type)
{
    return table.IsTable() && table.Get("class").TryGetString(type);
}

} // namespace

void ObjectFactory::RegisterFactory(const std::string& name, const std::shared_ptr<Factory>& factory)
{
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
    return CreateNodeByType(node, node->GetType());
}

SmartPtr<GameNode> ObjectFactory::CreateNodeByType(const PropertyPtr& node, const std::string& type)
{
    auto found = m_Factories.find(type);
    if (found == m_Factories.end() || !found->second)
    {
        ReportMissingType(type, node);
        return nullptr;
    }
    // The factory stays alive while it works, even if it registers a replacement.
    const std::shared_ptr<Factory> factory = found->second;
    return factory->CreateFromProperties(node);
}

SmartPtr<GameNode> ObjectFactory::CreateNodeFromLua(const LuaVar& table)
{
    std::string type = "Sprite";
    ClassOf(table, type);
    return CreateNodeByTypeFromLua(type, table);
}

SmartPtr<GameNode> ObjectFactory::CreateNodeByTypeFromLua(const std::string& type, const LuaVar& table)
{
    auto found = m_Factories.find(type);
    if (found == m_Factories.end() || !found->second)
    {
        ReportMissingLuaType(type, table);
        return nullptr;
    }
    const std::shared_ptr<Factory> factory = found->second;
    return factory->CreateFromLua(table);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateShared(const PropertyPtr& node)
{
    if (!node)
        return nullptr;
    return CreateSharedByType(node->GetType(), node);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedByType(const std::string& type, const PropertyPtr& node)
{
    auto found = m_SharedFactories.find(type);
    if (found == m_SharedFactories.end() || !found->second)
    {
        ReportMissingType(type, node);
        return nullptr;
    }
    const std::shared_ptr<SharedFactory> factory = found->second;
    return factory->CreateFromProperties(node);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedFromLua(const LuaVar& table)
{
    std::string type;
    if (!ClassOf(table, type))
        return nullptr;
    return CreateSharedByTypeFromLua(type, table);
}

std::shared_ptr<BaseObject> ObjectFactory::CreateSharedByTypeFromLua(const std::string& type, const LuaVar& table)
{
    auto found = m_SharedFactories.find(type);
    if (found == m_SharedFactories.end() || !found->second)
    {
        ReportMissingLuaType(type, table);
        return nullptr;
    }
    const std::shared_ptr<SharedFactory> factory = found->second;
    return factory->CreateFromLua(table);
}

} // namespace Ov2
