#pragma once
// Draws an object list: a panel made from a template with one slot per
// object of the model, on a grid that scrolls in one direction. On the
// events that may change the list it adds and removes slots, moves the rest
// into place, updates each slot's look and announces every added and
// removed slot with an event.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/Rectangle.h"
#include "engine/core/base/RefCount.h"
#include "game/EventManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ov2 {
class GameNode;
class Label;
class Sprite;
} // namespace Ov2

class InventoryBase;
class TarnwoodObject;

class InventoryBaseView : public Ov2::BaseObject, public iView
{
public:
    explicit InventoryBaseView(InventoryBase* model);
    // Releases the slots (the objects node's children) and the lists.
    ~InventoryBaseView() override;

    // Makes the slot from the view's slot template (the base has none).
    virtual void AddSlot(TarnwoodObject* object, int index);
    // A block animation (prefix + identifier) runs for the object.
    virtual bool IsUpdateBlocked(TarnwoodObject& object);
    virtual void Init() {}

    // iView: the base only follows the model's mode.
    bool IsInterested(Event&) override { return true; }
    void Update(Event&) override { UpdateVisibility(); }
    std::string GetName() const override { return std::string(); }

    void ReadLayout(const std::string& layoutName);
    void AddBlockPrefix(const std::string& prefix) { blockPrefixes.push_back(prefix); }
    void ClearSlots();

    // In root space: the background sprite, or the root's rectangle of the
    // dimensions (edges included) without one.
    bool HitTest(float x, float y);
    bool HitTestObject(float x, float y, TarnwoodObject& object);
    // Where the objects strip rests at the model's scroll position.
    Ov2::PointF GetScrollTarget() const;
    // How far the strip still has to scroll (along the view's direction).
    Ov2::PointF GetScrollOffset();
    float GetSlotX(int index) const;
    float GetSlotY(int index) const;
    int GetRowCount() const;
    int GetColumnCount() const;
    int GetVisibleSlotCount() const;

    Ov2::GameNode* GetObjectsNode() const;
    static Ov2::GameNode* GetUIFrontNode(Ov2::GameNode* sprite);
    bool HasToggleButton() const { return GetToggleButton() != nullptr; }
    Ov2::GameNode* GetToggleButton() const;
    bool HasSlotObjectSprite(TarnwoodObject& object) const { return GetSlotObjectSprite(object) != nullptr; }
    Ov2::Sprite* GetSlotObjectSprite(TarnwoodObject& object) const;
    bool HasSlotCountLabel(TarnwoodObject& object) const { return GetSlotCountLabel(object) != nullptr; }
    Ov2::Label* GetSlotCountLabel(TarnwoodObject& object) const;
    bool HasSlotBackNormal(TarnwoodObject& object) const { return GetSlotBackNormal(object) != nullptr; }
    Ov2::GameNode* GetSlotBackNormal(TarnwoodObject& object) const;
    bool HasSlotBackLight(TarnwoodObject& object) const { return GetSlotBackLight(object) != nullptr; }
    Ov2::GameNode* GetSlotBackLight(TarnwoodObject& object) const;
    bool HasBackground() const { return GetBackground() != nullptr; }
    Ov2::Sprite* GetBackground() const;

    bool IsVertical() const { return vertical; }
    const Ov2::RectangleF& GetSlotRect() const { return *slotRect; }
    const Ov2::RectangleF& GetDimensions() const { return *dimensions; }
    void SetCountsRemaining(bool remaining) { countsRemaining = remaining; }
    void SetHost(Ov2::GameNode* node) { host = node; }
    Ov2::GameNode* GetHost() const { return host.Lock().Get(); }
    Ov2::GameNode* GetRoot() const { return root.Get(); }
    InventoryBase* GetModel() const { return model; }
    // The slot node of the object; null when it has none.
    Ov2::GameNode* GetSlot(const TarnwoodObject& object) const;

protected:
    // A new node of the blueprint; null, with a log line, when the data
    // have none.
    static Ov2::SmartPtr<Ov2::GameNode> CreateFromBlueprint(const char* blueprint);
    // Posts an added or removed event for the object with the sender.
    static void PostSlotEvent(int type, TarnwoodObject& object, const char* sender, const char* file);
    // Visibility and attachment of the root by the model's mode.
    void UpdateVisibility();
    // The shared step of Update for events 12 and 19: slots added, updated
    // and removed; the added and removed events posted with the sender.
    void UpdateSlots(int addedEvent, int removedEvent, const char* sender, const char* file);
    // Places a slot node made by a subclass.
    void AddSlot(TarnwoodObject* object, const Ov2::SmartPtr<Ov2::GameNode>& slot, int index);
    void MoveSlot(int index, TarnwoodObject& object);
    void UpdateSlotAppearance(TarnwoodObject& object);
    // Takes out the slots whose objects the model no longer holds.
    std::vector<Ov2::SmartPtr<TarnwoodObject>> RemoveStaleSlots();
    Ov2::GameNode* FindInSlot(const TarnwoodObject& object, const char* name) const;

    InventoryBase* model = nullptr;
    Ov2::WeakPtr<Ov2::GameNode> host;
    Ov2::SmartPtr<Ov2::GameNode> root;
    std::map<TarnwoodObject*, Ov2::SmartPtr<Ov2::GameNode>> slots;
    // The reverse map holds the objects alive while they have slots.
    std::map<Ov2::GameNode*, Ov2::SmartPtr<TarnwoodObject>> slotObjects;
    std::shared_ptr<Ov2::RectangleF> slotRect;
    std::shared_ptr<Ov2::RectangleF> dimensions;
    bool vertical = false;
    bool countsRemaining = false;
    std::vector<std::string> blockPrefixes;
};
