/*
 * Reads every listed data file into a property store and instantiates their loose entries, setups
 * and properties through the object factory. It then merges the blueprint, dialog, scene, setup
 * and properties sections of all files into shared groups, and Create builds game objects from
 * those entries by name. An entry may contain instances of other entries, which come back through
 * Blueprint::_Factory into CreateObject. Create tracks the entries in progress so it can refuse
 * self-instances, cap nesting depth and cap the instances one top-level creation makes.
 */
#include "engine/script/DataManager.h"

#include "engine/platform/Log.h"
#include "engine/script/PropertyStore.h"

namespace Ov2 {

namespace {

// Instances of other entries nest this deep at most: each level of a long
// chain of entries costs native stack.
const size_t kMaxInstanceNesting = 64;
// Instances one creation may make: entries that each hold several instances
// of the next would otherwise multiply them without end.
const int kMaxInstancesPerCreation = 20000;

bool IsGroupName(const std::string& id)
{
    return id == "setups" || id == "blueprints" || id == "dialogs" || id == "scenes";
}

void AddChildrenTo(PropertyNode& group, const std::shared_ptr<PropertyNode>& section)
{
    if (!section)
        return;
    for (const PropertyPtr& child : section->GetIndexedChildren())
        group.Add(child);
}

} // namespace

DataManager::DataManager(const std::shared_ptr<ObjectFactory>& objectFactory)
    : m_Blueprints(std::string(), std::string()),
      m_Dialogs(std::string(), std::string()),
      m_Scenes(std::string(), std::string()),
      m_Setups(std::string(), std::string()),
      m_Properties(std::string(), std::string()),
      m_ObjectFactory(objectFactory)
{
}

DataManager::~DataManager() = default;

void DataManager::Reload()
{
    Load();
}

void DataManager::Load()
{
    // A factory that is gone still lets the files load and merge; only the instantiating steps are
    // skipped.
    const std::shared_ptr<ObjectFactory> factory = m_ObjectFactory.lock();
    m_Blueprints.Clear();
    m_Dialogs.Clear();
    m_Scenes.Clear();
    m_Properties.Clear();

    OvVector<std::shared_ptr<PropertyStore>> stores;
    for (const std::string& file : m_Files)
    {
        auto store = std::make_shared<PropertyStore>(file);
        store->SetCondenseWhiteSpace(false);
        store->SetKeepComments(false);
        store->Load();
        stores.PushBack(store);
    }

    // Loose entries: typed values reach the value tables, unknown classes
    // are reported.
    if (factory)
        for (const auto& store : stores)
            for (const PropertyPtr& child : store->GetIndexedChildren())
                if (!child->IsComment() && !(child->IsNode() && IsGroupName(child->GetId())))
                    factory->CreateNode(child);

    // Setups of every file are known before any "setup" reference is resolved.
    for (const auto& store : stores)
    {
        const std::shared_ptr<PropertyNode> setups = store->GetNode("setups");
        if (!setups)
            continue;
        if (factory)
            setups->InstantiateChildren(*factory);
        for (const PropertyPtr& child : setups->GetChildren())
            m_Setups.Add(child);
    }

    // Runs only after every file's setups are in m_Setups, and before properties are instantiated.
    for (const auto& store : stores)
        store->ApplySetups(*this);

    if (factory)
        for (const auto& store : stores)
            if (const std::shared_ptr<PropertyNode> properties = store->GetNode("properties"))
                properties->InstantiateChildren(*factory);

    for (const auto& store : stores)
    {
        AddChildrenTo(m_Blueprints, store->GetNode("blueprints"));
        AddChildrenTo(m_Dialogs, store->GetNode("dialogs"));
        AddChildrenTo(m_Scenes, store->GetNode("scenes"));
        AddChildrenTo(m_Properties, store->GetNode("properties"));
    }
}

SmartPtr<GameNode> DataManager::Create(const std::string& name, const PropertyPtr& description)
{
    const std::shared_ptr<ObjectFactory> factory = m_ObjectFactory.lock();
    if (!factory || !description)
        return nullptr;
    // An empty set marks a top-level call, which resets the count. Every nested call counts, so
    // the 20001st nested instance logs once, and it and all later ones return null.
    if (m_Creating.empty())
        m_InstancesMade = 0;
    else if (++m_InstancesMade > kMaxInstancesPerCreation)
    {
        if (m_InstancesMade == kMaxInstancesPerCreation + 1)
            LogPrintf("The data entry '%s' is left out: one object is made of at most %d instances of other "
                      "entries.\n", name.c_str(), kMaxInstancesPerCreation);
        return nullptr;
    }
    // With 64 entries already in progress the next is refused, so a chain holds at most 64
    // entries.
    if (m_Creating.size() >= kMaxInstanceNesting)
    {
        LogPrintf("The data entry '%s' is nested too deeply in instances of other entries.\n", name.c_str());
        return nullptr;
    }
    // Only entries still being built are in the set. An entry that holds itself, directly or
    // through others, is refused, while siblings reusing the same entry are not.
    if (!m_Creating.insert(description.get()).second)
    {
        LogPrintf("The data entry '%s' contains an instance of itself.\n", name.c_str());
        return nullptr;
    }
    struct Done
    {
        std::set<const AbstractProperty*>& creating;
        const AbstractProperty* entry;
        // Removes the entry on every way out of this call, exceptions included.
        ~Done() { creating.erase(entry); }
    } done{m_Creating, description.get()};
    return factory->CreateNode(description);
}

SmartPtr<GameNode> DataManager::CreateObject(const char* name)
{
    if (!name)
        return nullptr;
    // A blueprint wins over a setup of the same name.
    PropertyPtr description = m_Blueprints.GetNode(name);
    if (!description)
        description = m_Setups.GetNode(name);
    return Create(name, description);
}

SmartPtr<GameNode> DataManager::CreateDialog(const std::string& name)
{
    return Create(name, m_Dialogs.GetNode(name));
}

SmartPtr<GameNode> DataManager::CreateScene(const std::string& name)
{
    return Create(name, m_Scenes.GetNode(name));
}

PropertyNode* DataManager::GetBlueprint(const std::string& name) const
{
    // The pointer stays valid only while m_Blueprints holds the node; Load clears it.
    return m_Blueprints.GetNode(name).get();
}

PropertyNode* DataManager::FindSetup(const std::string& name) const
{
    return m_Setups.GetNode(name).get();
}

std::shared_ptr<PropertyNode> DataManager::GetPropertyNode(const std::string& name) const
{
    return m_Properties.GetNode(name);
}

// --- Blueprint --------------------------------------------------------------

Blueprint::_Factory::_Factory(DataManagerSource dataManager) : m_DataManager(std::move(dataManager))
{
}

SmartPtr<GameNode> Blueprint::_Factory::CreateFromLua(const LuaVar&)
{
    return nullptr;
}

SmartPtr<GameNode> Blueprint::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    // An empty source, or one yielding no manager, gives no object.
    const std::shared_ptr<DataManager> dataManager = m_DataManager ? m_DataManager() : nullptr;
    if (!dataManager || !property)
        return nullptr;
    // Only the property's id is used, as the blueprint or setup name; this is how nested instances
    // reenter Create.
    return dataManager->CreateObject(property->GetId().c_str());
}

} // namespace Ov2
