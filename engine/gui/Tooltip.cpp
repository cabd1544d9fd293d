/*
 * Tooltip is a task whose Update walks the subtree of its root for the last visible sprite with a
 * tooltip under the pointer position that OnMouseMove records. When that sprite changes, its text
 * goes into the renderer and both countdowns restart. The renderer appears, placed near the
 * pointer, once the show countdown runs out, and it hides when the remove countdown runs out. The
 * renderer lives as a hidden child of the root and is moved back to the end of the root's children
 * whenever it is placed behind a later sibling. ToolTipLabel is a label that draws a padded box
 * with a border behind its text and shrinks its maximum width to that text.
 */
#include "engine/gui/Tooltip.h"

#include "engine/core/base/StringUtils.h"
#include "engine/gui/ColorKeys.h"
#include "engine/gui/Dialog.h"
#include "engine/gui/GuiServices.h"
#include "engine/render/Graphics.h"
#include "engine/scene/SceneServices.h"
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

namespace Ov2 {

namespace {

// Below the pointer, and right of it when it would leave the bottom.
constexpr float kBelowPointer = 24.0f;
constexpr float kRightOfPointer = 16.0f;
// Kept between the box and the game area's edges.
constexpr float kEdgeMargin = 3.0f;

} // namespace

// ---------------------------------------------------------------------------
// ToolTipLabel

ToolTipLabel::ToolTipLabel()
    : m_BackgroundColor(1.0f, 1.0f, 1.0f, 0.882f)
    , m_BorderColor(1.0f, 0.0f, 0.0f, 0.0f)
    , m_TipMaxWidth(GetMaxWidth())
{
    SetPadStyle(PadNone);
    Rebuild();
}

void ToolTipLabel::ApplyMaxWidth()
{
    // Wrapping is switched to WordWrap only when both maximum widths are non-zero; nothing here
    // switches it back.
    if (GetMaxWidth() > 0.0f && m_TipMaxWidth != 0.0f)
        SetWrapStyle(WordWrap);
}

void ToolTipLabel::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Label::SetupFromProperties(node);
    if (!node)
        return;
    ReadColorRGB(*node, "backgroundcolor", m_BackgroundColor);
    ReadColorRGB(*node, "bordercolor", m_BorderColor);
    if (node->HasChild("padding"))
        m_Padding = float(ParseDouble(node->GetString("padding")));
    // The tooltip's maximum width is kept apart from the label's own maximum width, which
    // SetTooltip changes each time.
    if (node->HasChild("maxwidth"))
        m_TipMaxWidth = float(ParseDouble(node->GetString("maxwidth")));
    ApplyMaxWidth();
}

void ToolTipLabel::SetupFromLua(const LuaVar& table)
{
    Label::SetupFromLua(table);
    if (!table.IsTable())
        return;
    ReadColorRGB(table, "backgroundcolor|backgroundColor", m_BackgroundColor);
    ReadColorRGB(table, "bordercolor|borderColor", m_BorderColor);
    table.GetFloat("padding", m_Padding);
    table.GetFloat("maxwidth|maxWidth", m_TipMaxWidth);
    ApplyMaxWidth();
}

void ToolTipLabel::SetTooltip(const std::string& text)
{
    // The maximum width is set first so the text wraps at the tooltip limit, then cut to the
    // measured text width so the box hugs the text. For example, a limit of 200 and text measuring
    // 150 leave a maximum width of 150.
    if (m_TipMaxWidth > 0.0f)
        SetMaxWidth(m_TipMaxWidth);
    SetText(text);
    if (m_TipMaxWidth > 0.0f)
        SetMaxWidth(GetTextWidth());
}

void ToolTipLabel::Draw(iDrawContext& context)
{
    // Only a Graphics context gets the box; any other context draws the plain label.
    auto* graphics = dynamic_cast<Graphics*>(&context);
    if (graphics) {
        const float w = GetWidth(), h = GetHeight(), p = m_Padding;
        graphics->TakeNodeState(*this, GetX(), GetY());
        graphics->SetColor(m_BorderColor);
        // The clip rectangle extends by the padding on every side, and the outline follows it. The
        // fill is inset by one pixel so the border stays visible: with a width of 100 and padding
        // of 3, the clip starts at -3 and is 106 wide, and the fill starts at -2 and is 104 wide.
        graphics->SetClipRect(RectangleF(-p, -p, w + 2.0f * p, h + 2.0f * p));
        graphics->DrawOutline();
        graphics->SetColor(m_BackgroundColor);
        graphics->FillRect(RectangleF(1.0f - p, 1.0f - p, w + 2.0f * p - 2.0f, h + 2.0f * p - 2.0f));
        graphics->SetChangedByNode();
    }
    Label::Draw(context);
}

