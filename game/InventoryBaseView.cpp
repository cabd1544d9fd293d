/*
 * Implements the drawing side of an object list. ReadLayout fills the slot rectangle and the panel
 * dimensions from a named property node, and the grid methods turn them into row and column counts
 * and slot positions. UpdateSlots walks a held copy of the model's list: it creates slots through
 * the virtual AddSlot, refreshes the look of existing ones and drops slots whose objects left the
 * model. It then places new slots hidden at their cell and animates the others there. slots and
 * slotObjects are kept in step as forward and reverse maps, and ClearSlots empties both together
 * with the objects node's children.
 */
#include "game/InventoryBaseView.h"

#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/Sprite.h"
#include "engine/script/Property.h"
#include "game/Event.h"
#include "game/GameServices.h"
#include "game/InventoryBase.h"
#include "game/ObjectLocationData.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

namespace {

// Grid counts from data: at least 1, and small enough that their product
// stays an int.
constexpr double kMaxCount = 10000.0;

// Rounds to the nearest int after capping at kMaxCount. NaN, zero, negatives and anything up to
// 1.0 give 1, so a grid never has zero rows or columns. For example, 2.6 gives 3 and 1e9 gives
// 10000.
int RoundCount(double value)
{
    // Written as a negation so that NaN also takes this branch.
    if (!(value > 1.0))
        return 1;
    return static_cast<int>(std::lround(std::min(value, kMaxCount)));
}

// A visible count along one axis: 0 for a gap narrower than half a slot.
int RoundSpan(double value)
{
    // Unlike RoundCount this may return 0. NaN and non-positive values give 0, and lround sends
    // 0.4 to 0 and 0.5 to 1.
    if (!(value > 0.0))
        return 0;
    return static_cast<int>(std::lround(std::min(value, kMaxCount)));
}

// Resets rect first, so a missing node or key leaves the fields of a default RectangleF or 0. With
// withOrigin false, x and y stay as the default left them.
void ReadRect(const PropertyNode* node, RectangleF& rect, bool withOrigin)
{
    rect = RectangleF();
    if (!node)
        return;
    // An absent key reads as 0.0f.
    auto read = [node](const char* key) {
        std::shared_ptr<PropertyValue> value = node->GetValue(key);
        return value ? value->GetFloat() : 0.0f;
    };
    if (withOrigin) {
        rect.x = read("x");
        rect.y = read("y");
    }
    rect.width = read("width");
    rect.height = read("height");
}

} // namespace

// Both rectangles exist from the start, so the grid methods can dereference them before ReadLayout
// has run.
InventoryBaseView::InventoryBaseView(InventoryBase* model)
    : model(model), slotRect(std::make_shared<RectangleF>()), dimensions(std::make_shared<RectangleF>())
{
}

InventoryBaseView::~InventoryBaseView()
{
    ClearSlots();
}

// The base makes no slot. UpdateSlots then posts the added event for the object but finds no slot
// for it when placing, so it skips the object.
void InventoryBaseView::AddSlot(TarnwoodObject*, int)
{
}

// Does nothing when there is no EventManager instance. The file comes from the caller, while the
// line passed is this one.
void InventoryBaseView::PostSlotEvent(int type, TarnwoodObject& object, const char* sender, const char* file)
{
    if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
        events->Post(Event::CreateForObject(type, object), sender, file, __LINE__);
}

// An unset createObject service is treated like data without the blueprint: a null node is
// returned and logged.
SmartPtr<GameNode> InventoryBaseView::CreateFromBlueprint(const char* blueprint)
{
    const auto& create = GameServices::Get().createObject;
    SmartPtr<GameNode> node = create ? create(blueprint) : SmartPtr<GameNode>();
    if (!node)
        LogPrintf("Inventory: the data make no %s\n", blueprint);
    return node;
}

// Looks up each registered prefix joined to the object's ID as an AnimTree modifier. With no
// prefixes, nothing blocks.
bool InventoryBaseView::IsUpdateBlocked(TarnwoodObject& object)
{
    for (const std::string& prefix : blockPrefixes)
        if (AnimTree::FindModifier(prefix + object.GetID()))
            return true;
    return false;
}

// Drops existing slots first, because their positions came from the previous layout. Without the
// getPropertyNode service or the layout node, the view becomes horizontal and both rectangles are
// reset through a null node.
void InventoryBaseView::ReadLayout(const std::string& layoutName)
{
    ClearSlots();
    const auto& getNode = GameServices::Get().getPropertyNode;
    std::shared_ptr<PropertyNode> layout = getNode ? getNode(layoutName) : nullptr;
    // Any scrolling value other than "vertical" means horizontal.
    vertical = layout && layout->GetString("scrolling") == "vertical";
    ReadRect(layout ? layout->GetNode("slot").get() : nullptr, *slotRect, true);
    ReadRect(layout ? layout->GetNode("dimensions").get() : nullptr, *dimensions, false);
}

