/*
 * Builds a dialog from a property node or a Lua table, keeps its components under one child node,
 * and draws a painted background with a cover that fills the whole target. Set-up makes components
 * through the object factory and binds their callback slots to CommandRouter, which passes each
 * command to the script's handleCommand and then to OnCommand. Size requests go through the
 * painter's fits while auto-enlarge is on, and Draw rebuilds the background image on demand before
 * the sprite draws it. The drag state goes from idle to pressed on a left press inside, to
 * dragging past the threshold, and back to idle on release or when input is deactivated.
 */
#include "engine/gui/Dialog.h"

#include "engine/gui/DialogPainter.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/core/base/InputListener.h"
#include "engine/script/LuaTableIterator.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <cmath>

namespace Ov2 {

namespace {

// A pointer that moves farther than this (squared) from the press drags.
constexpr float kDragThresholdSquared = 18.0f;

} // namespace

// A new dialog starts modal, and its children get no input until Show; the components node exists
// from the start but joins the dialog only through AttachComponentsNode.
Dialog::Dialog(const std::weak_ptr<SceneManager>& sceneManager)
    : m_SceneManager(sceneManager)
    , m_Components(new GameNode(""))
{
    SetChildrenInputActive(false);
    SetModal(true);
    BindDialogClass();
}

Dialog::~Dialog() = default;

// ---------------------------------------------------------------------------
// Set-up

void Dialog::AttachComponentsNode()
{
    // Attaching only while the node has no parent keeps repeated set-ups and AddComponent calls
    // from adding the components node twice.
    if (!m_Components->GetParent())
        GameNode::AddChild(m_Components.Get(), this);
}

void Dialog::AddComponentNodes(const PropertyVector& list)
{
    // Without a live object factory, no components are made and the list is ignored.
    auto factory = SceneServices::Get().objectFactory.lock();
    if (!factory)
        return;
    for (int i = 0; i < list.GetCount(); ++i) {
        SmartPtr<GameNode> node = factory->CreateNode(list.Get(i));
        // Elements the factory cannot turn into a node are skipped; each node it makes is bound to
        // this dialog.
        if (node.Get())
            AddComponent(node.Get(), true);
    }
}

void Dialog::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    // A null node leaves the dialog unchanged, including the base sprite set-up.
    if (!node)
        return;
    Sprite::SetupFromProperties(node);
    AttachComponentsNode();
    // Kept for Show, which reads the node's background and section keys later.
    m_SetupNode = node;
    if (const std::shared_ptr<PropertyVector> components = node->GetVector("components")) {
        // A components list replaces every earlier component; without the key, the existing
        // components stay.
        GameNode::RemoveAllChildren(m_Components.Get());
        AddComponentNodes(*components);
    }
    if (node->HasChild("movable"))
        m_Movable = node->GetBool("movable");
    if (node->HasChild("autoenlarge"))
        SetAutoEnlarge(node->GetBool("autoenlarge"));
    if (node->HasChild("autocenter"))
        m_AutoCenter = node->GetBool("autocenter");
    if (node->HasChild("software"))
        m_Software = node->GetBool("software");

    std::shared_ptr<PropertyNode> description = node->GetNode("painter");
    const auto& getDescription = GuiServices::Get().getObjectDescription;
    // An inline painter description wins, and the painter id is looked up through the GUI services
    // only when there is none.
    if (!description && node->HasChild("painterid") && getDescription)
        description = getDescription(node->GetString("painterid"));
    if (!description) {
        // The requested size becomes the current size, so a later SetWidth or SetHeight with that
        // same value returns early.
        m_RequestedWidth = GetWidth();
        m_RequestedHeight = GetHeight();
        return;
    }
    auto factory = SceneServices::Get().objectFactory.lock();
    // No factory, or an object that is not a painter, leaves the dialog without a painter.
    SetPainter(factory ? std::dynamic_pointer_cast<AbstractPainter>(factory->CreateShared(description)) : nullptr);
    // The minimum sizes go through SetWidth and SetHeight, so the new painter can round them up to
    // whole tiles.
    if (m_AutoEnlarge) {
        // A missing minimum keeps the sprite's own size.
        if (node->HasChild("minwidth"))
            SetWidth(float(node->GetValue("minwidth")->GetFloat()));
        else
            m_RequestedWidth = GetWidth();
        if (node->HasChild("minheight"))
            SetHeight(float(node->GetValue("minheight")->GetFloat()));
        else
            m_RequestedHeight = GetHeight();
    }
}

