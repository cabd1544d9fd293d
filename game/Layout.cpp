// Layout: structure and life cycle.
#include "game/Layout.h"

#include "engine/gui/Button.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "engine/script/ResourceManager.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include <algorithm>

using namespace Ov2;

namespace {
// Anchor codes passed to SetAnchorPoint: the close button hangs from its top right corner, the
// tips button from its bottom right.
constexpr int kAnchorTopRight = 2;
constexpr int kAnchorBottomRight = 8;
} // namespace

// A new layout starts in state NONE, hidden, suspended, without input and modal; construct and
// initialize must run before show can bring it up.
Layout::Layout(const std::string& layoutID) : SpriteExt(0.0f, 0.0f, nullptr), layoutID(layoutID)
{
    SetName(layoutID);
    SetVisible(false);
    SetSuspended(true);
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
    SetModal(true);
    BindLayoutSelf();
}

Layout::~Layout() = default;

void Layout::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    SpriteExt::SetupFromProperties(node);
}

void Layout::SetupFromLua(const LuaVar& table)
{
    SpriteExt::SetupFromLua(table);
}

void Layout::SetLayoutState(LayoutState newState)
{
    if (newState == state)
        return;
    state = newState;
    const GameServices& services = GameServices::Get();
    // The switch is reported only after the script side is built, and only if the service is set.
    if (luaConstructed && services.postLayoutStateSwitched)
        services.postLayoutStateSwitched(*this);
}

void Layout::construct()
{
    const GameServices& services = GameServices::Get();
    std::shared_ptr<LayoutData> data = services.getLayoutData ? services.getLayoutData(layoutID) : nullptr;
    // Only a layout still in NONE builds its objects; a second call returns without touching
    // anything.
    if (state != NONE)
        return;
    if (!data) {
        LogPrintf("Layout %s: no layout data\n", layoutID.c_str());
        return;
    }
    sectionName = GetLayoutSectionName(data->GetName());
    // The record list is in reverse file order; each object goes in front of
    // the others, so the children end in reverse file order: the last record
    // of the file (a close-up's background) is the first child, drawn behind.
    const auto& items = data->GetObjects().Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto& entry = *it;
        const std::shared_ptr<ObjectLocationData>& record = entry.second;
        // An object that already exists under the record's name is reused and placed again;
        // otherwise a new one is made and handed to addObject.
        SmartPtr<TarnwoodObject> object(services.findObject ? services.findObject(entry.first) : nullptr);
        if (!object) {
            object = SmartPtr<TarnwoodObject>(new TarnwoodObject(entry.first));
            if (services.addObject)
                services.addObject(object);
        }
        object->SetLayoutData(record);
        object->SetLayout(this);
        object->SetPosition(record->x, record->y);
        object->SetSize(static_cast<float>(record->width), static_cast<float>(record->height));
        object->SetAlpha(record->alpha);
        object->SetName(entry.first);
        // If the object is already the first child it stays where it is; with no children it is
        // simply added.
        GameNode* first = GetFirstChild();
        if (first && first != object.Get())
            GameNode::MoveBehind(object.Get(), first);
        else if (!first)
            GameNode::AddChild(object.Get(), this);
        object->SetObsolete(false);
        // The map holds weak pointers, so a lookup yields null once the object is gone.
        objects[entry.first] = WeakPtr<GameNode>(object.Get());
        objectNames.PushBack(entry.first);
    }
    // Names were pushed in reverse list order, so reversing gives the record list's order, which
    // getObjectByIdx indexes.
    std::reverse(objectNames.begin(), objectNames.end());
    SetLayoutState(CONSTRUCTED);
}

void Layout::initialize()
{
    // Runs only from CONSTRUCTED, so only once; show calls it every time and relies on this guard.
    if (state != CONSTRUCTED)
        return;
    // Holds a reference to itself so the layout survives while resources load and script callbacks
    // run.
    SmartPtr<GameNode> keep(this);
    WaitForResources();
    const BoxF box = GetGlobalBoundingRect();
    // The bounds start as the global bounding rectangle of the built objects, or all zero when it
    // is empty.
    bounds = box.IsEmpty() ? BoxF(0.0f, 0.0f, 0.0f, 0.0f) : box;
    // A windowed layout takes its bounds from a first child whose ID contains "BACKGROUND", so the
    // frame fits the background.
    if (!isFullscreen()) {
        auto* background = dynamic_cast<TarnwoodObject*>(GetFirstChild());
        if (background && background->GetID().find("BACKGROUND") != std::string::npos)
            bounds = BoxF(background->GetX(), background->GetY(), background->GetX() + background->GetWidth(),
                          background->GetY() + background->GetHeight());
    }
    SetPosition(bounds.left, bounds.top);
    SetSize(bounds.right - bounds.left, bounds.bottom - bounds.top);
    // Objects were placed in screen terms; moving the layout to the bounds' top left needs each
    // one shifted back, e.g. bounds at 200,100 move an object at 250,150 to 50,50.
    for (const std::string& name : objectNames)
        if (TarnwoodObject* object = getObjectByName(name))
            object->SetPosition(object->GetX() - GetX(), object->GetY() - GetY());
    CreateButtons();
    OnInitialize();
    SetLayoutState(HIDDEN);
}