void InventoryBaseView::ClearSlots()
{
    slots.clear();
    slotObjects.clear();
    GameNode::RemoveAllChildren(GetObjectsNode());
}

// ---------------------------------------------------------------------------
// Grid

int InventoryBaseView::GetRowCount() const
{
    // Counts the rows that fit the panel height, with the slot height first rounded to whole
    // pixels. Height 300 with a slot of 95.6 gives 300 / 96 = 3.125, so 3 rows. A slot height of 0
    // or less gives 1 row.
    const float sh = slotRect->height;
    return sh > 0.0f ? RoundCount(dimensions->height / std::round(sh)) : 1;
}

int InventoryBaseView::GetColumnCount() const
{
    // Same rule across the width. A vertical list uses this as the number of cells in each row.
    const float sw = slotRect->width;
    return sw > 0.0f ? RoundCount(dimensions->width / std::round(sw)) : 1;
}

// Counts the slots that fit along the scrolling axis, without rounding the slot size, times the
// cells across. A vertical panel 500 high with 120-high slots and 4 columns gives lround(4.17) =
// 4, times 4 = 16. Unlike the grid counts, this can be 0.
int InventoryBaseView::GetVisibleSlotCount() const
{
    if (vertical)
        return slotRect->height > 0.0f ? RoundSpan(dimensions->height / slotRect->height) * GetColumnCount() : 1;
    return slotRect->width > 0.0f ? RoundSpan(dimensions->width / slotRect->width) * GetRowCount() : 1;
}

// Negative indices count as 0. A vertical list fills a row left to right, so x comes from the
// index modulo the columns and marks the cell's left edge. A horizontal list fills a column first,
// so x comes from the index divided by the rows, plus half a slot. Example: horizontal, 3 rows,
// width 80, x 10: index 7 lies in column 2, so x = 10 + 160 + 40 = 210.
float InventoryBaseView::GetSlotX(int index) const
{
    const int i = std::max(index, 0);
    const RectangleF& s = *slotRect;
    if (vertical)
        return s.x + s.width * static_cast<float>(i % GetColumnCount());
    return s.x + s.width * static_cast<float>(i / GetRowCount()) + s.width * 0.5f;
}

// Mirrors GetSlotX. In a vertical list the row is the index divided by the columns, and y is that
// row's centre. In a horizontal list y is the top of cell (index modulo rows). Example: vertical,
// 4 columns, height 100, y 0: index 9 lies in row 2, so y = 250.
float InventoryBaseView::GetSlotY(int index) const
{
    const int i = std::max(index, 0);
    const RectangleF& s = *slotRect;
    if (vertical)
        return s.y + s.height * static_cast<float>(i / GetColumnCount()) + s.height * 0.5f;
    return s.y + s.height * static_cast<float>(i % GetRowCount());
}

PointF InventoryBaseView::GetScrollTarget() const
{
    if (!model)
        return PointF(0.0f, 0.0f);
    // The strip moves against the scroll. Position 3 with 80-wide slots in a horizontal list gives
    // x = -240.
    const float slots = -static_cast<float>(model->scrollPosition);
    return vertical ? PointF(0.0f, slots * slotRect->height) : PointF(slots * slotRect->width, 0.0f);
}

// A strip at x -100 with a target of -240 gives 140. The other axis, and a missing objects node,
// give 0.
PointF InventoryBaseView::GetScrollOffset()
{
    GameNode* strip = GetObjectsNode();
    if (!strip)
        return PointF(0.0f, 0.0f);
    const PointF target = GetScrollTarget();
    return vertical ? PointF(0.0f, strip->GetY() - target.y) : PointF(strip->GetX() - target.x, 0.0f);
}

// ---------------------------------------------------------------------------
// Hit tests

bool InventoryBaseView::HitTest(float x, float y)
{
    // When a background exists, it alone decides, even for points inside the dimensions.
    if (Sprite* background = GetBackground())
        return background->IsInside(x, y);
    if (!root)
        return false;
    const float left = root->GetX();
    const float top = root->GetY();
    return x >= left && x <= left + dimensions->width && y >= top && y <= top + dimensions->height;
}

bool InventoryBaseView::HitTestObject(float x, float y, TarnwoodObject& object)
{
    // The panel test comes first, so a slot sprite lying outside the panel never hits. A slot
    // without an object sprite never hits either.
    if (!HitTest(x, y))
        return false;
    Sprite* sprite = GetSlotObjectSprite(object);
    return sprite && sprite->IsInside(x, y);
}

// ---------------------------------------------------------------------------
// Named nodes