void Dialog::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    Sprite::SetupFromLua(table);
    // Both bases read the table first; the dialog's own fields follow and may act on what they
    // set.
    iInputListener::SetupFromLua(table);
    AttachComponentsNode();
    auto factory = SceneServices::Get().objectFactory.lock();
    const LuaVar components = table.Get("components");
    if (components.IsTable() && factory) {
        for (LuaTableIterator it = components.Begin(); it != components.End(); ++it) {
            const LuaVar value = it.Value();
            if (!value.IsTable())
                continue;
            SmartPtr<GameNode> node = factory->CreateNodeFromLua(value);
            if (node.Get())
                AddComponent(node.Get(), true);
        }
    }
    // Absent fields keep their current values; a key with '|' accepts either spelling.
    table.TryGetBoolField("autocenter|autoCenter", m_AutoCenter);
    bool flag = false;
    if (table.TryGetBoolField("autoenlarge|autoEnlarge", flag))
        SetAutoEnlarge(flag);
    table.TryGetBoolField("software", m_Software);
    const LuaVar cover = table.Get("covercolor|coverColor");
    // The cover is taken whole, alpha included, unlike the RGB-only colour keys.
    if (cover.IsNumber() || cover.IsTable()) {
        Color color;
        cover.ToColor(color);
        m_CoverColor = color;
    }
    const LuaVar background = table.Get("background");
    if (!background.IsNil())
        GetLuaSelf()["__background"].Set(background);
    const LuaVar painter = table.Get("painter");
    // A light userdata, or a table carrying a __cpp field, already wraps a native painter and is
    // used directly; any other table is a description for the factory.
    if (painter.IsLightUserData() || (painter.IsTable() && !painter.Get("__cpp").IsNil())) {
        std::shared_ptr<AbstractPainter> native;
        painter.GetCppObject(native);
        SetPainter(native);
    } else if (painter.IsTable() && factory) {
        SetPainter(std::dynamic_pointer_cast<AbstractPainter>(factory->CreateSharedFromLua(painter)));
    }
}

void Dialog::Reset()
{
    // Unlike the constructor, Reset leaves the dialog non-modal with itself and its children
    // taking input; it does not clear the setup node or the failed background size.
    Sprite::Reset();
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    SetModal(false);
    m_DragState = DragIdle;
    m_LastX = m_LastY = m_PressX = m_PressY = 0.0f;
    m_Movable = false;
    m_AutoEnlarge = true;
    m_RequestedWidth = m_RequestedHeight = -1.0f;
    m_AutoCenter = false;
    m_Software = true;
    m_CoverColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    m_Painter.reset();
}

void Dialog::SaveToLua(LuaVar& table)
{
    // Only values that differ from Reset's defaults are written, so a default dialog adds nothing
    // beyond the bases' fields.
    Sprite::SaveToLua(table);
    iInputListener::SaveToLua(table);
    if (m_AutoCenter)
        table["autoCenter"].SetBool(true);
    if (!m_AutoEnlarge)
        table["autoEnlarge"].SetBool(false);
    if (!m_Software)
        table["software"].SetBool(false);
    // Transparent black, the default, is not saved; any other cover is written as an a/r/g/b
    // table.
    if (m_CoverColor != Color(0.0f, 0.0f, 0.0f, 0.0f)) {
        LuaVar color = table.NewTable();
        color["a"].SetFloat(m_CoverColor.GetAlpha());
        color["r"].SetFloat(m_CoverColor.GetRed());
        color["g"].SetFloat(m_CoverColor.GetGreen());
        color["b"].SetFloat(m_CoverColor.GetBlue());
        table["coverColor"].Set(color);
    }
}

// ---------------------------------------------------------------------------
// Size and painter