void Layout::CreateButtons()
{
    std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock();
    auto guiImage = [&](const char* name) { return resources ? resources->GetSectionImage("gui", name) : nullptr; };
    if (!isFullscreen()) {
        // Only a windowed layout gets a close button, placed a set offset from the right edge;
        // clicking it hides the layout it targets.
        SmartPtr<Button> close(new Button(GetWidth() + GameServices::ConstantFloat("POI_CLOSE_X_OFFSET"),
                                          GameServices::ConstantFloat("POI_CLOSE_Y_OFFSET"), this,
                                          [](BaseObject* target, BaseObject*) {
                                              if (auto* layout = dynamic_cast<Layout*>(target))
                                                  layout->hide();
                                              return 0;
                                          },
                                          guiImage("BUTTON_GOAL_CLOSE")));
        close->SetAnchorPoint(kAnchorTopRight);
        close->SetName("BUTTON_LAYOUT_CLOSE");
        GameNode::AddChild(close.Get(), this);
        closeButton.Set(close.Get());
    }
    // The tips button starts disabled, invisible and transparent, a set offset from the bottom
    // right corner.
    SmartPtr<Button> tips(new Button(GetWidth() + GameServices::ConstantFloat("TIPS_X_OFFSET"),
                                     GetHeight() + GameServices::ConstantFloat("TIPS_Y_OFFSET"), this,
                                     &Layout::OnClickTipsButton, guiImage("BUTTON_TIPS")));
    tips->SetAnchorPoint(kAnchorBottomRight);
    tips->SetName("BUTTON_PUZZLE_TIPS");
    tips->SetEnabled(false);
    tips->SetVisible(false);
    tips->SetAlpha(0.0f);
    GameNode::AddChild(tips.Get(), this);
    tipsButton.Set(tips.Get());

    SmartPtr<ParticleEffect> highlight(new ParticleEffect(
        resources ? resources->GetParticleLibrary("particles", "PARTICLE_PUZZLE_TIPS_HIGHLIGHT") : nullptr));
    // The highlight is centred on the tips button (its position less its anchor offset plus half
    // its size) and put behind the button.
    highlight->SetPosition(tips->GetX() - tips->GetAnchorPoint().x + 0.5f * tips->GetWidth(),
                           tips->GetY() - tips->GetAnchorPoint().y + 0.5f * tips->GetHeight());
    GameNode::MoveBehind(highlight.Get(), tips.Get());
    tipsHighlight.Set(highlight.Get());
}

void Layout::InputOff()
{
    SetSelfInputActive(false);
    SetChildrenInputActive(false);
}

void Layout::show()
{
    // The self reference keeps the layout alive through initialize and the script callbacks.
    SmartPtr<GameNode> keep(this);
    initialize();
    // Shows only from HIDDEN; a layout already showing, or one whose construct has not run, stays
    // as it is.
    if (state != HIDDEN)
        return;
    if (GameNode* parent = GetParent())
        GameNode::AddChild(this, parent);
    InputOff();
    // show leaves the layout INACTIVE and without input; Activate is needed to make it visible and
    // interactive.
    SetLayoutState(INACTIVE);
    OnShow();
    // A restore shows again the rooms that were shown: no new show.
    const GameServices& services = GameServices::Get();
    if (!services.isLoading || !services.isLoading())
        showCount = AddClamped(showCount, 1);
}

void Layout::Activate()
{
    // Activate and Deactivate both start from INACTIVE, the state that show and hide both leave
    // behind; the one that follows decides whether the layout ends up interactive or hidden.
    if (state != INACTIVE)
        return;
    SetVisible(true);
    SetSuspended(false);
    SetSelfInputActive(true);
    SetChildrenInputActive(true);
    SetLayoutState(ACTIVE);
    OnActivate();
}

void Layout::hide()
{
    // hide only drops input and goes to INACTIVE; the layout stays visible until Deactivate hides
    // and suspends it.
    if (state != ACTIVE)
        return;
    SmartPtr<GameNode> keep(this);
    InputOff();
    SetLayoutState(INACTIVE);
    OnHide();
    hideCount = AddClamped(hideCount, 1);
}

