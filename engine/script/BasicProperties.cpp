/*
 * Collects the typed values of data files into one table per type, keyed by entry id, and gives
 * scripts access to the strings. The object factory hands each property whose type was registered
 * here to CreateFromProperties, which stores it and never returns an object. getString and
 * hasString then read the string table.
 */
#include "engine/script/BasicProperties.h"

#include "engine/platform/System.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaWrapper.h"

namespace Ov2 {

void BasicProperties::RegisterTypes(ObjectFactory& factory, const std::shared_ptr<BasicProperties>& tables)
{
    // One shared tables object serves all seven type names.
    for (const char* type : {"Integer", "Double", "Float", "Boolean", "String", "Node", "Vector"})
        factory.RegisterFactory(type, tables);
}

void BasicProperties::BindToLua(const std::shared_ptr<BasicProperties>& tables, const LuaVar& ovx)
{
    if (!tables || !ovx.IsTable())
        return;
    ovx.Field("getString").SetFunction(tables, &BasicProperties::getString);
    ovx.Field("hasString").SetFunction(tables, &BasicProperties::hasString);
}

SmartPtr<GameNode> BasicProperties::CreateFromLua(const LuaVar&)
{
    return nullptr;
}

SmartPtr<GameNode> BasicProperties::CreateFromProperties(const PropertyPtr& property)
{
    if (!property)
        return nullptr;
    const std::string& id = property->GetId();
    const std::string& type = property->GetType();
    // Values of other types and nodes not typed "Node" are dropped; vectors are kept whatever
    // their type name.
    if (property->IsValue())
    {
        const auto& value = static_cast<const PropertyValue&>(*property);
        if (type == "Integer")
            m_Integer[id] = value.GetInt();
        else if (type == "Double")
            m_Double[id] = value.ToDouble();
        else if (type == "Float")
            m_Float[id] = value.GetFloat();
        else if (type == "Boolean")
            m_Boolean[id] = value.GetBool();
        else if (type == "String")
            m_String[id] = value.GetString();
    }
    else if (property->IsNode() && type == "Node")
    {
        m_Node[id] = std::static_pointer_cast<PropertyNode>(property);
    }
    else if (property->IsVector())
    {
        m_Vector[id] = std::static_pointer_cast<PropertyVector>(property);
    }
    return nullptr;
}

const std::string& BasicProperties::getString(const std::string& key)
{
    auto found = m_String.find(key);
    if (found != m_String.end())
        return found->second;
    // Falls back to key + "_" + platform name. When that is missing too, operator[] inserts an
    // empty text, so the returned reference always exists. hasString(key) stays false even when
    // this fallback finds a text.
    return m_String[key + "_" + GetPlatformName()];
}

bool BasicProperties::hasString(const std::string& key) const
{
    return m_String.count(key) != 0;
}

} // namespace Ov2
