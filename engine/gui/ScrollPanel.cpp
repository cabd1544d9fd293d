/*
 * Scrolls content by moving a child sprite, the "Scroll Area", to negative offsets under the panel
 * and clipping it to the visible part. The visible part is the panel size minus the space the bars
 * take. Added components grow the area so it holds them. Each bar is a Slider whose native
 * callback passes its value, a 0 to 1 fraction, to ScrollHorizontal or ScrollVertical. Setup
 * applies width and height, then adds components, then creates the bars, and ends with LayOut so
 * the size is applied again now that the bars exist.
 */
#include "engine/gui/ScrollPanel.h"

#include "engine/core/base/Rectangle.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/gui/Slider.h"
#include "engine/scene/SceneServices.h"
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaTableIterator.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <algorithm>

namespace Ov2 {

ScrollPanel::ScrollPanel()
    : Sprite(0.0f, 0.0f, 0.0f, 0.0f)
    , m_ScrollArea(new Sprite(0.0f, 0.0f, 0.0f, 0.0f))
{
    m_ScrollArea->SetName("Scroll Area");
    // The scroll area is a direct child of the panel, while the bars added later by SetBar are its
    // siblings, so scrolling the area never moves the bars.
    GameNode::AddChild(m_ScrollArea.Get(), this);
}

ScrollPanel::~ScrollPanel()
{
    m_HorizontalBar.Reset();
    m_VerticalBar.Reset();
    m_ScrollArea.Reset();
}

float ScrollPanel::GetVisibleWidth() const
{
    // The vertical bar sits at the right edge (SetWidth places it there), so its width is taken
    // from the view; a 200 wide panel with a 20 wide bar shows 180.
    return GetWidth() - (m_VerticalBar ? m_VerticalBar->GetWidth() : 0.0f);
}

float ScrollPanel::GetVisibleHeight() const
{
    return GetHeight() - (m_HorizontalBar ? m_HorizontalBar->GetHeight() : 0.0f);
}

void ScrollPanel::AddComponent(GameNode* node)
{
    if (!node)
        return;
    // Any node is added, but only a sprite can make the area grow.
    GameNode::AddChild(node, m_ScrollArea.Get());
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite)
        return;
    // The right edge is x minus the anchor point's x plus the width. The area only grows here and
    // never shrinks when a component is smaller.
    const float right = sprite->GetX() - sprite->GetAnchorPoint().x + sprite->GetWidth();
    const float bottom = sprite->GetY() - sprite->GetAnchorPoint().y + sprite->GetHeight();
    if (right > m_ScrollArea->GetWidth())
        m_ScrollArea->SetWidth(right);
    if (bottom > m_ScrollArea->GetHeight())
        m_ScrollArea->SetHeight(bottom);
}

void ScrollPanel::ScrollHorizontal(float f)
{
    const float overflow = m_ScrollArea->GetWidth() - GetVisibleWidth();
    // f = 0 keeps the area at x 0 and f = 1 moves it left by the whole overflow: an area 500 wide
    // in a view of 180 overflows by 320, so f = 0.5 puts it at -160. Content that fits is pinned
    // at 0.
    m_ScrollArea->SetX(overflow > 0.0f ? -(overflow * f) : 0.0f);
    if (m_HorizontalBar)
        m_HorizontalBar->SetValue(f);
}

void ScrollPanel::ScrollVertical(float f)
{
    const float overflow = m_ScrollArea->GetHeight() - GetVisibleHeight();
    m_ScrollArea->SetY(overflow > 0.0f ? -(overflow * f) : 0.0f);
    if (m_VerticalBar)
        m_VerticalBar->SetValue(f);
}

int ScrollPanel::OnHorizontalBar(BaseObject* target, BaseObject* sender)
{
    // Installed as the bar's native function by SetBar; target is the panel set with SetTarget,
    // sender the bar.
    auto* panel = dynamic_cast<ScrollPanel*>(target);
    auto* bar = dynamic_cast<Slider*>(sender);
    if (panel && bar)
        panel->ScrollHorizontal(bar->GetValue());
    return 0;
}

int ScrollPanel::OnVerticalBar(BaseObject* target, BaseObject* sender)
{
    auto* panel = dynamic_cast<ScrollPanel*>(target);
    auto* bar = dynamic_cast<Slider*>(sender);
    if (panel && bar)
        panel->ScrollVertical(bar->GetValue());
    return 0;
}

void ScrollPanel::SetBar(SmartPtr<Slider>& slot, Slider* bar, bool horizontal)
{
    // The old bar is marked obsolete rather than detached at once.
    if (slot)
        slot->SetObsolete(true);
    slot = bar;
    if (!bar)
        return;
    GameNode::AddChild(bar, this);
    bar->SetTarget(this);
    bar->m_NativeFunction = horizontal ? &OnHorizontalBar : &OnVerticalBar;
    // The decrement button sits before the start of the bar, so the bar is moved along by that
    // button's width (or height) to keep the button inside the panel. The shift adds to the bar's
    // current position.
    if (Button* decrement = bar->GetDecrementButton()) {
        if (horizontal)
            bar->SetX(bar->GetX() + decrement->GetWidth());
        else
            bar->SetY(bar->GetY() + decrement->GetHeight());
    }
}

void ScrollPanel::LayOut()
{
    // A zero track end means no track was configured, so the track is fitted to the bar's size; a
    // track given in setup is kept.
    if (m_HorizontalBar && m_HorizontalBar->GetTrackEnd().x == 0.0f)
        m_HorizontalBar->FitTrack();
    if (m_VerticalBar && m_VerticalBar->GetTrackEnd().y == 0.0f)
        m_VerticalBar->FitTrack();
    // Applying the current size again runs SetWidth and SetHeight now that the bars exist, so each
    // bar is placed, the size kept large enough for it, and the area and clip updated.
    SetWidth(GetWidth());
    SetHeight(GetHeight());
}

