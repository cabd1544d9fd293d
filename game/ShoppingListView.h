#pragma once
// The shopping list's panel ("DEFAULT_SHOPPINGLIST", slots
// "DEFAULT_SHOPPINGLISTOBJECT").

#include "game/InventoryBaseView.h"

class ShoppingListView : public InventoryBaseView
{
public:
    explicit ShoppingListView(InventoryBase* model);
    // Marks the panel obsolete.
    ~ShoppingListView() override;

    using InventoryBaseView::AddSlot;
    void AddSlot(TarnwoodObject* object, int index) override;
    void Init() override;
    // Also while the object waits to fly into the list.
    bool IsUpdateBlocked(TarnwoodObject& object) override;

    bool IsInterested(Event& event) override;
    void Update(Event& event) override;
    std::string GetName() const override { return "SHOPPINGLIST"; }
};
