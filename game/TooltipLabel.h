#pragma once
// Small text sprites: a tooltip that sizes itself to its text label
// "LABEL_TEXT", an object label that follows a node inside an area, and the
// exit label of the layouts.

#include "engine/core/base/RefCount.h"
#include "engine/scene/AnchorPoint.h"
#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

#include <string>

namespace Ov2 {
class Label;
}

class TooltipLabel : public Ov2::Sprite, public Ov2::iGuiMethod
{
public:
    class _Factory : public Ov2::SetupNodeFactory<TooltipLabel> {};

    // Each does nothing without a "LABEL_TEXT" below the label.
    void SetText(const std::string& text);
    // Only when the text table has the key.
    void SetTextKey(const std::string& key);
    void SetAlignH(int align);
    // The anchor of the text label (the label's own anchor is the sprite's).
    void SetAnchorPoint(Ov2::AnchorPoint::Type type);
    // Takes the size of the label with everything below it.
    virtual void UpdateLayout();

protected:
    Ov2::Label* TextLabel();
};

// A tooltip that follows a node at an offset and stays inside an area.
class ObjectLabel : public TooltipLabel
{
public:
    class _Factory : public Ov2::SetupNodeFactory<ObjectLabel> {};

    // The sprite's keys, the text label's anchor as its own, then
    // "clientOffsetX", "clientOffsetY", "areaMinX", "areaMaxX", "areaMinY",
    // "areaMaxY".
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    void UpdateLayout() override;

    void SetObject(Ov2::GameNode* node);
    // The followed node while it lives.
    Ov2::GameNode* GetObject() const;

private:
    float clientOffsetX = 0.0f;
    float clientOffsetY = 0.0f;
    float areaLeft = 0.0f;
    float areaTop = 0.0f;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    Ov2::WeakPtr<Ov2::GameNode> object;
};

// The layouts' exit label.
class LocationLabel : public TooltipLabel
{
public:
    class _Factory : public Ov2::SetupNodeFactory<LocationLabel> {};
};
