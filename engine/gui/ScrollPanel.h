#pragma once
// A window onto a larger content area ("Scroll Area"), scrolled by optional
// horizontal and vertical slider bars and by the mouse wheel.

#include "engine/core/base/InputListener.h"
#include "engine/scene/Sprite.h"

namespace Ov2 {

class Slider;

class ScrollPanel : public Sprite, public iInputListener
{
public:
    // Makes scroll panels for the object factory ("ScrollPanel").
    class _Factory : public SetupNodeFactory<ScrollPanel> {};

    ScrollPanel();
    ~ScrollPanel() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    void SetWidth(float width) override;
    void SetHeight(float height) override;
    bool IsInputListener() const override { return true; }
    bool OnWheel(const ScrollMessageData* scroll) override;

    // The node goes into the scroll area, which grows to hold a sprite.
    virtual void AddComponent(GameNode* node);

    // f from 0 (start) to 1 (end) of the content's overflow.
    void ScrollHorizontal(float f);
    void ScrollVertical(float f);
    float GetVisibleWidth() const;
    float GetVisibleHeight() const;

    Sprite* GetScrollArea() const { return m_ScrollArea.Get(); }
    Slider* GetHorizontalBar() const { return m_HorizontalBar.Get(); }
    Slider* GetVerticalBar() const { return m_VerticalBar.Get(); }
    void SetHorizontalBar(Slider* bar) { SetBar(m_HorizontalBar, bar, true); }
    void SetVerticalBar(Slider* bar) { SetBar(m_VerticalBar, bar, false); }

private:
    static int OnHorizontalBar(BaseObject* target, BaseObject* sender);
    static int OnVerticalBar(BaseObject* target, BaseObject* sender);
    void SetBar(SmartPtr<Slider>& slot, Slider* bar, bool horizontal);
    void LayOut();
    void UpdateClip();

    SmartPtr<Sprite> m_ScrollArea;
    SmartPtr<Slider> m_HorizontalBar;
    SmartPtr<Slider> m_VerticalBar;
};

} // namespace Ov2
