#pragma once
// Base of the game's scenes: the window's close request becomes the game's
// quit question, which goes whenever the scene is shown or hidden, and the
// scene receives the game's events.

#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "game/EventManager.h"

#include <functional>
#include <memory>
#include <string>

class SceneTarnwood : public Ov2::Scene, public iEventListener
{
public:
    // The factory of a game scene class. The scenes are registered before the
    // scene manager exists, so it is asked for when a scene is made.
    template <class T>
    class Factory : public Ov2::Factory
    {
    public:
        using ManagerSource = std::function<std::shared_ptr<Ov2::SceneManager>()>;
        explicit Factory(ManagerSource manager) : m_Manager(std::move(manager)) {}

        Ov2::SmartPtr<Ov2::GameNode> CreateFromLua(const Ov2::LuaVar& table) override
        {
            Ov2::SmartPtr<T> node(new T(m_Manager ? m_Manager() : nullptr));
            node->SetupFromLua(table);
            return node;
        }

        Ov2::SmartPtr<Ov2::GameNode> CreateFromProperties(const Ov2::PropertyPtr& property) override
        {
            Ov2::SmartPtr<T> node(new T(m_Manager ? m_Manager() : nullptr));
            node->SetupFromProperties(std::dynamic_pointer_cast<Ov2::PropertyNode>(property));
            return node;
        }

    private:
        ManagerSource m_Manager;
    };

    explicit SceneTarnwood(const std::shared_ptr<Ov2::SceneManager>& manager = nullptr);

    // Asks the game to quit and keeps the engine from closing on its own.
    bool AcceptsQuit() override;
    bool OnShown() override;
    void OnHidden() override;

    // Steps the level while the Game runs it.
    bool Update(int ms) override;

    // Whether this scene is the scene manager's current scene.
    virtual bool IsCurrentScene();
    // Empty here.
    void OnEvent(Event& event) override;

    // Removes an open quit question and clears the quit deadline.
    void OnShownOrHidden();

    // Creates the dialog of that data name in the scene, appends it as the
    // last child and shows it; null, with a log line, when the data have no
    // such dialog.
    static Ov2::Dialog* OpenDialog(Ov2::Scene& scene, const std::string& name);
    // Removes the scene's open dialog of that name, when there is one.
    static void RemoveDialog(Ov2::Scene& scene, const std::string& name);
};
