#pragma once
// A whole screen: a dialog with four states, the dialogs it created and the
// modifier group in which its animations run.

#include "engine/core/base/OvVector.h"
#include "engine/gui/Dialog.h"

#include <memory>
#include <string>

namespace Ov2 {

class ModifierGroup;
class SceneManager;

// The node factory of a scene class, made with the scene manager and set up
// from the table or the property node.
template <class T>
class SceneFactory : public Factory
{
public:
    explicit SceneFactory(const std::weak_ptr<SceneManager>& manager) : m_Manager(manager) {}

    SmartPtr<GameNode> CreateFromLua(const LuaVar& table) override
    {
        SmartPtr<T> node(new T(m_Manager.lock()));
        node->SetupFromLua(table);
        return node;
    }

    SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override
    {
        SmartPtr<T> node(new T(m_Manager.lock()));
        node->SetupFromProperties(std::dynamic_pointer_cast<PropertyNode>(property));
        return node;
    }

private:
    std::weak_ptr<SceneManager> m_Manager;
};

class Scene : public Dialog
{
public:
    enum State : int { kStateNew = 0, kStateInitialized = 1, kStateShown = 2, kStateActive = 3 };

    // Without a manager the scene has no modifier group.
    explicit Scene(const std::shared_ptr<SceneManager>& manager = nullptr);
    ~Scene() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    bool Show() override;
    void Hide() override;

    // True when the scene takes the window's close request over.
    virtual bool AcceptsQuit() { return false; }
    virtual void OnInitialize() {}
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}

    void Initialize();
    void Activate();
    void Deactivate();

    // Makes a dialog from the data's "dialogs" group, names it and keeps it
    // (not attached, not shown); null when the data make no dialog.
    Dialog* createDialog(const std::string& name);
    Dialog* FindDialog(const std::string& name) const;
    // The dialog becomes the scene's last child and is shown.
    void OpenDialog(Dialog* dialog);
    // A dialog name (of this scene's dialogs) or a native object.
    void openDialog(const LuaVar& value);
    // Hides the dialog, marks it removed and forgets it.
    void RemoveDialog(Dialog* dialog);

    int GetState() const { return m_State; }
    const OvVector<SmartPtr<Dialog>>& GetDialogs() const { return m_Dialogs; }
    const std::shared_ptr<ModifierGroup>& GetModifierGroup() const { return m_ModifierGroup; }

private:
    // "createDialog" and "openDialog" in the self table.
    void BindSceneFunctions();
    void SwitchInputOff();
    void CallScript(const char* name);

    int m_State = kStateNew;
    OvVector<SmartPtr<Dialog>> m_Dialogs;
    std::shared_ptr<ModifierGroup> m_ModifierGroup;
};

} // namespace Ov2
