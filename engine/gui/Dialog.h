#pragma once

#include "engine/core/base/InputListener.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

#include <memory>
#include <string>

namespace Ov2 {

class AbstractPainter;
class PropertyNode;
class PropertyVector;
class SceneManager;

// The engine's window: a sprite holding components (below one components
// node), with an optional painted background, a cover colour over
// everything behind it, dragging, and one command handler for the
// callbacks of all its components ("handleCommand" in Lua, OnCommand in
// native code). Base of scenes and of the game's dialogs.
class Dialog : public Sprite, public iInputListener {
public:
    enum DragState { DragIdle = 0, DragPressed = 1, Dragging = 2 };

    // Makes dialogs for the object factory ("Dialog"), all with one scene
    // manager reference.
    class _Factory : public Factory {
    public:
        explicit _Factory(const std::weak_ptr<SceneManager>& sceneManager) : m_SceneManager(sceneManager) {}
        SmartPtr<GameNode> CreateFromLua(const LuaVar& table) override;
        SmartPtr<GameNode> CreateFromProperties(const PropertyPtr& property) override;

    private:
        std::weak_ptr<SceneManager> m_SceneManager;
    };

    explicit Dialog(const std::weak_ptr<SceneManager>& sceneManager = std::weak_ptr<SceneManager>());
    ~Dialog() override;

    // Sprite
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Reset() override;
    void SaveToLua(LuaVar& table) override;
    void Draw(iDrawContext& context) override;
    void SetWidth(float width) override;
    void SetHeight(float height) override;
    bool IsInputListener() const override { return true; }

    // Shows the background named by "__background" or the setup's
    // "background", centres, lets the components have input, calls the
    // script's "onShow"; the result of OnShown.
    virtual bool Show();
    virtual void Hide();
    // Makes the background image of the dialog's size when it has a
    // painter, and paints it while the painter is dirty.
    virtual void BuildBackground();
    // The node becomes the last component; with bind, every callback slot in
    // its subtree without a native function reports to this dialog.
    virtual void AddComponent(GameNode* node, bool bind);
    // The first descendant of that name gets the target and the native
    // function when it is a callback slot; returns it (null when none).
    virtual GameNode* SetComponentHandler(const std::string& name, BaseObject* target,
                                          iGuiMethod::NativeFunction function);
    virtual GameNode* SetComponentCallback(const std::string& name, iGuiMethod::NativeFunction function);
    virtual bool OnShown() { return true; }
    virtual void OnHidden() {}

    // iInputListener: dragging, and presses inside are kept from what lies
    // behind.
    bool OnMouseMove(const MouseMessageData* mouse) override;
    bool OnLeftDown(const MouseMessageData* mouse) override;
    bool OnLeftUp(const MouseMessageData* mouse) override;
    void OnInputDeactivated() override;

    // One component per element of the list, made by the object factory.
    void AddComponentNodes(const PropertyVector& list);
    void SetPainter(const std::shared_ptr<AbstractPainter>& painter);
    void SetAutoEnlarge(bool autoEnlarge);
    void CenterOnScreen();
    // Removes the dialog from the current scene of its scene manager;
    // nothing without either.
    void Close();
    // Black cover of that alpha; the dialog no longer moves.
    void DarkenBackground(float alpha);

    // The native function that AddComponent binds: "handleCommand" in the
    // dialog's script, then OnCommand, with the sender's command (its name
    // when it has none).
    static int CommandRouter(BaseObject* target, BaseObject* sender);
    // Closes the dialog given as target.
    static int CloseCallback(BaseObject* target, BaseObject* sender);

    bool IsShown() const { return m_Shown; }
    const std::weak_ptr<SceneManager>& GetSceneManager() const { return m_SceneManager; }
    GameNode* GetComponentsNode() const { return m_Components.Get(); }
    const std::shared_ptr<AbstractPainter>& GetPainter() const { return m_Painter; }
    const std::shared_ptr<PropertyNode>& GetSetupNode() const { return m_SetupNode; }
    const Color& GetCoverColor() const { return m_CoverColor; }
    void SetCoverColor(const Color& color) { m_CoverColor = color; }
    int GetDragState() const { return m_DragState; }
    bool IsMovable() const { return m_Movable; }
    void SetMovable(bool movable) { m_Movable = movable; }
    bool GetAutoCenter() const { return m_AutoCenter; }
    void SetAutoCenter(bool autoCenter) { m_AutoCenter = autoCenter; }
    bool GetAutoEnlarge() const { return m_AutoEnlarge; }
    bool GetSoftware() const { return m_Software; }
    void SetSoftware(bool software) { m_Software = software; }
    float GetRequestedWidth() const { return m_RequestedWidth; }
    float GetRequestedHeight() const { return m_RequestedHeight; }

private:
    void BindDialogClass();
    void AttachComponentsNode();
    void CallScript(const char* name);

    std::weak_ptr<SceneManager> m_SceneManager;
    float m_LastX = 0.0f, m_LastY = 0.0f;
    float m_PressX = 0.0f, m_PressY = 0.0f;
    int m_DragState = DragIdle;
    Color m_CoverColor{0.0f, 0.0f, 0.0f, 0.0f};
    float m_RequestedWidth = -1.0f;
    float m_RequestedHeight = -1.0f;
    bool m_AutoEnlarge = true;
    bool m_AutoCenter = false;
    bool m_Movable = false;
    bool m_Software = true;
    std::shared_ptr<AbstractPainter> m_Painter;
    std::shared_ptr<PropertyNode> m_SetupNode;
    SmartPtr<GameNode> m_Components;
    bool m_Shown = false;
    // The size of a background the renderer could not make: tried again
    // only when the dialog's size changes.
    int m_FailedBackgroundWidth = -1;
    int m_FailedBackgroundHeight = -1;
};

} // namespace Ov2
