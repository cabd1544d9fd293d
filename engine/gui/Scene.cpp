/*
 * Runs a dialog through four states: new, initialized, shown and active. Each public step first
 * runs the earlier steps it needs, so Activate on a new scene initializes and shows it first, and
 * Hide deactivates it first. Scripts get the hooks "onInitialize", "onActivate" and "onDeactivate"
 * from the Lua self table, and get "createDialog" and "openDialog" bound into it. The scene's
 * modifier group hangs under the manager's group and is paused except from Activate until Hide.
 * Dialogs made by createDialog stay in m_Dialogs until RemoveDialog.
 */
#include "engine/gui/Scene.h"

#include "engine/gui/GuiServices.h"
#include "engine/gui/LastArgumentFunction.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Modifier.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaTableIterator.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

namespace Ov2 {

Scene::Scene(const std::shared_ptr<SceneManager>& manager)
    : Dialog(manager)
{
    if (manager) {
        m_ModifierGroup = ModifierGroup::Create("Scene " + ToString());
        // Paused from the start: Activate unpauses it and Hide pauses it again.
        m_ModifierGroup->SetPaused(true);
        if (const std::shared_ptr<ModifierGroup>& parent = manager->GetModifierGroup())
            parent->AddChild(m_ModifierGroup);
    }
    // A new scene is non-modal, hidden, suspended and takes no input; Activate turns visibility,
    // suspension and input around.
    SetModal(false);
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
    SetAutoCenter(false);
    SetVisible(false);
    SetSuspended(true);
    // Needs the Lua self table; without one no function is bound.
    BindSceneFunctions();
}

Scene::~Scene()
{
    // Cancels the group's running modifiers before the group is dropped.
    if (m_ModifierGroup)
        Modifier::Cancel(m_ModifierGroup);
    m_ModifierGroup.reset();
    m_Dialogs.Clear();
}

void Scene::BindSceneFunctions()
{
    LuaVar& self = GetLuaSelf();
    if (!self.IsTable())
        return;
    // The closures hold only a weak reference, so a Lua call after the scene is gone does nothing;
    // the static_cast holds because the captured node is this scene.
    const WeakPtr<GameNode> weakSelf(this);
    SetLastArgumentFunction(self["createDialog"], [weakSelf](const LuaVar& name) {
        if (SmartPtr<GameNode> node = weakSelf.Lock())
            static_cast<Scene*>(node.Get())->createDialog(name.ToString());
    });
    SetLastArgumentFunction(self["openDialog"], [weakSelf](const LuaVar& value) {
        if (SmartPtr<GameNode> node = weakSelf.Lock())
            static_cast<Scene*>(node.Get())->openDialog(value);
    });
}

void Scene::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Dialog::SetupFromProperties(node);
}

void Scene::SetupFromLua(const LuaVar& table)
{
    Dialog::SetupFromLua(table);
    LuaVar& self = GetLuaSelf();
    // Only stores the list: Initialize builds the components later.
    if (self.IsTable() && table.IsTable())
        self["__sceneComponents"].Set(table.Get("sceneComponents"));
}

void Scene::CallScript(const char* name)
{
    const LuaVar& self = GetLuaSelf();
    // A hook that is missing or false is skipped without error.
    if (self.IsTable() && self.Get(name).IsTrue())
        self.Field(name).CallMethod();
}

void Scene::SwitchInputOff()
{
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
}

void Scene::Initialize()
{
    // Runs once; any later call does nothing.
    if (m_State != kStateNew)
        return;
    GameNode* components = GetComponentsNode();
    if (components && !components->GetParent())
        GameNode::AddChild(components, this);

    const LuaVar& self = GetLuaSelf();
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (self.IsTable() && factory) {
        const LuaVar list = self.Get("__sceneComponents");
        if (list.IsTable()) {
            // Each entry is built by the factory; an entry it makes no node from is skipped.
            for (LuaTableIterator entry(list), end; entry != end; ++entry) {
                if (SmartPtr<GameNode> node = factory->CreateNodeFromLua(entry.Value()))
                    AddComponent(node.Get(), true);
            }
        }
    }
    if (const std::shared_ptr<PropertyNode>& setup = GetSetupNode()) {
        if (const std::shared_ptr<PropertyVector> list = setup->GetVector("scenecomponents"))
            AddComponentNodes(*list);
    }
    // The script hook runs before the native OnInitialize.
    CallScript("onInitialize");
    OnInitialize();
    m_State = kStateInitialized;
}

