#pragma once
// The object sprite of an inventory slot: a drag of more than 5 pixels from
// a press on it takes the object into the player's hand.

#include "engine/core/base/RefCount.h"
#include "engine/gui/Button.h"

class TarnwoodObject;

class InventoryButton : public Ov2::Button
{
public:
    class _Factory : public Ov2::SetupNodeFactory<InventoryButton> {};

    bool OnMouseMove(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftUp(const Ov2::MouseMessageData* mouse) override;

    TarnwoodObject* GetObject() const;
    void SetObject(TarnwoodObject* value);

private:
    bool CanStartDrag();

    Ov2::WeakPtr<TarnwoodObject> object;
    bool dragArmed = false;
    float pressX = 0.0f;
    float pressY = 0.0f;
};
