#pragma once
// Reads the application's data files and keeps their blueprints, dialogs,
// scenes, setups and general properties by name.

#include "engine/core/base/OvVector.h"
#include "engine/core/base/RefCount.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Ov2 {

class GameNode;

class DataManager
{
public:
    explicit DataManager(const std::shared_ptr<ObjectFactory>& objectFactory);
    virtual ~DataManager();

    // Rebuilds blueprints, dialogs, scenes and properties from the data
    // files; setups of earlier loads stay unless replaced. The file trees
    // live only while a load runs; the groups share their entries.
    virtual void Reload();
    void Load();

    // The data files, read in this order.
    OvVector<std::string>& GetFiles() { return m_Files; }

    // A new node made from the blueprint of that name (or, without one, the
    // setup of that name); null when there is neither.
    SmartPtr<GameNode> CreateObject(const char* name);
    SmartPtr<GameNode> CreateDialog(const std::string& name);
    SmartPtr<GameNode> CreateScene(const std::string& name);

    PropertyNode* GetBlueprint(const std::string& name) const;
    PropertyNode* FindSetup(const std::string& name) const;
    // A node of the data files' general "properties" section; null when
    // absent.
    std::shared_ptr<PropertyNode> GetPropertyNode(const std::string& name) const;

private:
    SmartPtr<GameNode> Create(const std::string& name, const PropertyPtr& description);

    OvVector<std::string> m_Files;
    PropertyNode m_Blueprints;
    PropertyNode m_Dialogs;
    PropertyNode m_Scenes;
    PropertyNode m_Setups;
    PropertyNode m_Properties;
    std::weak_ptr<ObjectFactory> m_ObjectFactory;
    // Descriptions whose objects are being made: a blueprint that contains
    // an instance of itself would never end, and a long chain of them would
    // exhaust the stack.
    std::set<const AbstractProperty*> m_Creating;
    // Instances of other entries made since the outermost creation began.
    int m_InstancesMade = 0;
};

// The class name "Blueprint": an element of that type stands for a new
// instance of the blueprint named by its id.
class Blueprint
{
public:
    class _Factory : public Factory
    {
    public:
        // The data manager is looked up at each creation; it may come later
        // than the factory.
        using DataManagerSource = std::function<std::shared_ptr<DataManager>()>;
        explicit _Factory(DataManagerSource dataManager);

        SmartPtr<GameNode> CreateFromLua(const LuaVar& table) override;
        SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override;

    private:
        DataManagerSource m_DataManager;
    };
};

} // namespace Ov2
