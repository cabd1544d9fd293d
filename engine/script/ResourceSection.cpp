/*
 * Fills a resource section from a property node or a Lua table, making each item through an object
 * factory and keeping the items in a map keyed by id. It prepares the items for a resource manager
 * and reports load progress by summing item sizes. The manager's background loader and the scripts
 * that wait use IsLoaded and FirstUnloadedItem to see what is still pending. Sections come from
 * the nested factory, which needs its object factory to be alive at creation time.
 */
#include "engine/script/ResourceSection.h"

#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceObject.h"

namespace Ov2 {

ResourceSection::ResourceSection() = default;
ResourceSection::~ResourceSection() = default;

void ResourceSection::SetupFromProperties(const PropertyNode* node, ObjectFactory& factory)
{
    if (!node)
        return;
    // Keys are read only when present, so the name and the on-demand flag otherwise keep their
    // current values.
    if (node->HasChild("name"))
        m_Name = node->GetString("name");
    if (node->HasChild("ondemand"))
        m_OnDemand = node->GetBool("ondemand");
    // Value children such as "name" and "ondemand" are not nodes, so they are skipped here.
    for (const PropertyPtr& child : node->GetChildren()) {
        if (!child || !child->IsNode())
            continue;
        // The cast drops anything the factory makes that is not a resource, including an empty
        // result.
        auto resource = std::dynamic_pointer_cast<ResourceObject>(factory.CreateShared(child));
        if (resource)
            AddItem(child->GetId(), resource);
    }
}

// A name that is missing or not a string leaves the current name unchanged.
void ResourceSection::SetupFromLua(const LuaVar& table, ObjectFactory& factory)
{
    std::string name;
    if (table.GetString("name", name))
        m_Name = name;
    const LuaVar onDemand = table.Get("ondemand");
    if (!onDemand.IsNil())
        m_OnDemand = onDemand.ToBoolLenient();
    const LuaVar items = table.Get("items");
    if (!items.IsTable())
        return;
    for (LuaTableIterator it = items.Begin(); it != items.End(); ++it) {
        const LuaVar item = it.Value();
        if (!item.IsTable())
            continue;
        std::string id;
        // Entries without a string "id" cannot be stored, so they are skipped even if they would
        // make a resource.
        if (!item.GetString("id", id))
            continue;
        auto resource = std::dynamic_pointer_cast<ResourceObject>(factory.CreateSharedFromLua(item));
        if (resource)
            AddItem(id, resource);
    }
}

void ResourceSection::AddItem(const std::string& name, const std::shared_ptr<ResourceObject>& resource)
{
    // operator[] overwrites, so of two items with the same id the later one wins.
    m_Items[name] = resource;
}

bool ResourceSection::HasItem(const std::string& name) const
{
    return m_Items.count(name) != 0;
}

std::shared_ptr<ResourceObject> ResourceSection::GetItem(const std::string& name) const
{
    auto found = m_Items.find(name);
    return found == m_Items.end() ? nullptr : found->second;
}

// Every resource starts with size 1, so with default sizes three items give a total of 3, and
// LoadedSize gives 2 when two of them are loaded.
int ResourceSection::TotalSize() const
{
    int total = 0;
    for (const auto& item : m_Items)
        total += item.second->GetSize();
    return total;
}

int ResourceSection::LoadedSize() const
{
    int loaded = 0;
    for (const auto& item : m_Items)
        if (item.second->IsLoaded())
            loaded += item.second->GetSize();
    return loaded;
}

// An on-demand section counts as loaded at once, so nothing waits for it.
bool ResourceSection::IsLoaded() const
{
    return m_OnDemand || !FirstUnloadedItem();
}

void ResourceSection::PrepareAll(ResourceManager& manager)
{
    for (const auto& item : m_Items) {
        // The manager must be set before Prepare, as the header of ResourceObject requires.
        // weak_from_this is empty unless a shared_ptr owns the manager.
        item.second->SetManager(manager.weak_from_this());
        item.second->Prepare(manager);
    }
}

// Iteration follows the unordered_map, so which unloaded item comes first is unspecified.
std::shared_ptr<ResourceObject> ResourceSection::FirstUnloadedItem() const
{
    for (const auto& item : m_Items)
        if (!item.second->IsLoaded())
            return item.second;
    return nullptr;
}

std::shared_ptr<BaseObject> ResourceSection::_Factory::CreateFromLua(const LuaVar& table)
{
    auto section = std::make_shared<ResourceSection>();
    // When the object factory has expired, the section is still returned, but with no name and no
    // items.
    if (std::shared_ptr<ObjectFactory> factory = m_Factory.lock())
        section->SetupFromLua(table, *factory);
    return section;
}

std::shared_ptr<BaseObject> ResourceSection::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto section = std::make_shared<ResourceSection>();
    if (std::shared_ptr<ObjectFactory> factory = m_Factory.lock())
        section->SetupFromProperties(dynamic_cast<const PropertyNode*>(property.get()), *factory);
    return section;
}

} // namespace Ov2