bool Scene::Show()
{
    Initialize();
    // A scene that is already shown or active makes Show return false and change nothing.
    if (m_State != kStateInitialized)
        return false;
    // Input stays off until Activate. The state becomes shown whatever Dialog::Show returns.
    SwitchInputOff();
    const bool result = Dialog::Show();
    m_State = kStateShown;
    return result;
}

void Scene::Activate()
{
    // From new or initialized, Show runs first. A scene that is already active is then not shown,
    // so a repeated Activate does nothing.
    if (m_State < kStateShown)
        Show();
    if (m_State != kStateShown)
        return;
    SetVisible(true);
    SetSuspended(false);
    if (m_ModifierGroup)
        m_ModifierGroup->SetPaused(false);
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    CallScript("onActivate");
    OnActivated();
    m_State = kStateActive;
}

void Scene::Deactivate()
{
    // Only an active scene goes back to shown; it stays visible and unsuspended.
    if (m_State != kStateActive)
        return;
    SwitchInputOff();
    CallScript("onDeactivate");
    OnDeactivated();
    m_State = kStateShown;
}

void Scene::Hide()
{
    Deactivate();
    // Only a shown scene is hidden, so a new or initialized one is left as it is. The scene ends
    // initialized, and a later Show does not initialize it again.
    if (m_State != kStateShown)
        return;
    if (const std::shared_ptr<Renderer> renderer = GuiServices::Get().renderer.lock())
        renderer->EvictResources();
    SetVisible(false);
    SetSuspended(true);
    if (m_ModifierGroup)
        m_ModifierGroup->SetPaused(true);
    SwitchInputOff();
    Dialog::Hide();
    m_State = kStateInitialized;
}

Dialog* Scene::createDialog(const std::string& name)
{
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    const std::shared_ptr<DataManager> data = manager ? manager->GetDataManager() : nullptr;
    if (!data)
        return nullptr;
    const SmartPtr<GameNode> node = data->CreateDialog(name);
    auto* dialog = dynamic_cast<Dialog*>(node.Get());
    if (!dialog) {
        // A missing entry is silent; only a node that is not a Dialog is logged.
        if (node)
            LogPrintf("Scene \"%s\": the data entry \"%s\" is no dialog\n", GetName().c_str(), name.c_str());
        return nullptr;
    }
    dialog->SetName(name);
    // Kept but neither attached nor shown; OpenDialog does that.
    m_Dialogs.PushBack(SmartPtr<Dialog>(dialog));
    return dialog;
}

Dialog* Scene::FindDialog(const std::string& name) const
{
    for (int32_t i = 0; i < m_Dialogs.Size(); ++i) {
        // The first dialog with the name wins, so later duplicates are never found.
        if (m_Dialogs[i] && m_Dialogs[i]->GetName() == name)
            return m_Dialogs[i].Get();
    }
    return nullptr;
}

void Scene::OpenDialog(Dialog* dialog)
{
    if (!dialog)
        return;
    GameNode::AddChild(dialog, this);
    dialog->Show();
}

void Scene::openDialog(const LuaVar& value)
{
    // A string is looked up among this scene's dialogs; anything else is converted as a native
    // object. A null result makes OpenDialog do nothing.
    Dialog* dialog = value.IsString() ? FindDialog(value.ToString()) : value.ToObject<Dialog>();
    OpenDialog(dialog);
}

void Scene::RemoveDialog(Dialog* dialog)
{
    if (!dialog)
        return;
    // Holds a reference, so the dialog outlives Hide and the erase below even when m_Dialogs held
    // the last one.
    const SmartPtr<Dialog> keep(dialog);
    dialog->Hide();
    dialog->SetObsolete(true);
    for (int32_t i = 0; i < m_Dialogs.Size(); ++i) {
        if (m_Dialogs[i].Get() == dialog) {
            // Only the first entry for the dialog is erased.
            m_Dialogs.Erase(m_Dialogs.begin() + i);
            break;
        }
    }
}

} // namespace Ov2