void Dialog::SetPainter(const std::shared_ptr<AbstractPainter>& painter)
{
    // Setting the same painter again keeps its dirty flag; a new painter is marked dirty, so the
    // next BuildBackground repaints.
    if (painter == m_Painter)
        return;
    m_Painter = painter;
    if (m_Painter)
        m_Painter->m_Dirty = true;
}

void Dialog::SetWidth(float width)
{
    // The compare is with the last requested width, not the actual one: if a painter fitted 100 up
    // to 104, a second SetWidth(100) returns here and the sprite stays 104 wide.
    if (width == m_RequestedWidth)
        return;
    m_RequestedWidth = width;
    // With auto-enlarge and a painter, the sprite gets the fitted width directly; otherwise
    // SetSize takes the value as given.
    if (m_AutoEnlarge && m_Painter)
        Sprite::SetWidth(m_Painter->FitWidth(width));
    else
        SetSize(width, GetHeight());
}

void Dialog::SetHeight(float height)
{
    if (height == m_RequestedHeight)
        return;
    m_RequestedHeight = height;
    if (m_AutoEnlarge && m_Painter)
        Sprite::SetHeight(m_Painter->FitHeight(height));
    else
        SetSize(GetWidth(), height);
}

void Dialog::SetAutoEnlarge(bool autoEnlarge)
{
    if (autoEnlarge == m_AutoEnlarge)
        return;
    m_AutoEnlarge = autoEnlarge;
    SetSize(GetWidth(), GetHeight());
}

void Dialog::CenterOnScreen()
{
    int width = 0, height = 0;
    const auto& getSize = GuiServices::Get().getGameAreaSize;
    // Nothing happens unless auto-centre is on and the game area size is known.
    if (!m_AutoCenter || !getSize || !getSize(width, height))
        return;
    // For an 800 by 600 area and a dialog 301 wide, x is floor(249.5) = 249.
    SetPosition(std::floor((float(width) - GetWidth()) * 0.5f), std::floor((float(height) - GetHeight()) * 0.5f));
}

void Dialog::DarkenBackground(float alpha)
{
    // Alpha comes first; zero red, green and blue make the cover black.
    m_CoverColor = Color(alpha, 0.0f, 0.0f, 0.0f);
    m_Movable = false;
}

void Dialog::Close()
{
    // The current scene (a transition included) removes it; without a
    // scene manager or a scene nothing happens.
    const std::shared_ptr<SceneManager> manager = m_SceneManager.lock();
    if (Scene* scene = manager ? manager->GetCurrentSceneOrTransition() : nullptr)
        scene->RemoveDialog(this);
}

int Dialog::CloseCallback(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<Dialog*>(target))
        dialog->Close();
    // Returns 0 whether or not the target is a dialog.
    return 0;
}

// ---------------------------------------------------------------------------
// Showing and drawing

void Dialog::CallScript(const char* name)
{
    const LuaVar function = GetLuaSelf().Get(name);
    // A missing or false script field calls nothing; the dialog is passed as the function's self.
    if (function.IsTrue())
        function.Call(static_cast<LuaObject*>(this));
}

bool Dialog::Show()
{
    const auto& services = SceneServices::Get();
    const LuaVar background = GetLuaSelf().Get("__background");
    if (background.IsString() && services.getImage)
        SetImage(services.getImage(background.ToString()));
    // A section background from the setup node overrides a Lua background name, because its
    // SetImage runs last.
    if (m_SetupNode && m_SetupNode->HasChild("background") && m_SetupNode->HasChild("section") &&
        services.getSectionImage)
        SetImage(services.getSectionImage(m_SetupNode->GetString("section"), m_SetupNode->GetString("background")));
    CenterOnScreen();
    SetChildrenInputActive(true);
    m_Shown = true;
    // The script hook runs before the native OnShown, whose result Show returns.
    CallScript("onShow");
    return OnShown();
}

void Dialog::Hide()
{
    // Only the children lose input; the dialog keeps its own input state.
    SetChildrenInputActive(false);
    m_Shown = false;
    CallScript("onHide");
    OnHidden();
}

