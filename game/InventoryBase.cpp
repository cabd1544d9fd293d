/*
 * Holds the ordered set of objects the player has gathered, plus a scroll position counted in
 * objects, for a view that shows a limited number of slots. The constructor makes sure every
 * object named in the description's locations exists in the level, so ForEachLevelObject and Load
 * can look each one up by ID. Adding objects scrolls to the end and removing clamps the position,
 * while ViewAnimateScroll moves the view's object strip toward its scroll target. Save and Load
 * store the mode, the position and the object IDs.
 */
#include "game/InventoryBase.h"

#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/script/Property.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/InventoryBaseView.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Ov2;

InventoryBase::InventoryBase(const InventoryData& description, Level* level) : InventoryData(description), level(level)
{
    if (!level)
        return;
    for (const auto& item : locations.Items()) {
        // Objects already in the level are kept; only missing IDs get a fresh TarnwoodObject.
        if (level->objects.Contains(item.first))
            continue;
        SmartPtr<TarnwoodObject> object(new TarnwoodObject(item.first));
        level->objects.Add(object->GetID(), object);
    }
}

InventoryBase::~InventoryBase()
{
    if (!view)
        return;
    // Takes the view out of the ViewManager so it is not left listed once the inventory is gone.
    if (std::shared_ptr<ViewManager> views = ViewManager::GetInstance())
        views->RemoveView(view.get());
}

void InventoryBase::ForEachLevelObject(
    const std::function<void(TarnwoodObject& object, const std::shared_ptr<ObjectLocationData>& record)>& apply)
{
    if (!level)
        return;
    for (const auto& item : locations.Items())
        if (TarnwoodObject* object = level->GetObject(item.first))
            apply(*object, item.second);
}

InventoryBaseView* InventoryBase::ViewHolding(TarnwoodObject& object, InventoryModel which)
{
    // Picks the owner according to which. The view is returned only when that owner is an
    // InventoryBase, has a view and lists the object; otherwise the result is null.
    auto* model = dynamic_cast<InventoryBase*>(which == InventoryModel::Inventory ? object.GetInventory()
                                                                                   : object.GetShoppingList());
    return model && model->view && model->Contains(object) ? model->view.get() : nullptr;
}

bool InventoryBase::Contains(const TarnwoodObject& object) const
{
    return objects.Contains(object.GetID());
}

void InventoryBase::AddObject(TarnwoodObject* object, bool atFront)
{
    if (!object)
        return;
    if (atFront)
        objects.Insert(0, object->GetID(), object);
    else
        objects.Add(object->GetID(), object);
    // ScrollToEnd only ever raises the position, even after an insert at the front: with 7 objects
    // and 5 visible slots it moves to 2.
    ScrollToEnd();
}

void InventoryBase::InsertObjectAt(TarnwoodObject* object, int index)
{
    if (!object)
        return;
    // A negative index inserts at the front.
    objects.Insert(static_cast<size_t>(std::max(index, 0)), object->GetID(), object);
    ScrollToEnd();
}

void InventoryBase::RemoveObject(TarnwoodObject* object)
{
    objects.Remove(object);
    // A removal can lower the maximum, so the position is pulled down to it but never raised.
    ClampScroll();
}

bool InventoryBase::CanScrollInc() const
{
    return scrollPosition < MaxScrollPosition();
}

void InventoryBase::ScrollInc()
{
    if (CanScrollInc())
        ++scrollPosition;
}

void InventoryBase::ScrollDec()
{
    if (scrollPosition - 1 >= 0)
        --scrollPosition;
}

void InventoryBase::ScrollToEnd()
{
    const int maximum = MaxScrollPosition();
    if (scrollPosition < maximum)
        scrollPosition = maximum;
}

void InventoryBase::ClampScroll()
{
    const int maximum = MaxScrollPosition();
    if (scrollPosition > maximum)
        scrollPosition = maximum;
}

bool InventoryBase::ViewIsVertical() const
{
    return view && view->IsVertical();
}

int InventoryBase::ViewMaxScrollPosition() const
{
    if (!view)
        return 0;
    // The number of objects hidden past the visible slots, never below 0; it is 0 when there is no
    // view.
    return std::max(static_cast<int>(objects.Size()) - view->GetVisibleSlotCount(), 0);
}

void InventoryBase::ViewAnimateScroll()
{
    GameNode* strip = view ? view->GetObjectsNode() : nullptr;
    if (!strip)
        return;
    if (std::shared_ptr<AnimTree> tree = AnimTree::GetApplicationTree())
        tree->OnNodeRemoved(strip);
    const float x = strip->GetX();
    const float y = strip->GetY();
    float targetX = x;
    float targetY = y;
    float distance = 0.0f;
    const PointF target = view->GetScrollTarget();
    // Only the scroll axis moves: a horizontal view uses the target's x, a vertical one its y, and
    // the other coordinate stays put. A zero-length move or a missing game scene group adds no
    // modifier.
    if (IsHorizontal()) {
        targetX = target.x;
        distance = std::fabs(targetX - x);
    } else {
        targetY = target.y;
        distance = std::fabs(targetY - y);
    }
    const int duration = GameServices::DurationAtSpeed(distance, "INVENTORY_SCROLL_SPEED");
    std::shared_ptr<ModifierGroup> group = GameServices::GameSceneGroup();
    if (duration > 0 && group)
        group->AddChild(ModifierLocationLine::Create(strip, x, y, targetX, targetY, duration));
}

void InventoryBase::Save(PropertyNode& node) const
{
    node.AddValue(PropertyValue::FromTypedInt("state", "Integer", mode));
    // The mode and the position are stored as typed integers, and each object as an "Object" node
    // named by its ID, in list order, which Load reads back.
    node.AddValue(PropertyValue::FromTypedInt("position", "Integer", scrollPosition));
    std::shared_ptr<PropertyVector> list = node.AddVector("objects");
    for (const auto& item : objects.Items())
        list->AddNode(item.first, "Object");
}

void InventoryBase::Load(const PropertyNode& node)
{
    objects.Clear();
    // The modes the view knows: -1 (none yet), 0 detached, 1 and 2 shown.
    ReadSavedChoice(node, "state", mode, -1, 2);
    ReadSavedInt(node, "position", scrollPosition, 0, INT_MAX);
    // Only the objects of the list's records, each once (as play adds them),
    // in the saved order and without scrolling: the row shows as it was.
    std::shared_ptr<PropertyVector> list = node.GetVector("objects");
    if (list && level)
        for (const PropertyPtr& element : list->GetElements()) {
            if (!element || !element->IsNode() || !locations.Contains(element->GetId()))
                continue;
            if (TarnwoodObject* object = level->GetObject(element->GetId()))
                objects.Add(object->GetID(), object);
        }
    // The position counts objects: at most the list's, and once the view
    // exists at most its last.
    scrollPosition = std::min(scrollPosition, static_cast<int>(objects.Size()));
    if (view)
        ClampScroll();
}