GameNode* InventoryBaseView::GetObjectsNode() const
{
    // Null without a root. Every step that needs the strip then does nothing.
    return root ? root->FindChild("NODE_OBJECTS", true) : nullptr;
}

GameNode* InventoryBaseView::GetUIFrontNode(GameNode* sprite)
{
    return sprite ? sprite->FindChild("NODE_UI_FRONT", true) : nullptr;
}

GameNode* InventoryBaseView::GetToggleButton() const
{
    GameNode* scene = GameServices::GameScene();
    GameNode* front = GetUIFrontNode(scene);
    return front ? front->FindChild("BUTTON_TOGGLE", true) : nullptr;
}

GameNode* InventoryBaseView::GetSlot(const TarnwoodObject& object) const
{
    // The map keys are non-const pointers, hence the cast. The lookup does not change the object.
    auto found = slots.find(const_cast<TarnwoodObject*>(&object));
    return found == slots.end() ? nullptr : found->second.Get();
}

GameNode* InventoryBaseView::FindInSlot(const TarnwoodObject& object, const char* name) const
{
    GameNode* slot = GetSlot(object);
    return slot ? slot->FindChild(name, true) : nullptr;
}

Sprite* InventoryBaseView::GetSlotObjectSprite(TarnwoodObject& object) const
{
    return dynamic_cast<Sprite*>(FindInSlot(object, "SPRITE_OBJECT"));
}

Label* InventoryBaseView::GetSlotCountLabel(TarnwoodObject& object) const
{
    return dynamic_cast<Label*>(FindInSlot(object, "LABEL_NUM"));
}

GameNode* InventoryBaseView::GetSlotBackNormal(TarnwoodObject& object) const
{
    return FindInSlot(object, "SPRITE_BACK_NORMAL");
}

GameNode* InventoryBaseView::GetSlotBackLight(TarnwoodObject& object) const
{
    return FindInSlot(object, "SPRITE_BACK_LIGHT");
}

Sprite* InventoryBaseView::GetBackground() const
{
    return root ? dynamic_cast<Sprite*>(root->FindChild("SPRITE_BACKGROUND", true)) : nullptr;
}

// ---------------------------------------------------------------------------
// Updates

void InventoryBaseView::UpdateVisibility()
{
    // Modes 1 and 2 show the root. Mode 0 hides it, marks it obsolete and stops. Any other mode
    // hides it but still attaches it.
    if (!root || !model)
        return;
    root->SetVisible(model->mode == 1 || model->mode == 2);
    if (model->mode == 0) {
        root->SetObsolete(true);
        return;
    }
    // The host is held weakly, so a destroyed host skips the attach. The tree check keeps repeated
    // updates from adding the root twice.
    SmartPtr<GameNode> carrier = host.Lock();
    if (carrier && !GameNode::IsInSameTree(root.Get(), carrier.Get()))
        GameNode::AddChild(root.Get(), carrier.Get());
}

void InventoryBaseView::UpdateSlots(int addedEvent, int removedEvent, const char* sender, const char* file)
{
    if (!model)
        return;
    // The model's list may change while events are posted: work on a copy
    // that holds the objects.
    std::vector<SmartPtr<TarnwoodObject>> listed;
    for (const auto& item : model->objects.Items())
        listed.emplace_back(item.second);
    std::vector<TarnwoodObject*> added;
    // Pass one: new objects get a slot at their list index. Existing objects refresh their look
    // unless a block animation for them is running.
    for (size_t i = 0; i < listed.size(); ++i) {
        TarnwoodObject& object = *listed[i];
        if (!GetSlot(object)) {
            // A new slot shows its object's look (and a group's count) from the start.
            AddSlot(&object, static_cast<int>(i));
            UpdateSlotAppearance(object);
            added.push_back(&object);
            PostSlotEvent(addedEvent, object, sender, file);
        } else if (!IsUpdateBlocked(object)) {
            UpdateSlotAppearance(object);
        }
    }
    // Stale slots are removed after the additions, and the returned SmartPtrs keep each removed
    // object alive for its event.
    for (const SmartPtr<TarnwoodObject>& removed : RemoveStaleSlots())
        PostSlotEvent(removedEvent, *removed, sender, file);
    // Pass two uses the final indices. New slots jump hidden to their cell, while existing slots
    // glide there through MoveSlot, which also shows them.
    for (size_t j = 0; j < listed.size(); ++j) {
        TarnwoodObject& object = *listed[j];
        GameNode* slot = GetSlot(object);
        if (!slot)
            continue;
        if (std::find(added.begin(), added.end(), &object) != added.end()) {
            slot->SetPosition(GetSlotX(static_cast<int>(j)), GetSlotY(static_cast<int>(j)));
            slot->SetVisible(false);
        } else {
            MoveSlot(static_cast<int>(j), object);
        }
    }
}