// ---------------------------------------------------------------------------
// Tooltip

std::shared_ptr<BaseObject> Tooltip::_Factory::CreateFromLua(const LuaVar& table)
{
    // The tooltip watches the root the factory was built with. If that root is already gone, Lock
    // gives null and Update keeps the tooltip hidden.
    auto tooltip = std::make_shared<Tooltip>(m_Root.Lock().Get());
    tooltip->SetupFromLua(table);
    return tooltip;
}

std::shared_ptr<BaseObject> Tooltip::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto tooltip = std::make_shared<Tooltip>(m_Root.Lock().Get());
    tooltip->SetupFromProperties(std::dynamic_pointer_cast<PropertyNode>(property));
    return tooltip;
}

Tooltip::Tooltip(GameNode* root)
    : m_Root(root)
{
}

Tooltip::~Tooltip()
{
    // The renderer is marked obsolete, so it is skipped as a removed node, before the reference is
    // dropped.
    if (m_Renderer)
        m_Renderer->SetObsolete(true);
    m_Renderer.Reset();
}

void Tooltip::SetDelays(int show, int remove)
{
    m_ShowDelay = show;
    m_RemoveDelay = remove;
}

void Tooltip::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (const PropertyPtr renderer = node->GetChild("renderer")) {
        if (factory) {
            const SmartPtr<GameNode> made = factory->CreateNode(renderer);
            // Only a Sprite is accepted as the renderer; any other node that is made is dropped.
            if (auto* sprite = dynamic_cast<Sprite*>(made.Get()))
                SetRenderer(sprite);
        }
    }
    if (node->HasChild("showdelay"))
        m_ShowDelay = ParseInt(node->GetString("showdelay"));
    if (node->HasChild("removedelay"))
        m_RemoveDelay = ParseInt(node->GetString("removedelay"));
}

void Tooltip::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    // Input listener settings are read from the same table.
    iInputListener::SetupFromLua(table);
    const LuaVar renderer = table.Get("renderer");
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (renderer.IsTable() && factory) {
        const SmartPtr<GameNode> made = factory->CreateNodeFromLua(renderer);
        if (auto* sprite = dynamic_cast<Sprite*>(made.Get()))
            SetRenderer(sprite);
    }
    table.GetInt("showdelay|showDelay", m_ShowDelay);
    table.GetInt("removedelay|removeDelay", m_RemoveDelay);
}

void Tooltip::SetRenderer(Sprite* renderer)
{
    // Setting the same renderer again returns early, so it is not marked obsolete.
    if (renderer == m_Renderer.Get())
        return;
    if (m_Renderer)
        m_Renderer->SetObsolete(true);
    m_Renderer = renderer;
    // The renderer is attached now if the root is alive; Start attaches it otherwise.
    AttachRenderer();
}

void Tooltip::AttachRenderer()
{
    const SmartPtr<GameNode> root = m_Root.Lock();
    if (!root || !m_Renderer)
        return;
    // The renderer stays hidden until Update decides to show it.
    m_Renderer->SetVisible(false);
    GameNode::AddChild(m_Renderer.Get(), root.Get());
}

void Tooltip::Start()
{
    AttachRenderer();
}

void Tooltip::HideRenderer()
{
    if (m_Renderer)
        m_Renderer->SetVisible(false);
    // Forgetting the owner means the next sprite under the pointer restarts both delays.
    m_ShownOwner = nullptr;
}

bool Tooltip::OnMouseMove(const MouseMessageData* mouse)
{
    if (mouse) {
        m_MouseX = mouse->x;
        m_MouseY = mouse->y;
    }
    // The listener returns false so that other listeners still receive the move.
    return false;
}

