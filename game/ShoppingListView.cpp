/*
 * A view of the shopping list built from the "DEFAULT_SHOPPINGLIST" blueprint, with one
 * "DEFAULT_SHOPPINGLISTOBJECT" blueprint per slot. It refreshes its visibility on each event it
 * accepts and rebuilds slots on state switches and view updates.
 */
#include "game/ShoppingListView.h"

#include "engine/scene/GameNode.h"
#include "game/Event.h"
#include "game/Level.h"

using namespace Ov2;

ShoppingListView::ShoppingListView(InventoryBase* model) : InventoryBaseView(model)
{
    // The panel root is made at construction, and the destructor marks it obsolete.
    root = CreateFromBlueprint("DEFAULT_SHOPPINGLIST");
}

ShoppingListView::~ShoppingListView()
{
    if (root)
        root->SetObsolete(true);
}

void ShoppingListView::Init()
{
    ReadLayout("DEFAULT_SHOPPINGLIST");
    // Adds the "blockShoppingListUpdate_" prefix through AddBlockPrefix.
    AddBlockPrefix("blockShoppingListUpdate_");
}

void ShoppingListView::AddSlot(TarnwoodObject* object, int index)
{
    AddSlot(object, CreateFromBlueprint("DEFAULT_SHOPPINGLISTOBJECT"), index);
}

bool ShoppingListView::IsInterested(Event& event)
{
    // The view ignores the two event types it passes to UpdateSlots as its added and removed
    // events.
    return event.GetType() != EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED &&
           event.GetType() != EVENT_SHOPPINGLISTVIEW_OBJECT_REMOVED;
}

void ShoppingListView::Update(Event& event)
{
    UpdateVisibility();
    // Visibility is refreshed for every accepted event; slots only for these two types.
    if (event.GetType() == EVENT_OBJECT_STATESWITCHED || event.GetType() == EVENT_VIEW_UPDATE)
        UpdateSlots(EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED, EVENT_SHOPPINGLISTVIEW_OBJECT_REMOVED,
                    "ShoppingListView::Update", ".\\game\\ShoppingListView");
}

bool ShoppingListView::IsUpdateBlocked(TarnwoodObject& object)
{
    // An object queued for the shopping list by Level is also blocked.
    return InventoryBaseView::IsUpdateBlocked(object) || Level::IsQueuedForShoppingList(object);
}
