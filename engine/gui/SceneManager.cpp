/*
 * Keeps every scene in m_Scenes, hangs each under the "ScenesNode" node and its modifier group
 * under the manager's group. gotoScene only records the next scene; the per-frame Update does the
 * switch once the current scene is active, or at once when there is none. With a transition set, a
 * switch first makes the transition current and hands it the outgoing and incoming scenes. When
 * the transition later asks to go to its incoming scene, a second switch makes that scene current
 * and discards the transition. After each switch the Lua globals "scene" and "transition" are set
 * again, and the current scene may take the window's close request over.
 */
#include "engine/gui/SceneManager.h"

#include "engine/gui/LastArgumentFunction.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneTransition.h"
#include "engine/platform/Log.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Modifier.h"
#include "engine/script/DataManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/ObjectFactory.h"

namespace Ov2 {

SceneManager::SceneManager(const std::shared_ptr<DataManager>& dataManager,
                           const std::shared_ptr<ObjectFactory>& factory, GameNode* sceneTreeRoot,
                           const std::shared_ptr<ModifierGroup>& animationRoot,
                           const std::shared_ptr<LuaState>& luaState)
    : m_LuaState(luaState)
    , m_DataManager(dataManager)
    , m_ObjectFactory(factory)
    , m_ScenesNode(new GameNode("ScenesNode"))
    , m_ModifierGroup(ModifierGroup::Create("Scene Manager"))
{
    // Both roots are optional; without them the node or the group stays unattached.
    if (sceneTreeRoot)
        GameNode::AddChild(m_ScenesNode.Get(), sceneTreeRoot);
    if (animationRoot)
        animationRoot->AddChild(m_ModifierGroup);
}

SceneManager::~SceneManager()
{
    if (m_ScenesNode)
        m_ScenesNode->SetObsolete(true);
    Modifier::Cancel(m_ModifierGroup);
    m_Transition.Reset();
    m_ScenesNode.Reset();
    m_OutgoingScene.Reset();
    m_CurrentScene.Reset();
    m_NextScene.Reset();
    m_Scenes.Clear();
    // Stops listening to the main message sender, if there still is one.
    if (const std::shared_ptr<MessageSender> sender = GetMainMessageSender())
        sender->RemoveListener(this);
}

void SceneManager::BindLua(const std::shared_ptr<SceneManager>& manager)
{
    const std::shared_ptr<LuaState> state = manager ? manager->m_LuaState.lock() : nullptr;
    // Without a live Lua state no global is set.
    if (!state)
        return;
    if (manager->m_ScenesNode)
        state->Global("scenes").Set(manager->m_ScenesNode->GetLuaSelf());
    // The closures hold the manager weakly, so they do not keep it alive and do nothing after it
    // is gone.
    const std::weak_ptr<SceneManager> weak = manager;
    SetLastArgumentFunction(state->Global("getScene"), [weak](const LuaVar& name) {
        if (const std::shared_ptr<SceneManager> held = weak.lock())
            held->getScene(name.ToString());
    });
    SetLastArgumentFunction(state->Global("createScene"), [weak](const LuaVar& table) {
        const std::shared_ptr<SceneManager> held = weak.lock();
        const std::shared_ptr<ObjectFactory> factory = held ? held->m_ObjectFactory.lock() : nullptr;
        if (!factory || !table.IsTable())
            return;
        const SmartPtr<GameNode> node = factory->CreateNodeFromLua(table);
        // The scene is registered under the name it was given by its table; a node that is not a
        // scene is logged and dropped.
        if (auto* scene = dynamic_cast<Scene*>(node.Get()))
            held->RegisterScene(scene, scene->GetName());
        else if (node)
            LogPrintf("createScene: the node \"%s\" is no scene\n", node->GetName().c_str());
    });
    SetLastArgumentFunction(state->Global("setTransition"), [weak](const LuaVar& name) {
        if (const std::shared_ptr<SceneManager> held = weak.lock())
            held->setTransition(name.ToString());
    });
    SetLastArgumentFunction(state->Global("gotoScene"), [weak](const LuaVar& name) {
        if (const std::shared_ptr<SceneManager> held = weak.lock())
            held->gotoScene(name.ToString());
    });
}

void SceneManager::AttachGroup(Scene* scene)
{
    const std::shared_ptr<ModifierGroup>& group = scene->GetModifierGroup();
    // Does nothing when either group is missing or the scene's group is already under the
    // manager's. Otherwise the group is taken from any other parent and moved here.
    if (!group || !m_ModifierGroup || group->GetParent() == m_ModifierGroup)
        return;
    if (const ModifierPtr parent = group->GetParent())
        parent->RemoveChild(group.get());
    m_ModifierGroup->AddChild(group);
}

Scene* SceneManager::CreateScene(const std::string& dataName, const std::string& name)
{
    const std::shared_ptr<DataManager> data = m_DataManager.lock();
    if (!data)
        return nullptr;
    const SmartPtr<GameNode> node = data->CreateScene(dataName);
    auto* scene = dynamic_cast<Scene*>(node.Get());
    if (!scene) {
        // A missing data entry is silent; only a node that is not a Scene is logged.
        if (node)
            LogPrintf("Scene data \"%s\" make no scene\n", dataName.c_str());
        return nullptr;
    }
    // For example, CreateScene("menu") registers "menu", and CreateScene("menu", "pause")
    // registers "pause".
    RegisterScene(scene, name.empty() ? dataName : name);
    return scene;
}

void SceneManager::RegisterScene(Scene* scene, const std::string& name)
{
    if (!scene)
        return;
    scene->SetName(name);
    // No duplicate check: a name used twice leaves getScene finding only the first scene with that
    // name.
    m_Scenes.PushBack(SmartPtr<Scene>(scene));
    if (m_ScenesNode)
        GameNode::AddChild(scene, m_ScenesNode.Get());
    AttachGroup(scene);
}

Scene* SceneManager::getScene(const std::string& name) const
{
    for (int32_t i = 0; i < m_Scenes.Size(); ++i) {
        if (m_Scenes[i] && m_Scenes[i]->GetName() == name)
            return m_Scenes[i].Get();
    }
    return nullptr;
}

void SceneManager::gotoScene(const std::string& name)
{
    // Takes effect at the next Update; a name getScene does not find gives null and so drops a
    // pending switch.
    m_NextScene = getScene(name);
}

void SceneManager::setTransition(const std::string& name)
{
    const std::shared_ptr<DataManager> data = m_DataManager.lock();
    // Transitions are made through the scene data. A failure clears any earlier transition, so the
    // next switch goes straight to the scene.
    const SmartPtr<GameNode> node = data ? data->CreateScene(name) : SmartPtr<GameNode>();
    auto* transition = dynamic_cast<SceneTransition*>(node.Get());
    if (!transition) {
        LogPrintf("setTransition: \"%s\" names no transition in the scene data; none is used\n", name.c_str());
        m_Transition.Reset();
        return;
    }
    // The new transition replaces the old one. It is hung under the scenes node but not kept in
    // m_Scenes, so getScene never finds it.
    m_Transition = transition;
    if (m_ScenesNode)
        GameNode::AddChild(transition, m_ScenesNode.Get());
    AttachGroup(transition);
}

void SceneManager::RemoveScene(Scene* scene)
{
    if (!scene)
        return;
    // Holds a reference, so the scene outlives the erase below even when m_Scenes held the last
    // one.
    const SmartPtr<Scene> keep(scene);
    scene->SetObsolete(true);
    for (int32_t i = 0; i < m_Scenes.Size(); ++i) {
        if (m_Scenes[i].Get() == scene) {
            m_Scenes.Erase(m_Scenes.begin() + i);
            break;
        }
    }
    // Runs a Lua garbage collection after the scene is dropped.
    if (const std::shared_ptr<LuaState> state = m_LuaState.lock())
        state->CollectGarbage();
}

Scene* SceneManager::GetCurrentScene() const
{
    if (auto* transition = dynamic_cast<SceneTransition*>(m_CurrentScene.Get()))
        return transition->GetIncomingScene();
    return m_CurrentScene.Get();
}

void SceneManager::OnMessage(const Message& message)
{
    if (message.id != kMsgCloseRequested)
        return;
    // A forced close cannot be cancelled; otherwise the current scene decides, which during a
    // transition is its incoming scene.
    auto* request = message.PayloadAs<CancelMessage>();
    if (!request || request->forced)
        return;
    Scene* scene = GetCurrentScene();
    if (scene && scene->AcceptsQuit())
        request->cancelled = true;
}

void SceneManager::Update(int)
{
    // Walks backwards so an erase does not skip an entry. An obsolete scene is kept while it is
    // still active.
    for (int32_t i = m_Scenes.Size() - 1; i >= 0; --i) {
        Scene* scene = m_Scenes[i].Get();
        if (scene && scene->IsObsolete() && scene->GetState() != Scene::kStateActive)
            m_Scenes.Erase(m_Scenes.begin() + i);
    }
    if (m_CurrentScene) {
        // A pending switch waits until the current scene is active; a transition, too, must be
        // active first.
        if (m_CurrentScene->GetState() == Scene::kStateActive && m_NextScene)
            Switch();
        // While a transition is current, it is added to its parent again on every frame, like
        // OpenDialog, which makes a dialog the last child.
        if (m_Transition && m_CurrentScene.Get() == m_Transition.Get()) {
            if (GameNode* parent = m_Transition->GetParent())
                GameNode::AddChild(m_Transition.Get(), parent);
        }
    } else if (m_NextScene) {
        Switch();
    }
}

void SceneManager::Switch()
{
    // True when the transition itself is current: this switch ends it. For example, with A current
    // and a transition T set, gotoScene("B") first makes T current with A outgoing and B incoming;
    // T's later gotoScene("B") makes B current with T outgoing.
    const bool finishing = m_Transition && m_CurrentScene.Get() == m_Transition.Get();
    SmartPtr<Scene> newCurrent;
    if (!m_Transition || finishing) {
        newCurrent = m_NextScene;
        if (finishing) {
            // The ended transition is marked removed, its modifiers cancelled and its slot
            // cleared, so the next switch needs a new setTransition.
            m_Transition->SetObsolete(true);
            if (const std::shared_ptr<ModifierGroup>& group = m_Transition->GetModifierGroup())
                Modifier::Cancel(group);
            m_Transition.Reset();
        }
    } else {
        m_Transition->SetScenes(m_CurrentScene.Get(), m_NextScene.Get());
        newCurrent = SmartPtr<Scene>(m_Transition.Get());
    }
    m_OutgoingScene = m_CurrentScene;
    m_CurrentScene = newCurrent;
    // The pending request is used up.
    m_NextScene.Reset();
    PublishScenes();

    // Held here: a callback below may switch again or remove a scene.
    const SmartPtr<Scene> current = m_CurrentScene;
    const SmartPtr<Scene> outgoing = m_OutgoingScene;
    // A finishing transition has already shown its incoming scene. The new scene is shown before
    // the old one is deactivated and activated after it. Without a transition the old scene is
    // only deactivated, not hidden.
    if (!finishing && current)
        current->Show();
    if (outgoing)
        outgoing->Deactivate();
    if (current)
        current->Activate();
}

void SceneManager::PublishScenes()
{
    const std::shared_ptr<LuaState> state = m_LuaState.lock();
    if (!state)
        return;
    auto* transition = dynamic_cast<SceneTransition*>(m_CurrentScene.Get());
    // During a transition "scene" is its incoming scene; "transition" is nil unless a transition
    // is current.
    Scene* scene = transition ? transition->GetIncomingScene() : m_CurrentScene.Get();
    LuaVar nil(state);
    state->Global("scene").Set(scene ? scene->GetLuaSelf() : nil);
    state->Global("transition").Set(transition ? transition->GetLuaSelf() : nil);
}

} // namespace Ov2
