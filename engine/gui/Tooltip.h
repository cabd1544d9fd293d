#pragma once
// Tooltips: a per-frame service that finds the front-most sprite with a
// tooltip under the pointer and, after a delay, shows its text next to the
// pointer in a renderer sprite (usually a ToolTipLabel).

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/InputListener.h"
#include "engine/core/base/Task.h"
#include "engine/gui/Label.h"
#include "engine/script/ObjectFactory.h"

namespace Ov2 {

// A label in a padded box with a border, sized to its text.
class ToolTipLabel : public Label
{
public:
    // Makes tooltip labels for the object factory ("ToolTipLabel").
    class _Factory : public SetupNodeFactory<ToolTipLabel> {};

    ToolTipLabel();

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void Draw(iDrawContext& context) override;
    // Shows the text; a wrapped text is hugged by the box.
    void SetTooltip(const std::string& text) override;

    const Color& GetBackgroundColor() const { return m_BackgroundColor; }
    const Color& GetBorderColor() const { return m_BorderColor; }
    float GetPadding() const { return m_Padding; }

private:
    void ApplyMaxWidth();

    Color m_BackgroundColor;
    Color m_BorderColor;
    float m_Padding = 3.0f;
    float m_TipMaxWidth = 0.0f;
};

class Tooltip : public iTask, public BaseObject, public iInputListener
{
public:
    // Makes tooltips watching one subtree ("Tooltip").
    class _Factory : public SharedFactory
    {
    public:
        explicit _Factory(GameNode* root) : m_Root(root) {}
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;

    private:
        WeakPtr<GameNode> m_Root;
    };

    explicit Tooltip(GameNode* root);
    ~Tooltip() override;

    void Start() override;
    void Update(int elapsedMs) override;
    virtual void SetupFromProperties(const std::shared_ptr<PropertyNode>& node);
    void SetupFromLua(const LuaVar& table);
    bool OnMouseMove(const MouseMessageData* mouse) override;

    void SetRenderer(Sprite* renderer);
    Sprite* GetRenderer() const { return m_Renderer.Get(); }
    GameNode* GetShownOwner() const { return m_ShownOwner.Lock().Get(); }
    void SetDelays(int show, int remove);

private:
    void AttachRenderer();
    void HideRenderer();
    Sprite* FindCandidate();
    void Place();

    SmartPtr<Sprite> m_Renderer;
    WeakPtr<GameNode> m_Root;
    WeakPtr<GameNode> m_ShownOwner;
    WeakPtr<GameNode> m_Candidate;
    float m_MouseX = 0.0f;
    float m_MouseY = 0.0f;
    int m_ShowCountdown = 0;
    int m_ShowDelay = 1000;
    int m_RemoveCountdown = 0;
    int m_RemoveDelay = 10000;
};

} // namespace Ov2
