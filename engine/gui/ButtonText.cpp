/*
 * Implements two kinds of button. ButtonText owns a caption Label made by the object factory from
 * setup data; the label is sized and centred on the button's quad and recoloured in UpdateState
 * from the state bits. Its Draw only outlines the quad and an expanded copy when the box is on.
 * ButtonURL loads its own image from a data file name and keeps a link. In CallNative it minimises
 * a full-screen window and opens the link before the base click runs.
 */
#include "engine/gui/ButtonText.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/GameWindow.h"
#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/ColorKeys.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/platform/System.h"
#include "engine/render/Graphics.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/AnchorPoint.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaVar.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

// ---------------------------------------------------------------------------
// ButtonText

ButtonText::ButtonText()
    : m_TextColor(0x000000u)
    , m_HighlightColor(0x004488u)
    , m_PressedColor(0x002244u)
    , m_DisabledColor(0x888888u)
{
}

ButtonText::~ButtonText()
{
    m_Label.Reset();
}

void ButtonText::SetLabel(Label* label)
{
    // The old caption is only marked obsolete here, not removed at once.
    if (m_Label)
        m_Label->SetObsolete(true);
    m_Label = label;
    if (!label)
        return;
    // The label gets the quad's size and width limit, centred text and a centre anchor, and is
    // then positioned and added as a child.
    const RectangleF& bounds = GetQuad()->GetBoundingRect();
    label->SetSize(bounds.width, bounds.height);
    label->SetMaxWidth(bounds.width);
    label->SetAlignH(Label::AlignCenter);
    label->SetAnchorPoint(AnchorPoint::Center);
    CentreLabel();
    GameNode::AddChild(label, this);
}

void ButtonText::CentreLabel()
{
    if (!m_Label)
        return;
    const RectangleF& bounds = GetQuad()->GetBoundingRect();
    // Puts the label's centre at the quad's centre, offset by the button's anchor. For example, a
    // 100x40 button anchored at (50,20) places the label at (0,0).
    m_Label->SetPosition(bounds.width / 2.0f - GetAnchorPoint().x, bounds.height / 2.0f - GetAnchorPoint().y);
}

void ButtonText::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Button::SetupFromProperties(node);
    if (!node)
        return;
    ReadColorRGB(*node, "textcolor", m_TextColor);
    ReadColorRGB(*node, "highlightcolor", m_HighlightColor);
    ReadColorRGB(*node, "pressedcolor", m_PressedColor);
    ReadColorRGB(*node, "disabledcolor", m_DisabledColor);
    if (node->HasChild("drawbox"))
        m_DrawBox = node->GetBool("drawbox");
    const PropertyPtr label = node->GetChild("label");
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (label && factory) {
        // A node that is not a Label casts to null. SetLabel then marks the old caption obsolete
        // and leaves the button without one.
        const SmartPtr<GameNode> made = factory->CreateNode(label);
        SetLabel(dynamic_cast<Label*>(made.Get()));
    }
}

void ButtonText::SetupFromLua(const LuaVar& table)
{
    Button::SetupFromLua(table);
    if (!table.IsTable())
        return;
    ReadColorRGB(table, "textcolor|textColor", m_TextColor);
    ReadColorRGB(table, "highlightcolor|highlightColor", m_HighlightColor);
    ReadColorRGB(table, "pressedcolor|pressedColor", m_PressedColor);
    ReadColorRGB(table, "disabledcolor|disabledColor", m_DisabledColor);
    bool flag = true;
    if (table.TryGetBoolField("drawbox|drawBox", flag))
        m_DrawBox = flag;
    const LuaVar label = table.Get("label");
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    if (label.IsTable() && factory) {
        const SmartPtr<GameNode> made = factory->CreateNodeFromLua(label);
        SetLabel(dynamic_cast<Label*>(made.Get()));
    }
}