void ScrollPanel::SetWidth(float width)
{
    // The panel is at least as wide as the horizontal bar with its step buttons and as the
    // vertical bar. The vertical bar is then moved to the right edge.
    if (m_HorizontalBar)
        width = std::max(width, m_HorizontalBar->GetTotalWidth());
    if (m_VerticalBar) {
        width = std::max(width, m_VerticalBar->GetWidth());
        m_VerticalBar->SetX(width - m_VerticalBar->GetWidth());
    }
    Sprite::SetSize(width, GetHeight());
    // The area is widened to fill the view but never narrowed. The null check covers calls made
    // before the area is assigned.
    if (m_ScrollArea && GetVisibleWidth() > m_ScrollArea->GetWidth())
        m_ScrollArea->SetWidth(GetVisibleWidth());
    UpdateClip();
}

void ScrollPanel::SetHeight(float height)
{
    // Mirrors SetWidth: the panel is at least as tall as the vertical bar with its buttons, and
    // the horizontal bar is moved to the bottom edge.
    if (m_VerticalBar)
        height = std::max(height, m_VerticalBar->GetTotalHeight());
    if (m_HorizontalBar) {
        height = std::max(height, m_HorizontalBar->GetHeight());
        m_HorizontalBar->SetY(height - m_HorizontalBar->GetHeight());
    }
    Sprite::SetSize(GetWidth(), height);
    if (m_ScrollArea && GetVisibleHeight() > m_ScrollArea->GetHeight())
        m_ScrollArea->SetHeight(GetVisibleHeight());
    UpdateClip();
}

void ScrollPanel::UpdateClip()
{
    if (m_ScrollArea)
        m_ScrollArea->SetClipRect(RectangleF(0.0f, 0.0f, GetVisibleWidth(), GetVisibleHeight()));
}

void ScrollPanel::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    if (!node)
        return;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    // Sizes are strings parsed as numbers and applied before any bar exists.
    if (node->HasChild("width"))
        SetWidth(float(ParseDouble(node->GetString("width"))));
    if (node->HasChild("height"))
        SetHeight(float(ParseDouble(node->GetString("height"))));
    // Without an object factory neither components nor bars are made, though LayOut still runs.
    if (factory) {
        if (const std::shared_ptr<PropertyVector> list = node->GetVector("components")) {
            for (int i = 0; i < list->GetCount(); ++i) {
                const SmartPtr<GameNode> made = factory->CreateNode(list->Get(i));
                AddComponent(made.Get());
            }
        }
        auto bar = [&](const char* key, bool horizontal) {
            const PropertyPtr description = node->GetChild(key);
            if (!description)
                return;
            const SmartPtr<GameNode> made = factory->CreateNode(description);
            // A description that does not make a Slider is dropped and the slot keeps its old bar.
            if (auto* slider = dynamic_cast<Slider*>(made.Get()))
                SetBar(horizontal ? m_HorizontalBar : m_VerticalBar, slider, horizontal);
        };
        bar("scrollbar_horizontal", true);
        bar("scrollbar_vertical", false);
    }
    LayOut();
}

void ScrollPanel::SetupFromLua(const LuaVar& table)
{
    Sprite::SetupFromLua(table);
    if (!table.IsTable())
        return;
    // The input listener is set up only for a table argument.
    iInputListener::SetupFromLua(table);
    float size = 0.0f;
    if (table.GetFloat("width", size))
        SetWidth(size);
    if (table.GetFloat("height", size))
        SetHeight(size);
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (factory) {
        const LuaVar components = table.Get("components");
        if (components.IsTable()) {
            for (LuaTableIterator entry(components), end; entry != end; ++entry) {
                const SmartPtr<GameNode> made = factory->CreateNodeFromLua(entry.Value());
                AddComponent(made.Get());
            }
        }
        auto bar = [&](const char* first, const char* second, bool horizontal) {
            LuaVar value = table.Get(first);
            // Each bar accepts the snake_case key first and falls back to the camelCase one; only
            // a table value makes a bar.
            if (value.IsNil())
                value = table.Get(second);
            if (!value.IsTable())
                return;
            const SmartPtr<GameNode> made = factory->CreateNodeFromLua(value);
            if (auto* slider = dynamic_cast<Slider*>(made.Get()))
                SetBar(horizontal ? m_HorizontalBar : m_VerticalBar, slider, horizontal);
        };
        bar("scrollbar_horizontal", "scrollbarHorizontal", true);
        bar("scrollbar_vertical", "scrollbarVertical", false);
    }
    LayOut();
}

bool ScrollPanel::OnWheel(const ScrollMessageData* scroll)
{
    if (!scroll)
        return false;
    // A delta of zero or more picks the decrement button, a negative one the increment button.
    const bool away = scroll->delta >= 0.0f;
    Button* button = nullptr;
    // The horizontal bar is checked first, so with both bars the wheel drives the horizontal one.
    for (Slider* bar : {m_HorizontalBar.Get(), m_VerticalBar.Get()}) {
        if (bar && !button)
            button = away ? bar->GetDecrementButton() : bar->GetIncrementButton();
    }
    if (!button)
        return false;
    const LuaVar& self = GetLuaSelf();
    // The press goes through the button, with the script's "onScroll" if this panel has a Lua
    // table and an empty value otherwise. The wheel is consumed only when a button was found.
    button->Invoke(self.IsTable() ? self.Get("onScroll") : LuaVar(), this);
    return true;
}

} // namespace Ov2