void Dialog::BuildBackground()
{
    // Without a painter, the sprite's image is left as it was set.
    if (!m_Painter)
        return;
    std::shared_ptr<ImageFrame> frame = GetImage() ? GetImage()->GetFirstFrame() : nullptr;
    // An image whose first frame is missing or has zero size is left alone and never replaced.
    if (GetImage() && (!frame || frame->GetWidth() == 0 || frame->GetHeight() == 0))
        return;
    if (!GetImage() || float(frame->GetWidth()) != GetWidth() || float(frame->GetHeight()) != GetHeight()) {
        const int width = int(GetWidth()), height = int(GetHeight());
        // A size that already failed is not retried, so a failing renderer is not asked again on
        // every draw.
        if (width == m_FailedBackgroundWidth && height == m_FailedBackgroundHeight)
            return;
        const std::shared_ptr<Renderer> renderer = GuiServices::Get().renderer.lock();
        if (!renderer)
            return;
        const std::shared_ptr<Image> image = m_Software ? renderer->CreateImage("Dialog background", width, height)
                                                        : renderer->CreateBufferImage("Dialog background", width, height);
        if (!image || !image->GetFirstFrame()) {
            m_FailedBackgroundWidth = width;
            m_FailedBackgroundHeight = height;
            return;
        }
        // Success clears the failure memory, so an earlier failed size can be tried again later.
        m_FailedBackgroundWidth = m_FailedBackgroundHeight = -1;
        SetImage(image);
        frame = image->GetFirstFrame();
        // The fresh image is blank and must be painted even if the painter was clean.
        m_Painter->m_Dirty = true;
    }
    // Paint clears the dirty flag only on success, so a failed paint is retried on the next draw.
    if (m_Painter->m_Dirty && frame)
        m_Painter->Paint(frame);
}

void Dialog::Draw(iDrawContext& context)
{
    BuildBackground();
    auto* graphics = dynamic_cast<Graphics*>(&context);
    // The cover is drawn only through a Graphics context and only with positive alpha.
    if (graphics && m_CoverColor.GetAlpha() > 0.0f) {
        graphics->Reset();
        Color cover = m_CoverColor;
        // The dialog's own alpha scales the cover's, so fading the dialog also fades its cover.
        cover.SetAlpha(m_CoverColor.GetAlpha() * GetAlpha());
        graphics->SetColor(cover);
        // An identity matrix with the target's full size makes the cover fill everything behind
        // the dialog, wherever the dialog sits.
        graphics->PushAbsoluteMatrix(Matrix3x3());
        const std::shared_ptr<iRenderTarget>& target = graphics->GetTarget();
        const float width = target ? float(target->GetTargetWidth()) : 0.0f;
        const float height = target ? float(target->GetTargetHeight()) : 0.0f;
        graphics->FillRect(RectangleF(0.0f, 0.0f, width, height));
        graphics->PopMatrix();
    }
    // The sprite draws after the cover, so the dialog stays on top of it.
    Sprite::Draw(context);
}

// ---------------------------------------------------------------------------
// Components and commands

void Dialog::AddComponent(GameNode* node, bool bind)
{
    if (!node)
        return;
    // A dialog built by code without a set-up shows its components too.
    AttachComponentsNode();
    // The node becomes the last child of the components node.
    GameNode::AddChild(node, m_Components.Get());
    if (!bind)
        return;
    // Pre-order over the node's subtree, the node itself first.
    GameNode* current = node;
    // A pre-order walk without recursion: it goes down to a first child, or else climbs until a
    // node has a next sibling, and it stops at the subtree root so the node's own siblings are
    // never visited.
    while (current) {
        if (auto* slot = dynamic_cast<iGuiMethod*>(current)) {
            // Slots that already have a native function keep it and their target, so handlers set
            // earlier are not overwritten.
            if (!slot->m_NativeFunction) {
                slot->SetTarget(this);
                slot->m_NativeFunction = &Dialog::CommandRouter;
            }
        }
        if (current->GetFirstChild()) {
            current = current->GetFirstChild();
            continue;
        }
        while (current && current != node && !current->GetNextSibling())
            current = current->GetParent();
        current = (!current || current == node) ? nullptr : current->GetNextSibling();
    }
}

