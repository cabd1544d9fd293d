// Layout: input, scrolling, pages and exits.
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/SceneServices.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"
#include "game/TooltipLabel.h"

#include <cmath>

using namespace Ov2;

namespace {
// Anchor and easing codes: arrows and labels are centred, and the scroll's two legs use the
// ease-in and ease-out curves.
constexpr int kAnchorCenter = 4;
constexpr int kEaseIn = 2;
constexpr int kEaseOut = 3;

float ScreenWidth()
{
    return static_cast<float>(GameServices::Get().screenWidth);
}

float ScreenHeight()
{
    return static_cast<float>(GameServices::Get().screenHeight);
}

int KeyCode(const KeyboardMessageData* key)
{
    // The key code wins; a zero code falls back to the character, and a null message gives 0.
    return key ? (key->key != 0 ? key->key : key->character) : 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Input

bool Layout::CanAcceptInput() const
{
    const GameServices& services = GameServices::Get();
    const bool cutscene = services.isCutscenePlaying && services.isCutscenePlaying();
    // Input needs an active layout with no scroll, cutscene, blocking animation, or puzzle start
    // or solve in progress, their animations included.
    return state == ACTIVE && !scrolling && !cutscene && blockingAnimations.IsEmpty() && !starting &&
           !startingAnimation && !solving && !solvingAnimation;
}

void Layout::UpdateInput()
{
    const bool accept = CanAcceptInput();
    if (accept == IsSelfInputActive())
        return;
    SetSelfInputActive(accept);
    SetChildrenInputActive(accept);
}

void Layout::SetInputActiveFromScript(bool active)
{
    // The children's flag is set on every call, even when the layout's own flag already matches.
    if (active != IsSelfInputActive())
        SetSelfInputActive(active);
    SetChildrenInputActive(active);
}

bool Layout::OnKeyDown(const KeyboardMessageData* key)
{
    SmartPtr<GameNode> keep(this);
    // Both the script and the scene handler always run; the key counts as handled if either takes
    // it.
    const bool script = OnKeyDownScript(KeyCode(key));
    const GameServices& services = GameServices::Get();
    const bool scene = services.sceneKey && services.sceneKey(key, true);
    return script || scene;
}

bool Layout::OnKeyUp(const KeyboardMessageData* key)
{
    SmartPtr<GameNode> keep(this);
    const bool script = OnKeyUpScript(KeyCode(key));
    const GameServices& services = GameServices::Get();
    const bool scene = services.sceneKey && services.sceneKey(key, false);
    return script || scene;
}

bool Layout::OnMouseMove(const MouseMessageData* mouse)
{
    // The mouse handlers report every message as handled, whatever the callbacks return.
    if (mouse)
        OnMouseMoved(mouse->x, mouse->y);
    return true;
}

bool Layout::OnLeftDown(const MouseMessageData* mouse)
{
    // Only one press reaches the callback while armed; the flag is cleared here, so further
    // presses are ignored until it is armed again.
    if (mouseDownArmed && mouse) {
        mouseDownArmed = false;
        OnMouseDown(mouse->x, mouse->y);
    }
    return true;
}

bool Layout::OnLeftUp(const MouseMessageData* mouse)
{
    if (mouseUpArmed && mouse) {
        mouseUpArmed = false;
        const GameServices& services = GameServices::Get();
        // While drag pickup is on, the release also plays as a press before the release itself.
        if (services.isDragPickup && services.isDragPickup())
            OnMouseDown(mouse->x, mouse->y);
        OnMouseUp(mouse->x, mouse->y);
    }
    return true;
}

bool Layout::OnRightDown(const MouseMessageData* mouse)
{
    if (mouse)
        OnMouseRightDown(mouse->x, mouse->y);
    return true;
}

bool Layout::OnRightUp(const MouseMessageData* mouse)
{
    if (mouse)
        OnMouseRightUp(mouse->x, mouse->y);
    return true;
}

void Layout::animationStart(const std::string& name)
{
    CallScript("onAnimationStart", name);
    // An animation whose name contains "_blocking" is tracked and blocks input until it finishes;
    // other names only reach the script.
    if (name.find("_blocking") == std::string::npos)
        return;
    blockingAnimations.PushBack(name);
    UpdateInput();
}

void Layout::animationFinish(const std::string& name)
{
    CallScript("onAnimationFinish", name);
    if (name.find("_blocking") == std::string::npos)
        return;
    // Only the first matching entry is erased, so an animation started twice must finish twice
    // before input returns.
    for (auto it = blockingAnimations.begin(); it != blockingAnimations.end(); ++it) {
        if (*it == name) {
            blockingAnimations.Erase(it, it + 1);
            break;
        }
    }
    UpdateInput();
}

// ---------------------------------------------------------------------------
// Scrolling

void Layout::scrollToXY(float x, float y)
{
    AnimateScroll(GetX(), GetY(), x, y);
}

void Layout::scrollToObject(TarnwoodObject* object)
{
    // Only a fullscreen layout scrolls to an object's page; a windowed one stays put.
    if (isFullscreen())
        ScrollToPage(GetObjectPage(object));
}

void Layout::ScrollToPage(int page)
{
    const float w = ScreenWidth();
    float targetX = -(static_cast<float>(page) * w);
    // The last page is clamped to the right edge: width 2500 on a 1024 screen gives page 2 a
    // target of -2048, leaving 452 pixels, so the target becomes 1024 - 2500 = -1476.
    if (w > GetWidth() + targetX)
        targetX = w - GetWidth();
    scrollToXY(targetX, GetY());
}

void Layout::AnimateScroll(float x0, float y0, float x1, float y1)
{
    // Without movement no scroll starts: callbacks, counters and input stay untouched.
    if (x1 == x0 && y1 == y0)
        return;
    // Direction is judged by distance from x 0: moving toward it counts as a left scroll, away
    // from it as a right one.
    if (std::fabs(x1) < std::fabs(x0))
        scrollLeftCount = AddClamped(scrollLeftCount, 1);
    else if (std::fabs(x1) > std::fabs(x0))
        scrollRightCount = AddClamped(scrollRightCount, 1);
    // The scroll runs in two legs meeting at the midpoint, each with its own duration and optional
    // easing taken from the game constants.
    const float mx = x0 + (x1 - x0) * 0.5f;
    const float my = y0 + (y1 - y0) * 0.5f;
    const int inDuration = GameServices::ConstantInt("LAYOUT_SCROLLIN_DURATION");
    const int outDuration = GameServices::ConstantInt("LAYOUT_SCROLLOUT_DURATION");
    const bool easeIn = GameServices::ConstantBool("LAYOUT_SCROLLIN_EASEIN");
    const bool easeOut = GameServices::ConstantBool("LAYOUT_SCROLLOUT_EASEOUT");

    std::shared_ptr<ModifierGroup> group = AnimTree::CreateSceneGroup("Scroll");
    // Each modifier is added as a child of the previous step, chaining the start callback, the
    // first leg, the second leg and the finish callback.
    ModifierPtr step = group->AddChild(ModifierMethod<Layout>::Create(this, &Layout::OnScrollStart));
    if (inDuration > 0)
        step = step->AddChild(ModifierLocationLine::Create(this, x0, y0, mx, my, inDuration, easeIn ? kEaseIn : 0));
    if (outDuration > 0)
        step = step->AddChild(ModifierLocationLine::Create(this, mx, my, x1, y1, outDuration, easeOut ? kEaseOut : 0));
    step->AddChild(ModifierMethod<Layout>::Create(this, &Layout::OnScrollFinish));
    // The target is kept so OnScrollFinish can set the final position even when a leg was left out
    // for zero duration.
    scrollTargetX = x1;
    scrollTargetY = y1;
    scrolling = true;
    UpdateInput();
}

void Layout::OnScrollStart()
{
    CallScript("onScrollStart");
    // Exit arrows, labels and the hint sparkle belong to the old view and are removed as the
    // scroll starts.
    UpdateInput();
    GameServices::CancelHintSparkle();
    removeExitArrows();
    removeExitLabels();
}

void Layout::OnScrollFinish()
{
    SmartPtr<GameNode> keep(this);
    // A leg without time is left out: the room still arrives, at once.
    if (scrolling)
        SetPosition(scrollTargetX, scrollTargetY);
    CallScript("onScrollFinish");
    scrollTargetX = -1.0f;
    scrollTargetY = -1.0f;
    scrolling = false;
    UpdateInput();
    const GameServices& services = GameServices::Get();
    if (services.reaimFirefly)
        services.reaimFirefly();
}

int Layout::GetPageCount() const
{
    const float w = ScreenWidth();
    // Pages are screen widths, rounded up: width 2500 on a 1024 screen gives 3; a zero screen
    // width gives 0.
    return w > 0.0f ? static_cast<int>(std::ceil(GetWidth() / w)) : 0;
}

int Layout::GetCurrentPage() const
{
    const float w = ScreenWidth();
    if (w <= 0.0f || !isFullscreen())
        return 0;
    // The page is the scrolled distance in screen widths, rounded up: x -1024 gives 1, and x -512
    // also gives 1; a windowed layout is always on page 0.
    return static_cast<int>(std::ceil(std::fabs(GetX()) / w));
}

int Layout::GetObjectPage(TarnwoodObject* object) const
{
    const float w = ScreenWidth();
    const float width = GetWidth();
    // A null object, an object of another layout or a zero screen width all give page 0.
    if (!object || object->GetLayout() != this || width < 0.0f || w <= 0.0f)
        return 0;
    const float ox = object->GetX();
    // Object x is in layout space; x 1100 on a 1024 screen falls in [1024, 2048) and gives page 1,
    // while x below 0 or past the last page gives 0.
    for (int k = 0; static_cast<float>(k) * w <= width; ++k)
        if (static_cast<float>(k) * w <= ox && ox < static_cast<float>(k + 1) * w)
            return k;
    return 0;
}

int Layout::GetObjectVerticalPage(TarnwoodObject* object) const
{
    const float h = ScreenHeight();
    if (!object || object->GetLayout() != this || h <= 0.0f)
        return 0;
    const float oy = object->GetY();
    int k = 0;
    // Vertical pages count up from the bottom: height 1536 on a 768 screen gives 0 for y in [768,
    // 1536) and 1 for y in [0, 768).
    for (float b = static_cast<float>(static_cast<int>(GetHeight())); b >= 0.0f; b -= h, ++k)
        if (b > oy && b - h <= oy)
            return k;
    return 0;
}

bool Layout::isScrollable() const
{
    return GetWidth() > ScreenWidth() || GetHeight() > ScreenHeight();
}

// ---------------------------------------------------------------------------
// Exits

LuaVar Layout::ExitEntry(TarnwoodObject* object)
{
    // The script's mExits table is keyed by each exit object's script self; anything that is not a
    // table yields an empty value.
    LuaVar exits = GetLuaSelf().Get("mExits");
    if (!exits.IsTable() || !object)
        return LuaVar();
    LuaVar entry = exits[object->GetLuaSelf()].Value();
    return entry.IsTable() ? entry : LuaVar();
}

bool Layout::ShowsExit(TarnwoodObject* object)
{
    const int objectState = object->GetState();
    // An exit shows only for an active or locked exit object on the current page; the object must
    // not be null.
    return (objectState == TarnwoodObjectState::ACTIVE || objectState == TarnwoodObjectState::LOCKED) &&
           object->IsExit() && GetObjectPage(object) == GetCurrentPage();
}

PointF Layout::RootCentreInLayout(TarnwoodObject* object)
{
    // The centre in root coordinates, turned into the layout's space where
    // the arrow and the label live.
    const PointF global = object->GetGlobalPosition();
    const float x = global.x - object->GetAnchorPoint().x + 0.5f * object->GetWidth();
    const float y = global.y - object->GetAnchorPoint().y + 0.5f * object->GetHeight();
    return GameNode::GlobalToLocal(x, y);
}

void Layout::showExitArrows()
{
    const OvVector<std::string> names = objectNames;
    for (const std::string& name : names)
        if (TarnwoodObject* object = getObjectByName(name); object && ShowsExit(object))
            showExitArrow(object);
}

void Layout::showExitArrow(TarnwoodObject* object)
{
    // One arrow per object: a second call for the same object does nothing.
    if (!object || exitArrows.count(object))
        return;
    const GameServices& services = GameServices::Get();
    SmartPtr<GameNode> node = services.createObject ? services.createObject("DEFAULT_LOCATION_ARROW") : nullptr;
    auto* arrow = dynamic_cast<Sprite*>(node.Get());
    // When the service is missing or the blueprint is not a Sprite, no arrow is made and nothing
    // is recorded.
    if (!arrow)
        return;
    PointF position = RootCentreInLayout(object);
    float angle = 0.0f;
    LuaVar entry = ExitEntry(object);
    // The entry's arrowX, arrowY and arrowAngle fields are read into the object's centre and the
    // angle 0 defaults.
    if (entry.IsTable()) {
        entry.GetFloat("arrowX", position.x);
        entry.GetFloat("arrowY", position.y);
        entry.GetFloat("arrowAngle", angle);
    }
    const std::string name = "ARROW_EXIT_" + object->GetID();
    arrow->SetPosition(position.x, position.y);
    arrow->SetRotation(angle);
    arrow->SetAnchorPoint(kAnchorCenter);
    arrow->SetPivotPoint(kAnchorCenter);
    arrow->SetName(name);
    GameNode::AddChild(arrow, this);
    // The arrow is kept by the object's address through a weak pointer, so RemoveExitNode can drop
    // it later.
    exitArrows[object].Set(arrow);
}

void Layout::showExitLabels()
{
    const OvVector<std::string> names = objectNames;
    for (const std::string& name : names)
        if (TarnwoodObject* object = getObjectByName(name); object && ShowsExit(object))
            showExitLabel(object);
}

void Layout::showExitLabel(TarnwoodObject* object)
{
    if (!object || exitLabels.count(object))
        return;
    const GameServices& services = GameServices::Get();
    SmartPtr<GameNode> node = services.createObject ? services.createObject("DEFAULT_LOCATION_LABEL") : nullptr;
    auto* label = dynamic_cast<LocationLabel*>(node.Get());
    if (!label)
        return;
    PointF position = RootCentreInLayout(object);
    float angle = 0.0f;
    int align = 0;
    int textAnchor = kAnchorCenter;
    // The text stays "ERROR" unless the entry targets a layout whose "TEXT_" key gives a non-empty
    // string.
    std::string text = "ERROR";
    LuaVar entry = ExitEntry(object);
    if (entry.IsTable()) {
        entry.GetFloat("labelX", position.x);
        entry.GetFloat("labelY", position.y);
        entry.GetFloat("labelAngle", angle);
        // Alignment and text anchor are taken only when the entry holds numbers for them.
        if (entry.Get("labelAlignH").IsNumber())
            align = entry.Get("labelAlignH").ToInt();
        if (entry.Get("labelAnchorpoint").IsNumber())
            textAnchor = entry.Get("labelAnchorpoint").ToInt();
        // Only a layout target names the text.
        if (auto* target = entry.Get("target").ToObject<Layout>()) {
            const std::string key = "TEXT_" + target->GetLayoutID();
            const auto& getText = SceneServices::Get().getText;
            const std::string found = getText ? getText(key) : std::string();
            if (!found.empty())
                text = found;
        }
    }
    const std::string name = "LABEL_EXIT_" + object->GetID();
    label->SetPosition(position.x, position.y);
    label->SetRotation(angle);
    label->SetAlignH(align);
    // The Sprite base anchor is centred separately from the label's own anchor, which takes
    // textAnchor.
    label->Sprite::SetAnchorPoint(kAnchorCenter);
    label->SetAnchorPoint(static_cast<AnchorPoint::Type>(textAnchor));
    label->SetPivotPoint(kAnchorCenter);
    label->SetName(name);
    label->SetText(text);
    GameNode::AddChild(label, this);
    exitLabels[object].Set(label);
}

void Layout::RemoveExitNode(ExitNodes& nodes, const TarnwoodObject* object)
{
    auto found = nodes.find(object);
    if (found == nodes.end())
        return;
    // A mark that still exists is made obsolete and hidden; the entry is erased either way.
    if (SmartPtr<GameNode> node = found->second.Lock()) {
        node->SetObsolete(true);
        node->SetVisible(false);
    }
    nodes.erase(found);
}

void Layout::removeExitArrowByObject(TarnwoodObject* object)
{
    RemoveExitNode(exitArrows, object);
}

void Layout::removeExitArrows()
{
    while (!exitArrows.empty())
        RemoveExitNode(exitArrows, exitArrows.begin()->first);
}

void Layout::removeExitArrowsExcept(TarnwoodObject* object)
{
    // Keys are gathered first because erasing while iterating the map would invalidate the
    // iterator.
    std::vector<const TarnwoodObject*> others;
    for (const auto& entry : exitArrows)
        if (entry.first != object)
            others.push_back(entry.first);
    for (const TarnwoodObject* other : others)
        RemoveExitNode(exitArrows, other);
}

void Layout::removeExitLabelByObject(TarnwoodObject* object)
{
    RemoveExitNode(exitLabels, object);
}

void Layout::removeExitLabels()
{
    while (!exitLabels.empty())
        RemoveExitNode(exitLabels, exitLabels.begin()->first);
}

void Layout::removeExitLabelsExcept(TarnwoodObject* object)
{
    std::vector<const TarnwoodObject*> others;
    for (const auto& entry : exitLabels)
        if (entry.first != object)
            others.push_back(entry.first);
    for (const TarnwoodObject* other : others)
        RemoveExitNode(exitLabels, other);
}