void ButtonText::UpdateState()
{
    // The base updates the frame and cursor first. Then the colour is chosen: disabled wins;
    // pressed gives the pressed colour while over and the highlight when dragged off; over alone
    // gives the highlight; otherwise the text colour. Only layer 0 of the label is recoloured.
    Button::UpdateState();
    if (!m_Label)
        return;
    const uint32_t state = GetStateFlags();
    const bool over = (state & StateOver) != 0;
    const Color* color = &m_TextColor;
    if (state & StateDisabled)
        color = &m_DisabledColor;
    else if (state & StatePressed)
        color = over ? &m_PressedColor : &m_HighlightColor;
    else if (over)
        color = &m_HighlightColor;
    m_Label->SetLayerColor(*color, 0);
}

void ButtonText::Draw(iDrawContext& context)
{
    auto* graphics = dynamic_cast<Graphics*>(&context);
    const std::shared_ptr<Quad>& quad = GetQuad();
    // Nothing is drawn without a Graphics context, with the box off, without a quad, or for empty
    // bounds.
    if (!graphics || !m_DrawBox || !quad)
        return;
    const RectangleF& bounds = quad->GetBoundingRect();
    if (bounds.width <= 0.0f || bounds.height <= 0.0f)
        return;
    graphics->TakeNodeState(*this, GetX(), GetY());
    graphics->SetCurrentQuad(quad, false);
    // Outlines the quad in one colour, then an expanded copy of it in a second colour.
    graphics->SetColor(Color(1.0f, 0.0f, 0.0f, 0.0f));
    graphics->DrawOutline();
    auto expanded = std::make_shared<Quad>(*quad);
    expanded->Expand();
    graphics->SetCurrentQuad(expanded, true);
    graphics->SetColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    graphics->DrawOutline();
    graphics->SetChangedByNode();
}

// ---------------------------------------------------------------------------
// ButtonURL

namespace {
// Frame count used when the setup gives none.
constexpr int kDefaultLinkFrames = 4;
} // namespace

ButtonURL::ButtonURL() = default;

ButtonURL::~ButtonURL() = default;

void ButtonURL::LoadImageFile(const std::string& file, int frames)
{
    const GuiServices& gui = GuiServices::Get();
    const std::shared_ptr<ResourceManager> resources = gui.resourceManager.lock();
    // The name may come from a script: it must name a data file.
    if (!resources || !AcceptDataFileName(file, "ButtonURL"))
        return;
    // The image is loaded without being listed, and is applied only when loading reports no error
    // and yields an image.
    const auto resource = ResourceImage::CreateLoaded(gui.renderer, file, file, frames, ResourceImage::kPadNever);
    resources->LoadUnlisted(*resource);
    if (resource->GetError() == kResourceErrorNone && resource->GetImage())
        SetImage(resource->GetImage());
}

void ButtonURL::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Button::SetupFromProperties(node);
    if (!node)
        return;
    if (node->HasChild("url"))
        m_URL = node->GetString("url");
    if (node->HasChild("file")) {
        // The "frames" child is read with ParseInt, falling back to 4 when absent.
        const int frames = node->HasChild("frames") ? ParseInt(node->GetString("frames")) : kDefaultLinkFrames;
        LoadImageFile(node->GetString("file"), frames);
    }
}

void ButtonURL::SetupFromLua(const LuaVar& table)
{
    Button::SetupFromLua(table);
    if (!table.IsTable())
        return;
    std::string text;
    if (table.GetString("url|URL", text))
        m_URL = text;
    if (table.GetString("file", text)) {
        int frames = kDefaultLinkFrames;
        // frames keeps its default of 4 when the table has no "frames" field.
        table.GetInt("frames", frames);
        LoadImageFile(text, frames);
    }
}

void ButtonURL::Reset()
{
    Button::Reset();
    m_URL.clear();
}

void ButtonURL::SaveToLua(LuaVar& table)
{
    Button::SaveToLua(table);
    // Saved under "URL", one of the two spellings SetupFromLua reads.
    if (table.IsTable() && !m_URL.empty())
        table["URL"].Set(table.FromString(m_URL));
}

int ButtonURL::CallNative(BaseObject* sender)
{
    // Without a native click function, nothing happens at all, not even opening the link.
    if (!m_NativeFunction)
        return 0;
    const std::shared_ptr<GameWindow> window = GetMainGameWindow();
    if (window && window->IsFullscreen())
        window->SetMinimized(true);
    OpenURL(m_URL);
    return Button::CallNative(sender);
}

} // namespace Ov2
