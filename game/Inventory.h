#pragma once
// The player's inventory: the list of found objects on a panel that slides
// open and closed.

#include "game/InventoryBase.h"

#include <memory>

namespace Ov2 {
class BaseObject;
class GameNode;
class Modifier;
} // namespace Ov2

class Inventory : public InventoryBase
{
public:
    Inventory(const InventoryData& description, Level* level);
    // Construction, then each listed object of the level takes a copy of its
    // record, this inventory as its owner and its identifier as node name.
    static std::shared_ptr<Inventory> Create(const InventoryData& description, Level* level);

    bool IsHorizontal() const override { return !IsVertical(); }
    bool IsVertical() const override { return ViewIsVertical(); }
    int MaxScrollPosition() const override { return ViewMaxScrollPosition(); }
    void AnimateScroll() override { ViewAnimateScroll(); }
    void Load(const Ov2::PropertyNode& node) override;
    void Save(Ov2::PropertyNode& node) const override;

    // Makes, sets up and lists the view, binds the game scene's toggle
    // button, and takes the closed place from the panel (open: its height
    // higher).
    void CreateView();
    // The toggle button's click: ignored while the hint firefly flies.
    static int OnClickToggle(Ov2::BaseObject* target, Ov2::BaseObject* sender);
    // Sets opened at once; the slide starts after the delay.
    void SetOpened(int delay, bool open);
    bool IsOpened() const { return opened; }
    // "NODE_INVENTORY" below the sprite.
    static Ov2::GameNode* GetInventoryNode(Ov2::GameNode* sprite);

    bool opened = false;
    float openX = 0.0f;
    float openY = 0.0f;
    float closedX = 0.0f;
    float closedY = 0.0f;

private:
    void AnimateOpen(const std::shared_ptr<Ov2::Modifier>& parent);
    void AnimateClose(const std::shared_ptr<Ov2::Modifier>& parent);
};
