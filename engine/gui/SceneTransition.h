#pragma once
// Scenes shown between an outgoing and an incoming scene.

#include "engine/gui/Scene.h"

namespace Ov2 {

class Label;

class SceneTransition : public Scene
{
public:
    explicit SceneTransition(const std::shared_ptr<SceneManager>& manager = nullptr);
    ~SceneTransition() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    // The scene being left stops taking input as soon as the transition shows.
    bool OnShown() override;

    virtual void SetScenes(Scene* outgoing, Scene* incoming);
    // Hides the outgoing scene and shows the incoming one (it stays invisible).
    virtual bool SwapScenes();
    // Asks the manager to switch to the incoming scene.
    virtual void Finish();

    Scene* GetOutgoingScene() const { return m_OutgoingScene.Lock().Get(); }
    Scene* GetIncomingScene() const { return m_IncomingScene.Lock().Get(); }
    bool GetWait() const { return m_Wait; }

protected:
    WeakPtr<Scene> m_OutgoingScene;
    WeakPtr<Scene> m_IncomingScene;
    // Hold the transition until background loading has finished.
    bool m_Wait = true;
};

// Fades to black, hides the outgoing scene, waits for background loading
// (showing an animated "LOADING_LABEL" when loading takes long), shows the
// incoming scene and fades back.
class SceneTransitionFadeBlack : public SceneTransition
{
public:
    enum Phase : int { kPhaseFadeOut = 0, kPhaseBlack = 1, kPhaseFadeIn = 2 };

    explicit SceneTransitionFadeBlack(const std::shared_ptr<SceneManager>& manager = nullptr);
    ~SceneTransitionFadeBlack() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    bool Update(int ms) override;
    void OnActivated() override;

    int GetPhase() const { return m_Phase; }
    Label* GetLoadingLabel() const { return m_LoadingLabel; }

private:
    void OnFadedToBlack();
    void StartFadeBack();

    // A descendant; the tree keeps it alive while the transition lives.
    Label* m_LoadingLabel = nullptr;
    int m_ShowDelay = 1000;
    int m_ShowTime = 1500;
    int m_Time = 1000;
    int m_Phase = kPhaseFadeOut;
};

} // namespace Ov2
