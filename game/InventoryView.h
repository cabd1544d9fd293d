/*
 * Declares the inventory panel view, which builds its root and slots from fixed blueprints and
 * reports the name "INVENTORY".
 */
#pragma once
// The inventory's panel ("DEFAULT_INVENTORY", slots "DEFAULT_INVENTORYOBJECT").

#include "game/InventoryBaseView.h"

class InventoryView : public InventoryBaseView
{
public:
    explicit InventoryView(InventoryBase* model);
    // Marks the panel obsolete.
    ~InventoryView() override;

    using InventoryBaseView::AddSlot;
    void AddSlot(TarnwoodObject* object, int index) override;
    void Init() override;

    // Refuses only the view's own slot events.
    bool IsInterested(Event& event) override;
    void Update(Event& event) override;
    std::string GetName() const override { return "INVENTORY"; }
};
