#pragma once
// Turns input and game events into inventory actions: the panel opens on
// entering a close-up (once something was found) and closes back in a room,
// follows the toggle, open, close and scroll events, makes each slot
// clickable and moves objects between the list and the player's hand.

#include "engine/core/base/InputListener.h"
#include "engine/scene/GameNode.h"

#include <memory>

class Event;
class Inventory;
class TarnwoodObject;

class InventoryController : public Ov2::GameNode, public Ov2::iInputListener
{
public:
    explicit InventoryController(const std::shared_ptr<Inventory>& inventory);

    bool IsInputListener() const override { return true; }

    // The level hands it every game event.
    void OnEvent(Event& event);
    // The click of an inventory slot's object sprite (target: the object).
    static int OnClickObject(Ov2::BaseObject* target, Ov2::BaseObject* sender);

    // A press on the open panel is consumed and takes back a held object.
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    // The release of a drag over the open panel takes the object back.
    bool OnLeftUp(const Ov2::MouseMessageData* mouse) override;

    bool IsCloseUpOpenArmed() const { return closeUpOpenArmed; }

private:
    void OnLayoutSwitched();
    void BindSlot(Event& event);

    // Not owned: the level owns the inventory.
    std::weak_ptr<Inventory> inventory;
    bool closeUpOpenArmed = false;
};
