#pragma once
// The objects still to be found, with the fade-in of its heading.

#include "game/InventoryBase.h"

#include <memory>

class Event;

class ShoppingList : public InventoryBase
{
public:
    ShoppingList(const InventoryData& description, Level* level);
    // Construction, then each listed object of the level takes this list as
    // its shopping-list owner.
    static std::shared_ptr<ShoppingList> Create(const InventoryData& description, Level* level);

    bool IsHorizontal() const override { return !IsVertical(); }
    bool IsVertical() const override { return ViewIsVertical(); }
    int MaxScrollPosition() const override { return ViewMaxScrollPosition(); }
    void AnimateScroll() override { ViewAnimateScroll(); }

    // Makes, sets up and lists the view, which counts remaining parts.
    void CreateView();
    // Membership by object state, the list's scroll events, then the scroll
    // animation.
    void OnEvent(Event& event);

private:
    void FadeInHeading();
};
