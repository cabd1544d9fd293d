#include "engine/script/ObjectFactory.h"

#include "engine/platform/MessageBox.h"

namespace Ov2 {

namespace {

void ReportMissingType(const std::string& type, const PropertyPtr& node)
{
    std::string text = "Type not found: " + type;
    if (node)
        text += " in " + node->GetId() + " (Check: " + node->GetType() + ")";
    ShowMessageBox(text, std::string());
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

} // namespace Ov2
