/*
 * Lets the player drag an object out of an open inventory. A left press inside the sprite arms a
 * drag only when the button is enabled, its object is FOUND, the object's inventory is an open
 * Inventory and nothing is held. A later move farther than kDragDistance from the press switches
 * the object to SELECTED and calls the setHeldDragged service. A release disarms the drag.
 */
#include "game/InventoryButton.h"

#include "game/GameServices.h"
#include "game/Inventory.h"
#include "game/TarnwoodObject.h"

#include <cmath>

using namespace Ov2;

namespace {

constexpr float kDragDistance = 5.0f;

} // namespace

TarnwoodObject* InventoryButton::GetObject() const
{
    return object.Lock().Get();
}

void InventoryButton::SetObject(TarnwoodObject* value)
{
    object = value;
}

bool InventoryButton::CanStartDrag()
{
    TarnwoodObject* shown = GetObject();
    if (!IsEnabled() || !shown || shown->GetState() != FOUND)
        return false;
    auto* inventory = dynamic_cast<Inventory*>(shown->GetInventory());
    const auto& held = GameServices::Get().getHeldObject;
    // An unset getHeldObject service counts as nothing held.
    return inventory && inventory->opened && !(held && held());
}

bool InventoryButton::OnLeftDown(const MouseMessageData* mouse)
{
    const bool consumed = Button::OnLeftDown(mouse);
    dragArmed = false;
    if (mouse && Sprite::IsInside(mouse->x, mouse->y) && CanStartDrag()) {
        dragArmed = true;
        pressX = mouse->x;
        pressY = mouse->y;
    }
    return consumed;
}

bool InventoryButton::OnMouseMove(const MouseMessageData* mouse)
{
    const bool consumed = Button::OnMouseMove(mouse);
    SmartPtr<TarnwoodObject> shown(GetObject());
    // Once the object is SELECTED, further moves do nothing.
    if (!mouse || !dragArmed || !shown || shown->GetState() == SELECTED)
        return consumed;
    // Straight-line distance: a move from 100,100 to 103,104 is exactly 5 and does not start the
    // drag, while 104,104 (about 5.66) does.
    if (std::hypot(mouse->x - pressX, mouse->y - pressY) > kDragDistance) {
        shown->SwitchState(SELECTED);
        if (const auto& setDragged = GameServices::Get().setHeldDragged)
            setDragged();
    }
    return consumed;
}

bool InventoryButton::OnLeftUp(const MouseMessageData* mouse)
{
    dragArmed = false;
    return Button::OnLeftUp(mouse);
}