Sprite* Tooltip::FindCandidate()
{
    Sprite* candidate = nullptr;
    const SmartPtr<GameNode> root = m_Root.Lock();
    // Depth first, a node before its children; hidden and removed subtrees
    // are skipped. A later dialog hides the tooltips of what lies before it.
    struct Walk {
        Tooltip& tooltip;
        Sprite*& candidate;
        void Visit(GameNode* node)
        {
            for (GameNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
                if (child->IsObsolete() || !child->IsVisible())
                    continue;
                auto* sprite = dynamic_cast<Sprite*>(child);
                // A later match in the walk replaces an earlier one, so a tooltip sprite nested in
                // another wins over its parent. A dialog clears any match made before it, but its
                // own children can set a new one.
                if (child->HasTooltip() && sprite && sprite->IsInside(tooltip.m_MouseX, tooltip.m_MouseY))
                    candidate = sprite;
                else if (dynamic_cast<Dialog*>(child))
                    candidate = nullptr;
                Visit(child);
            }
        }
    } walk{*this, candidate};
    // Without a root, no candidate is found.
    if (root)
        walk.Visit(root.Get());
    return candidate;
}

void Tooltip::Place()
{
    const float w = m_Renderer->GetWidth(), h = m_Renderer->GetHeight();
    int gameWidth = 0, gameHeight = 0;
    const auto& getGameAreaSize = GuiServices::Get().getGameAreaSize;
    // Without a game area size, the box stays at 24 below the pointer with no edge checks.
    const bool hasArea = getGameAreaSize && getGameAreaSize(gameWidth, gameHeight);
    float x = m_MouseX, y = m_MouseY + kBelowPointer;
    if (hasArea) {
        bool bottomRule = false;
        // For example, with a game height of 600, a box height of 50 and the pointer at y 540, the
        // check gives 540+24+50+3 = 617 > 600. The box then moves 16 to the right at the pointer's
        // height, where 540+50+3 = 593 fits.
        if (y + h + kEdgeMargin > static_cast<float>(gameHeight)) {
            bottomRule = true;
            x = m_MouseX + kRightOfPointer;
            y = m_MouseY;
            if (y + h + kEdgeMargin > static_cast<float>(gameHeight))
                y = static_cast<float>(gameHeight) - (h + kEdgeMargin);
        }
        // After the move right, a box that is too wide flips to the left of the pointer. Otherwise
        // it is pushed left until it fits inside the right edge.
        if (x + w + kEdgeMargin > static_cast<float>(gameWidth))
            x = bottomRule ? m_MouseX - (w + kEdgeMargin) - 2.0f : static_cast<float>(gameWidth) - (w + kEdgeMargin);
    }
    m_Renderer->SetPosition(x, y);
    // Scenes and dialogs added since the start would cover it: it goes back
    // to the end of the root's children.
    if (m_Renderer->GetNextSibling())
        if (const SmartPtr<GameNode> root = m_Root.Lock())
            GameNode::AddChild(m_Renderer.Get(), root.Get());
}

void Tooltip::Update(int elapsedMs)
{
    // Without a renderer there is nothing to show, so only the owner is forgotten.
    if (!m_Renderer) {
        m_ShownOwner = nullptr;
        return;
    }
    if (!m_Root.Lock()) {
        HideRenderer();
        return;
    }
    Sprite* candidate = FindCandidate();
    m_Candidate = candidate;
    // With no candidate, the renderer is hidden and the owner is forgotten.
    if (!candidate || !candidate->HasTooltip()) {
        HideRenderer();
        return;
    }
    // A new owner restarts both countdowns and loads its text. Placement waits until the show
    // countdown runs out.
    if (candidate != m_ShownOwner.Lock().Get()) {
        m_ShownOwner = candidate;
        m_ShowCountdown = m_ShowDelay;
        m_RemoveCountdown = m_RemoveDelay;
        m_Renderer->SetTooltip(*candidate->GetTooltip());
    } else if (m_ShowCountdown > 0) {
        m_ShowCountdown -= elapsedMs;
        if (m_ShowCountdown <= 0)
            Place();
    }
    // The box shows between the end of the show delay and the end of the remove delay. With the
    // defaults of 1000 and 10000 at 16 ms frames, it appears after 63 frames and then hides while
    // the pointer stays on the same owner.
    const bool visible = m_ShowCountdown <= 0 && m_RemoveCountdown > 0;
    m_Renderer->SetVisible(visible);
    if (visible)
        m_RemoveCountdown -= elapsedMs;
}

} // namespace Ov2