void Layout::Deactivate()
{
    if (state != INACTIVE)
        return;
    SetVisible(false);
    SetSuspended(true);
    InputOff();
    SetLayoutState(HIDDEN);
    OnDeactivate();
}

void Layout::QuickShow()
{
    // Does nothing while active or once quick play is set, so show runs through here at most once
    // per flag.
    if (state == ACTIVE || quickPlay)
        return;
    quickPlay = true;
    show();
}

// ---------------------------------------------------------------------------
// Objects and resources

TarnwoodObject* Layout::getObjectByName(const std::string& name) const
{
    auto found = objects.find(name);
    // Returns null for an unknown name or an object whose weak pointer has expired.
    return found == objects.end() ? nullptr : static_cast<TarnwoodObject*>(found->second.Lock().Get());
}

TarnwoodObject* Layout::getObjectByIdx(int index) const
{
    if (index < 0 || index >= objectNames.Size())
        return nullptr;
    return getObjectByName(objectNames[index]);
}

void Layout::LoadObjectImages()
{
    // Skipped during a game load and when nothing marked the images dirty; MarkImagesDirty sets
    // the flag again.
    if (GameServices::Loading() || !imagesDirty)
        return;
    for (const std::string& name : objectNames) {
        TarnwoodObject* object = getObjectByName(name);
        if (!object || !object->GetLayoutData())
            continue;
        const int objectState = object->GetState();
        // Only locked, idle and active objects get their layout image back; objects in other
        // states keep the image they have.
        if (objectState == TarnwoodObjectState::LOCKED || objectState == TarnwoodObjectState::IDLE ||
            objectState == TarnwoodObjectState::ACTIVE)
            object->SetImage(object->GetLayoutData()->GetImage());
    }
    imagesDirty = false;
}

void Layout::loadResources()
{
    if (std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock())
        resources->startLoading(sectionName);
}

void Layout::WaitForResources()
{
    std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock();
    // Waits only when startLoading reports something to load for the section.
    if (!resources || !resources->startLoading(sectionName))
        return;
    // Loads on this thread when no loader thread runs, so the wait always ends.
    resources->WaitForLoading();
}

void Layout::unloadResources()
{
    SmartPtr<GameNode> keep(this);
    // A copy of the names is walked, so the list can change while objects switch state.
    const OvVector<std::string> names = objectNames;
    for (const std::string& name : names)
        if (TarnwoodObject* object = getObjectByName(name))
            object->SwitchState(TarnwoodObjectState::DONE);
    if (std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock())
        resources->UnloadSectionItems(sectionName);
}

// ---------------------------------------------------------------------------
// Queries

bool Layout::isFullscreen() const
{
    const float w = static_cast<float>(GameServices::Get().screenWidth);
    const float h = static_cast<float>(GameServices::Get().screenHeight);
    const float width = bounds.right - bounds.left;
    const float height = bounds.bottom - bounds.top;
    // Fullscreen means bounds equal to the screen, or a non-empty box covering it: on a 1024x768
    // screen, 0,0..2048,768 qualifies, while 100,0..2048,768 does not.
    if (bounds.left == 0.0f && bounds.top == 0.0f && width == w && height == h)
        return true;
    return width > 0.0f && height > 0.0f && bounds.left <= 0.0f && bounds.top <= 0.0f && bounds.right >= w &&
           bounds.bottom >= h;
}

bool Layout::isTop() const
{
    GameNode* parent = GetParent();
    if (!parent)
        return false;
    const GameNode* lastVisible = nullptr;
    // The layout is on top when it is the last visible child of its parent; without a parent it
    // never is.
    for (GameNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->IsVisible())
            lastVisible = child;
    return lastVisible == this;
}

GameNode* Layout::GetNodeLayout()
{
    GameNode* scene = GameServices::GameScene();
    return scene ? scene->FindChild("NODE_LAYOUT", true) : nullptr;
}

Layout* Layout::GetTopLayout()
{
    GameNode* nodeLayout = GetNodeLayout();
    if (!nodeLayout)
        return nullptr;
    Layout* top = nullptr;
    // The last visible Layout below NODE_LAYOUT wins; nodes of other types are skipped.
    for (GameNode* child = nodeLayout->GetFirstChild(); child; child = child->GetNextSibling())
        if (auto* layout = dynamic_cast<Layout*>(child); layout && layout->IsVisible())
            top = layout;
    return top;
}

Button* Layout::GetCloseButton() const
{
    return dynamic_cast<Button*>(closeButton.Lock().Get());
}

Button* Layout::GetTipsButton() const
{
    return dynamic_cast<Button*>(tipsButton.Lock().Get());
}

ParticleEffect* Layout::GetTipsHighlight() const
{
    return dynamic_cast<ParticleEffect*>(tipsHighlight.Lock().Get());
}
