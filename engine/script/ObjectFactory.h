#pragma once
// Turns the class names of data files and Lua tables into new objects.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/script/Property.h"

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace Ov2 {

class GameNode;
class LuaVar;

// Makes scene nodes of one class.
class Factory
{
public:
    virtual ~Factory() = default;
    virtual SmartPtr<GameNode> CreateFromLua(const LuaVar& table) = 0;
    // property is expected to be a property node.
    virtual SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) = 0;
};

// Makes shared objects (resources and the like) of one class.
class SharedFactory
{
public:
    virtual ~SharedFactory() = default;
    virtual std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) = 0;
    virtual std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) = 0;
    // The kind of player-file entry its objects are (see PlayerFileKindOf);
    // null when they are of none.
    virtual const std::type_info* PlayerFileKind() const { return nullptr; }
};

// A class whose objects a player's file holds (a profile, a score row)
// names the base class of its kind as its PlayerFileKind; PlayerFileKindOf
// gives that kind, null for a class that names none.
template <class T>
const std::type_info* PlayerFileKindOf(typename T::PlayerFileKind*)
{
    return &typeid(typename T::PlayerFileKind);
}
template <class T>
const std::type_info* PlayerFileKindOf(...)
{
    return nullptr;
}

// The node factory of a class made by its default constructor and set up
// from the table or the property node.
template <class T>
class SetupNodeFactory : public Factory
{
public:
    SmartPtr<GameNode> CreateFromLua(const LuaVar& table) override
    {
        SmartPtr<T> node(new T());
        node->SetupFromLua(table);
        return node;
    }

    SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override
    {
        SmartPtr<T> node(new T());
        node->SetupFromProperties(std::dynamic_pointer_cast<PropertyNode>(property));
        return node;
    }
};

// The shared factory of a class made by its default constructor and set up
// from the table or the property node.
template <class T>
class SetupSharedFactory : public SharedFactory
{
public:
    std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override
    {
        auto object = std::make_shared<T>();
        object->SetupFromLua(table);
        return object;
    }

    std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override
    {
        auto object = std::make_shared<T>();
        object->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()));
        return object;
    }

    const std::type_info* PlayerFileKind() const override { return PlayerFileKindOf<T>(nullptr); }
};

class ObjectFactory
{
public:
    // Registering a name again replaces its factory.
    void RegisterFactory(const std::string& name, const std::shared_ptr<Factory>& factory);
    void RegisterSharedFactory(const std::string& name, const std::shared_ptr<SharedFactory>& factory);

    // Null for a null node; an unknown type is reported in a message box.
    SmartPtr<GameNode> CreateNode(const PropertyPtr& node);
    SmartPtr<GameNode> CreateNodeByType(const PropertyPtr& node, const std::string& type);
    // The class is the table's string "class", else "Sprite".
    SmartPtr<GameNode> CreateNodeFromLua(const LuaVar& table);
    SmartPtr<GameNode> CreateNodeByTypeFromLua(const std::string& type, const LuaVar& table);

    bool HasSharedFactory(const std::string& type) const;
    std::shared_ptr<BaseObject> CreateShared(const PropertyPtr& node);
    std::shared_ptr<BaseObject> CreateSharedByType(const std::string& type, const PropertyPtr& node);
    // Nothing, silently, unless the table names its "class".
    std::shared_ptr<BaseObject> CreateSharedFromLua(const LuaVar& table);
    std::shared_ptr<BaseObject> CreateSharedByTypeFromLua(const std::string& type, const LuaVar& table);

    // An entry of a player's file, made only when its type names a class of
    // that kind (Kind::PlayerFileKind); any other type, known or not, makes
    // nothing and is not reported.
    template <class Kind>
    std::shared_ptr<Kind> CreatePlayerFileEntry(const PropertyPtr& node)
    {
        return std::dynamic_pointer_cast<Kind>(CreateSharedOfKind(node, typeid(typename Kind::PlayerFileKind)));
    }

private:
    std::shared_ptr<BaseObject> CreateSharedOfKind(const PropertyPtr& node, const std::type_info& kind);

    std::map<std::string, std::shared_ptr<Factory>> m_Factories;
    std::map<std::string, std::shared_ptr<SharedFactory>> m_SharedFactories;
};

} // namespace Ov2
