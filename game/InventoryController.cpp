/*
 * Reacts to the events the level passes in and to mouse input over the panel, always through a
 * weakly held Inventory; once that is gone, OnEvent does nothing. Layout switches open the panel
 * after a delay in a non-fullscreen layout, once something in the level is FOUND, and close it
 * after a delay in a fullscreen layout unless an object is held. Each slot-added event hooks the
 * slot's sprite to OnClickObject, which swaps a held object into the clicked object's place and
 * selects the clicked one. After any event the model animates its scroll.
 */
#include "game/InventoryController.h"

#include "game/Event.h"
#include "game/EventManager.h"
#include "game/GameMessage.h"
#include "game/GameServices.h"
#include "game/Inventory.h"
#include "game/InventoryBaseView.h"
#include "game/InventoryButton.h"
#include "game/Layout.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"

using namespace Ov2;

namespace {

TarnwoodObject* HeldObject()
{
    const auto& held = GameServices::Get().getHeldObject;
    return held ? held() : nullptr;
}

// A closed panel, or one without a view, is never hit.
bool HitsOpenPanel(Inventory& inventory, const MouseMessageData& mouse)
{
    return inventory.opened && inventory.view && inventory.view->HitTest(mouse.x, mouse.y);
}

} // namespace

InventoryController::InventoryController(const std::shared_ptr<Inventory>& inventory)
    : GameNode(std::string()), inventory(inventory)
{
}

void InventoryController::OnEvent(Event& event)
{
    std::shared_ptr<Inventory> model = inventory.lock();
    if (!model)
        return;
    switch (event.GetType()) {
    case EVENT_LAYOUT_STATESWITCHED:
        OnLayoutSwitched();
        break;
    case EVENT_INVENTORY_SCROLLINC:
        if (model->CanScrollInc())
            model->ScrollInc();
        break;
    case EVENT_INVENTORY_SCROLLDEC:
        model->ScrollDec();
        break;
    case EVENT_INVENTORY_TOGGLE:
        // Toggle does not change the model itself. It posts open or close, and those cases act
        // only when the state differs.
        if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
            events->PostTypedEvent(model->opened ? EVENT_INVENTORY_CLOSE : EVENT_INVENTORY_OPEN,
                                   "InventoryController::OnEvent", __FILE__, __LINE__);
        break;
    case EVENT_INVENTORY_OPEN:
        // Opens with a delay of 0, unlike the timed opens on a layout switch.
        if (!model->opened)
            model->SetOpened(0, true);
        break;
    case EVENT_INVENTORY_CLOSE:
        if (model->opened)
            model->SetOpened(0, false);
        break;
    case EVENT_INVENTORYVIEW_OBJECT_ADDED:
        BindSlot(event);
        break;
    default:
        break;
    }
    // Runs for every event type, including those that changed nothing.
    model->AnimateScroll();
}

void InventoryController::OnLayoutSwitched()
{
    // Only called from OnEvent after the lock has succeeded there.
    std::shared_ptr<Inventory> model = inventory.lock();
    Layout* top = Layout::GetTopLayout();
    // A restore shows the rooms of a saved game with the panel as it was.
    const GameServices& services = GameServices::Get();
    if (!top || (services.isLoading && services.isLoading()))
        return;
    if (top->isFullscreen()) {
        if (model->opened && !HeldObject())
            model->SetOpened(GameServices::ConstantInt("INVENTORY_ANIMPOI_CLOSE_DELAY"), false);
        return;
    }
    if (model->opened)
        return;
    // Once set, closeUpOpenArmed is never cleared here, so the level's objects are counted only
    // until a FOUND one is seen.
    if (!closeUpOpenArmed) {
        int found = 0;
        if (model->level)
            for (const auto& item : model->level->objects.Items())
                if (item.second && item.second->GetState() == FOUND)
                    ++found;
        closeUpOpenArmed = found > 0;
        if (!closeUpOpenArmed)
            return;
    }
    model->SetOpened(GameServices::ConstantInt("INVENTORY_ANIMPOI_OPEN_DELAY"), true);
}

