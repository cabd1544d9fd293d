#pragma once
// Owns every scene and switches between them, optionally through a
// transition scene; the first task of every frame.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/MessageSender.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>
#include <string>

namespace Ov2 {

class DataManager;
class GameNode;
class LuaState;
class LuaVar;
class ModifierGroup;
class ObjectFactory;
class Scene;
class SceneTransition;

class SceneManager : public BaseObject, public iTask, public iMessageListener
{
public:
    // Makes "ScenesNode" under the scene tree's root and "Scene Manager"
    // under the animation tree's root. The Lua globals are bound by
    // BindLua, once the manager is held by a shared pointer.
    SceneManager(const std::shared_ptr<DataManager>& dataManager, const std::shared_ptr<ObjectFactory>& factory,
                 GameNode* sceneTreeRoot, const std::shared_ptr<ModifierGroup>& animationRoot,
                 const std::shared_ptr<LuaState>& luaState);
    ~SceneManager() override;

    // Sets the globals "scenes", "getScene", "createScene", "setTransition"
    // and "gotoScene".
    static void BindLua(const std::shared_ptr<SceneManager>& manager);

    // iTask
    void Update(int elapsedMs) override;
    // iMessageListener: a scene may take the window's close request over.
    void OnMessage(const Message& message) override;

    // A scene from the data's "scenes" group, registered under name (the
    // data name when name is empty); null when the data make no scene.
    Scene* CreateScene(const std::string& dataName, const std::string& name = std::string());
    // Names the scene, keeps it and hangs it under the scenes node.
    void RegisterScene(Scene* scene, const std::string& name);
    Scene* getScene(const std::string& name) const;
    // The next switch goes to the named scene; an unknown name cancels it.
    void gotoScene(const std::string& name);
    // The next switch runs through a new transition from the data.
    void setTransition(const std::string& name);
    // Marks the scene removed and forgets it.
    void RemoveScene(Scene* scene);

    // The current scene; during a transition its incoming scene.
    Scene* GetCurrentScene() const;
    // The current scene as it is, a transition included.
    Scene* GetCurrentSceneOrTransition() const { return m_CurrentScene.Get(); }
    Scene* GetNextScene() const { return m_NextScene.Get(); }
    SceneTransition* GetTransition() const { return m_Transition.Get(); }
    Scene* GetOutgoingScene() const { return m_OutgoingScene.Get(); }
    GameNode* GetScenesNode() const { return m_ScenesNode.Get(); }
    const std::shared_ptr<ModifierGroup>& GetModifierGroup() const { return m_ModifierGroup; }
    std::shared_ptr<DataManager> GetDataManager() const { return m_DataManager.lock(); }
    const OvVector<SmartPtr<Scene>>& GetScenes() const { return m_Scenes; }

private:
    void Switch();
    void PublishScenes();
    void AttachGroup(Scene* scene);

    std::weak_ptr<LuaState> m_LuaState;
    std::weak_ptr<DataManager> m_DataManager;
    std::weak_ptr<ObjectFactory> m_ObjectFactory;
    OvVector<SmartPtr<Scene>> m_Scenes;
    SmartPtr<Scene> m_OutgoingScene;
    SmartPtr<Scene> m_CurrentScene;
    SmartPtr<Scene> m_NextScene;
    SmartPtr<GameNode> m_ScenesNode;
    std::shared_ptr<ModifierGroup> m_ModifierGroup;
    SmartPtr<SceneTransition> m_Transition;
};

} // namespace Ov2