void InventoryBaseView::AddSlot(TarnwoodObject* object, const SmartPtr<GameNode>& slot, int index)
{
    GameNode* strip = GetObjectsNode();
    // Refuses a null object or slot, a missing objects node, and an object that already has a
    // slot, so no object gets two.
    if (!object || !slot || !strip || GetSlot(*object))
        return;
    slot->SetName(object->GetID());
    GameNode::AddChild(slot.Get(), strip);
    // Registers the slot in both maps before the sprite lookup, because GetSlotObjectSprite finds
    // the sprite through slots.
    slots[object] = slot;
    slotObjects[slot.Get()] = SmartPtr<TarnwoodObject>(object);
    if (Sprite* sprite = GetSlotObjectSprite(*object)) {
        // Image and alpha come from the object's inventory record when it has one. The scale comes
        // from the model, or is 1 without one.
        if (const std::shared_ptr<ObjectLocationData>& record = object->GetInventoryData()) {
            sprite->SetImage(record->GetImage());
            sprite->SetAlpha(record->alpha);
        }
        sprite->SetScale(model ? model->objectScale : 1.0f);
    }
    slot->SetPosition(GetSlotX(index), GetSlotY(index));
}

void InventoryBaseView::MoveSlot(int index, TarnwoodObject& object)
{
    GameNode* slot = GetSlot(object);
    if (!slot)
        return;
    // Passes the slot to the application AnimTree's OnNodeRemoved before a new line movement
    // starts.
    if (std::shared_ptr<AnimTree> tree = AnimTree::GetApplicationTree())
        tree->OnNodeRemoved(slot);
    const float x = slot->GetX();
    const float y = slot->GetY();
    const float targetX = GetSlotX(index);
    const float targetY = GetSlotY(index);
    // The duration follows the larger axis distance: moving 240 across and 30 down uses 240.
    const float distance = std::max(std::fabs(targetX - x), std::fabs(targetY - y));
    const int duration = GameServices::DurationAtSpeed(distance, "INVENTORY_SCROLLITEM_SPEED");
    // Without a scene modifier group, the slot jumps to its cell. Either way it ends visible,
    // which reveals slots that UpdateSlots placed hidden.
    if (std::shared_ptr<ModifierGroup> group = GameServices::GameSceneGroup())
        group->AddChild(ModifierLocationLine::Create(slot, x, y, targetX, targetY, duration));
    else
        slot->SetPosition(targetX, targetY);
    slot->SetVisible(true);
}

void InventoryBaseView::UpdateSlotAppearance(TarnwoodObject& object)
{
    const int state = object.GetState();
    // HIDDEN and ACTIVE objects are still to be found and show the light background; every other
    // state shows the normal one. A SELECTED object hides only its sprite.
    const bool toFind = state == HIDDEN || state == ACTIVE;
    const bool held = state == SELECTED;
    if (GameNode* sprite = GetSlotObjectSprite(object))
        sprite->SetVisible(!held);
    if (GameNode* normal = GetSlotBackNormal(object))
        normal->SetVisible(!toFind);
    if (GameNode* light = GetSlotBackLight(object))
        light->SetVisible(toFind);
    // Only groups with a count label get text. With 5 children and 2 collected, the label reads
    // 3/5 when countsRemaining is set and 2/5 otherwise.
    Label* label = object.IsGroup() ? GetSlotCountLabel(object) : nullptr;
    if (!label)
        return;
    const int total = object.GetGroupChildCount();
    const int collected = object.CountCollectedChildren();
    const int shown = countsRemaining ? total - collected : collected;
    label->SetText(std::to_string(shown) + "/" + std::to_string(total));
}

std::vector<SmartPtr<TarnwoodObject>> InventoryBaseView::RemoveStaleSlots()
{
    std::vector<SmartPtr<TarnwoodObject>> removed;
    for (auto it = slots.begin(); it != slots.end();) {
        // Without a model, every slot is stale.
        if (model && model->Contains(*it->first)) {
            ++it;
            continue;
        }
        SmartPtr<GameNode> slot = it->second;
        auto reverse = slotObjects.find(slot.Get());
        // Moves the SmartPtr out of the reverse map when present, otherwise wraps the key. erase
        // returns the next iterator, so the loop stays valid.
        removed.push_back(reverse != slotObjects.end() ? reverse->second : SmartPtr<TarnwoodObject>(it->first));
        if (reverse != slotObjects.end())
            slotObjects.erase(reverse);
        it = slots.erase(it);
        // The local slot copy keeps the node alive through SetObsolete after both map entries are
        // gone.
        slot->SetObsolete(true);
    }
    return removed;
}