void InventoryController::BindSlot(Event& event)
{
    // A script may throw this event: only objects of the level are bound.
    std::shared_ptr<Inventory> model = inventory.lock();
    TarnwoodObject* object = model->level && Event::HasParameter(event, "object")
                                 ? model->level->GetObject(Event::GetParameter(event, "object"))
                                 : nullptr;
    if (!object || !model->view)
        return;
    TarnwoodObject* parent = object->GetGroupParent();
    // A member of a group shown as a group has no slot of its own, so nothing is bound.
    if (object->IsPartOfGroup() && parent && parent->IsShownAsGroupInInventory())
        return;
    Sprite* sprite = model->view->GetSlotObjectSprite(*object);
    // The sprite may be a gui method, an InventoryButton, both or neither, and each role is set
    // separately. A null sprite fails both casts.
    if (auto* method = dynamic_cast<iGuiMethod*>(sprite)) {
        method->SetTarget(object);
        method->m_NativeFunction = &InventoryController::OnClickObject;
    }
    if (auto* button = dynamic_cast<InventoryButton*>(sprite))
        button->SetObject(object);
}

int InventoryController::OnClickObject(BaseObject* target, BaseObject*)
{
    auto* object = dynamic_cast<TarnwoodObject*>(target);
    auto* model = object ? dynamic_cast<Inventory*>(object->GetInventory()) : nullptr;
    if (!model || !model->opened)
        return 0;
    // Keeps both objects alive across the list edits and state switches below.
    SmartPtr<GameNode> hold(object);
    SmartPtr<GameNode> held(HeldObject());
    if (object->GetState() == FOUND) {
        if (held) {
            const auto& items = model->objects.Items();
            // Searches from the end for the clicked object's index. The held object takes that
            // same index once the clicked one is removed, so clicking the object at index 2 puts
            // the held one at 2.
            for (size_t i = items.size(); i-- > 0;) {
                if (items[i].second != object)
                    continue;
                model->RemoveObject(object);
                model->InsertObjectAt(static_cast<TarnwoodObject*>(held.Get()), static_cast<int>(i));
                break;
            }
            static_cast<TarnwoodObject*>(held.Get())->SwitchState(FOUND);
        }
        object->SwitchState(SELECTED);
    } else if (object->IsGroup() && object->CountCollectedChildren() < object->GetGroupChildCount()) {
        if (std::shared_ptr<EventManager> events = EventManager::GetInstance())
            events->PostGoalOrMessageEvent(EVENT_MESSAGE_NEW, GM("MESSAGE_INVENTORYOBJECT_INCOMPLETE"),
                                           "InventoryController::OnClickObject", __FILE__, __LINE__);
    }
    return 0;
}

bool InventoryController::OnLeftDown(const MouseMessageData* mouse)
{
    std::shared_ptr<Inventory> model = inventory.lock();
    if (!mouse || !model || !model->opened || !model->view)
        return false;
    const bool hit = model->view->HitTest(mouse->x, mouse->y);
    // A press on the panel is consumed whether or not something is held. A held object returns to
    // FOUND.
    if (hit)
        if (TarnwoodObject* held = HeldObject())
            held->SwitchState(FOUND);
    return hit;
}

bool InventoryController::OnLeftUp(const MouseMessageData* mouse)
{
    const auto& dragged = GameServices::Get().isDragPickup;
    std::shared_ptr<Inventory> model = inventory.lock();
    // Only a release that ends a drag pickup counts. Without the isDragPickup service, nothing is
    // consumed.
    if (!mouse || !model || !dragged || !dragged())
        return false;
    if (!HitsOpenPanel(*model, *mouse))
        return false;
    if (TarnwoodObject* held = HeldObject())
        held->SwitchState(FOUND);
    return true;
}
