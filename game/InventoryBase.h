#pragma once
// The model both object lists of a level share: an ordered list of the
// level's objects, a display mode, a scroll position, the object scale and
// the view that draws it.

#include "engine/core/base/RefCount.h"
#include "game/GameServices.h"
#include "game/InventoryData.h"
#include "game/MapList.h"

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {
class PropertyNode;
} // namespace Ov2

class InventoryBaseView;
class Level;
class TarnwoodObject;

class InventoryBase : public InventoryData
{
public:
    // Copies the description and creates the objects of its records that the
    // level lacks (existing ones are left alone).
    InventoryBase(const InventoryData& description, Level* level);
    // Removes the view from the ViewManager.
    ~InventoryBase() override;

    // Both require the view.
    virtual bool IsHorizontal() const { return false; }
    virtual bool IsVertical() const { return false; }
    // Counts objects, not rows: the objects minus the visible slots.
    virtual int MaxScrollPosition() const { return 0; }
    virtual void AnimateScroll() {}
    virtual void Load(const Ov2::PropertyNode& node);
    virtual void Save(Ov2::PropertyNode& node) const;

    bool Contains(const TarnwoodObject& object) const;
    // A present object is not added again; then scrolls to the end.
    void AddObject(TarnwoodObject* object, bool atFront);
    void InsertObjectAt(TarnwoodObject* object, int index);
    void RemoveObject(TarnwoodObject* object);
    bool CanScrollInc() const;
    void ScrollInc();
    void ScrollDec();
    const std::shared_ptr<InventoryBaseView>& GetView() const { return view; }
    // The view of the object's owning model of that kind while the model
    // holds it; null otherwise.
    static InventoryBaseView* ViewHolding(TarnwoodObject& object, InventoryModel which);

    MapList<TarnwoodObject*> objects;
    Level* level = nullptr;
    int mode = -1;
    int scrollPosition = 0;
    float objectScale = 1.0f;
    std::shared_ptr<InventoryBaseView> view;

protected:
    // The subclasses' shared rules over the view.
    bool ViewIsVertical() const;
    int ViewMaxScrollPosition() const;
    void ViewAnimateScroll();
    // Each record whose object the level holds, in order.
    void ForEachLevelObject(
        const std::function<void(TarnwoodObject& object, const std::shared_ptr<ObjectLocationData>& record)>& apply);

private:
    void ScrollToEnd();
    void ClampScroll();
};
