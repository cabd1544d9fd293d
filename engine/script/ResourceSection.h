#pragma once
// A named group of resources: the unit that is loaded in the background and
// that scripts wait for.

#include "engine/core/base/BaseObject.h"
#include "engine/script/ObjectFactory.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Ov2 {

class LuaVar;
class PropertyNode;
class ResourceManager;
class ResourceObject;

class ResourceSection : public BaseObject {
public:
    using ItemMap = std::unordered_map<std::string, std::shared_ptr<ResourceObject>>;

    ResourceSection();
    ~ResourceSection() override;

    // "name", "ondemand", then one resource per child node, made by the
    // object factory from the child's type and added under its id. Children
    // that make no resource are skipped. A null node does nothing.
    virtual void SetupFromProperties(const PropertyNode* node, ObjectFactory& factory);
    // "name", "ondemand" and "items" (tables, each with its "id" and a
    // "class" naming the resource type).
    virtual void SetupFromLua(const LuaVar& table, ObjectFactory& factory);

    // Replaces an item of the same name.
    void AddItem(const std::string& name, const std::shared_ptr<ResourceObject>& resource);
    bool HasItem(const std::string& name) const;
    std::shared_ptr<ResourceObject> GetItem(const std::string& name) const;
    int TotalSize() const;
    int LoadedSize() const;
    // True for an on-demand section, else when every item is loaded.
    bool IsLoaded() const;
    void PrepareAll(ResourceManager& manager);
    // The first item, in map order, that is not loaded; empty when none.
    std::shared_ptr<ResourceObject> FirstUnloadedItem() const;

    const ItemMap& GetItems() const { return m_Items; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    bool IsOnDemand() const { return m_OnDemand; }
    void SetOnDemand(bool onDemand) { m_OnDemand = onDemand; }

    // Registered as "Section"; items are made through the object factory
    // the section factory was made with (held weakly).
    class _Factory : public SharedFactory {
    public:
        explicit _Factory(const std::weak_ptr<ObjectFactory>& factory) : m_Factory(factory) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        std::weak_ptr<ObjectFactory> m_Factory;
    };

private:
    ItemMap m_Items;
    std::string m_Name;
    bool m_OnDemand = false;
};

} // namespace Ov2
