/*
 * Shows the inventory model as a panel built from a blueprint, with one slot blueprint per object.
 * It takes every event except its own slot added and removed events. Each event refreshes
 * visibility, state switches and view updates rebuild the slots, and a found part of a group shown
 * as one also posts a slot event.
 */
#include "game/InventoryView.h"

#include "engine/scene/GameNode.h"
#include "game/Event.h"
#include "game/InventoryBase.h"
#include "game/Level.h"
#include "game/TarnwoodObject.h"

using namespace Ov2;

InventoryView::InventoryView(InventoryBase* model) : InventoryBaseView(model)
{
    // The panel root is built here at construction; Init only reads the layout and sets the block
    // prefix.
    root = CreateFromBlueprint("DEFAULT_INVENTORY");
}

InventoryView::~InventoryView()
{
    if (root)
        root->SetObsolete(true);
}

void InventoryView::Init()
{
    ReadLayout("DEFAULT_INVENTORY");
    AddBlockPrefix("blockInventoryUpdate_");
}

void InventoryView::AddSlot(TarnwoodObject* object, int index)
{
    AddSlot(object, CreateFromBlueprint("DEFAULT_INVENTORYOBJECT"), index);
}

bool InventoryView::IsInterested(Event& event)
{
    // Its own slot events are refused, so the events it posts through UpdateSlots don't come back
    // to it.
    return event.GetType() != EVENT_INVENTORYVIEW_OBJECT_ADDED && event.GetType() != EVENT_INVENTORYVIEW_OBJECT_REMOVED;
}

void InventoryView::Update(Event& event)
{
    UpdateVisibility();
    if (event.GetType() != EVENT_OBJECT_STATESWITCHED && event.GetType() != EVENT_VIEW_UPDATE)
        return;
    UpdateSlots(EVENT_INVENTORYVIEW_OBJECT_ADDED, EVENT_INVENTORYVIEW_OBJECT_REMOVED, "InventoryView::Update",
                ".\\game\\InventoryView");
    if (event.GetType() != EVENT_OBJECT_STATESWITCHED || !model || !model->level ||
        !Event::HasParameter(event, "object"))
        return;
    // A found part of a group shown as one flies to its parent's slot.
    TarnwoodObject* object = model->level->GetObject(Event::GetParameter(event, "object"));
    TarnwoodObject* parent = object ? object->GetGroupParent() : nullptr;
    if (object && object->GetState() == FOUND && object->IsPartOfGroup() && parent &&
        parent->IsShownAsGroupInInventory())
        PostSlotEvent(EVENT_INVENTORYVIEW_OBJECT_ADDED, *object, "InventoryView::Update", ".\\game\\InventoryView");
}
