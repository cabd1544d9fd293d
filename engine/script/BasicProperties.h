#pragma once
// The program-wide typed values of the data files: texts, constants, nodes
// and vectors by key. Filled through the object factory.

#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Ov2 {

class BasicProperties : public Factory
{
public:
    template <class T>
    using Table = std::unordered_map<std::string, T>;

    // Registers tables as the factory of "Integer", "Double", "Float",
    // "Boolean", "String", "Node" and "Vector".
    static void RegisterTypes(ObjectFactory& factory, const std::shared_ptr<BasicProperties>& tables);

    SmartPtr<GameNode> CreateFromLua(const LuaVar& table) override;
    // Stores a value of one of the table types under its id (a later one
    // wins); makes no object.
    SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override;

    // Stores ovx.getString and ovx.hasString in the table ovx; they hold the
    // tables weakly and give nil once the tables are gone.
    static void BindToLua(const std::shared_ptr<BasicProperties>& tables, const LuaVar& ovx);

    // The text of key, else of key + "_WIN"; a key missing both ways reads
    // as the empty text.
    const std::string& getString(const std::string& key);
    bool hasString(const std::string& key) const;

    // Reading an absent key adds it with the zero of its type.
    Table<int>& Integer() { return m_Integer; }
    Table<double>& Double() { return m_Double; }
    Table<float>& Float() { return m_Float; }
    Table<bool>& Boolean() { return m_Boolean; }
    Table<std::string>& String() { return m_String; }
    Table<std::shared_ptr<PropertyNode>>& Node() { return m_Node; }
    Table<std::shared_ptr<PropertyVector>>& Vector() { return m_Vector; }

private:
    Table<int> m_Integer;
    Table<double> m_Double;
    Table<float> m_Float;
    Table<bool> m_Boolean;
    Table<std::string> m_String;
    Table<std::shared_ptr<PropertyNode>> m_Node;
    Table<std::shared_ptr<PropertyVector>> m_Vector;
};

} // namespace Ov2