GameNode* Dialog::SetComponentHandler(const std::string& name, BaseObject* target, iGuiMethod::NativeFunction function)
{
    GameNode* found = FindChild(name, true);
    if (auto* slot = dynamic_cast<iGuiMethod*>(found)) {
        slot->SetTarget(target);
        slot->m_NativeFunction = function;
    }
    return found;
}

GameNode* Dialog::SetComponentCallback(const std::string& name, iGuiMethod::NativeFunction function)
{
    GameNode* found = FindChild(name, true);
    if (auto* slot = dynamic_cast<iGuiMethod*>(found))
        slot->m_NativeFunction = function;
    return found;
}

int Dialog::CommandRouter(BaseObject* target, BaseObject* sender)
{
    auto* dialog = dynamic_cast<Dialog*>(target);
    if (!dialog)
        return 0;
    auto* node = dynamic_cast<GameNode*>(sender);
    auto* sprite = dynamic_cast<Sprite*>(sender);
    // A sprite's own command wins; otherwise the sender's node name is used, and a sender that is
    // neither a sprite nor a node gives an empty command.
    std::string command = sprite ? sprite->GetCommand() : std::string();
    if (command.empty() && node)
        command = node->GetName();
    const LuaVar handler = dialog->GetLuaSelf().Get("handleCommand");
    // The script handler runs first, and OnCommand runs afterwards in every case.
    if (handler.IsTrue())
        handler.Call(static_cast<LuaObject*>(dialog), command, static_cast<LuaObject*>(node));
    dialog->OnCommand(command, node);
    return 0;
}

// ---------------------------------------------------------------------------
// Input

bool Dialog::OnLeftDown(const MouseMessageData* mouse)
{
    // A press outside the dialog is not claimed; a press inside is claimed even when the dialog
    // cannot move.
    if (!mouse || !IsInside(mouse->x, mouse->y))
        return false;
    if (m_Movable) {
        m_DragState = DragPressed;
        m_PressX = m_LastX = mouse->x;
        m_PressY = m_LastY = mouse->y;
    }
    return true;
}

bool Dialog::OnMouseMove(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    if (m_DragState == DragPressed) {
        const float dx = mouse->x - m_PressX, dy = mouse->y - m_PressY;
        if (dx * dx + dy * dy > kDragThresholdSquared) {
            // Children have no input while the drag lasts; OnLeftUp gives it back.
            SetChildrenInputActive(false);
            m_DragState = Dragging;
        }
    }
    if (m_DragState == Dragging) {
        // The move is the change since the last move, and m_LastX still holds the press point, so
        // the first drag step covers the whole distance past the threshold.
        SetPosition(GetX() + (mouse->x - m_LastX), GetY() + (mouse->y - m_LastY));
        m_LastX = mouse->x;
        m_LastY = mouse->y;
    }
    // Moves are never claimed, so other listeners see them too.
    return false;
}

bool Dialog::OnLeftUp(const MouseMessageData* mouse)
{
    if (!mouse)
        return false;
    if (m_DragState == DragPressed) {
        m_DragState = DragIdle;
        // A press that never became a drag is claimed only when it is released inside.
        return IsInside(mouse->x, mouse->y);
    }
    if (m_DragState == Dragging) {
        SetChildrenInputActive(true);
        m_DragState = DragIdle;
        return true;
    }
    return false;
}

void Dialog::OnInputDeactivated()
{
    m_DragState = DragIdle;
}

// ---------------------------------------------------------------------------
// Factory

SmartPtr<GameNode> Dialog::_Factory::CreateFromLua(const LuaVar& table)
{
    // Every dialog the factory makes gets the factory's scene manager reference, which Close uses
    // to find the scene.
    SmartPtr<Dialog> dialog(new Dialog(m_SceneManager));
    dialog->SetupFromLua(table);
    return dialog;
}

SmartPtr<GameNode> Dialog::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    SmartPtr<Dialog> dialog(new Dialog(m_SceneManager));
    // A property that is not a node becomes null, and set-up then does nothing.
    dialog->SetupFromProperties(std::dynamic_pointer_cast<PropertyNode>(property));
    return dialog;
}

} // namespace Ov2
