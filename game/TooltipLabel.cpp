/*
 * Sizes a tooltip sprite to the bounds of its child text label, and places object labels beside a
 * followed scene node while keeping them inside a configured area. Each text, alignment or anchor
 * change goes through the child "LABEL_TEXT" and then reruns UpdateLayout; when that child is
 * missing, the call does nothing. ObjectLabel adds an offset to the node's global position, then
 * clamps each axis into the area read from properties.
 */
#include "game/TooltipLabel.h"

#include "engine/gui/Label.h"
#include "engine/scene/BoxF.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"

#include <algorithm>

using namespace Ov2;

Label* TooltipLabel::TextLabel()
{
    return dynamic_cast<Label*>(FindChild("LABEL_TEXT", true));
}

void TooltipLabel::SetText(const std::string& text)
{
    if (Label* label = TextLabel()) {
        label->SetText(text);
        UpdateLayout();
    }
}

void TooltipLabel::SetTextKey(const std::string& key)
{
    const SceneServices& services = SceneServices::Get();
    // Both service callbacks must be set and the key must be known; otherwise the text stays
    // unchanged.
    if (services.hasText && services.getText && services.hasText(key))
        SetText(services.getText(key));
}

void TooltipLabel::SetAlignH(int align)
{
    if (Label* label = TextLabel()) {
        label->SetAlignH(align);
        UpdateLayout();
    }
}

void TooltipLabel::SetAnchorPoint(AnchorPoint::Type type)
{
    if (Label* label = TextLabel()) {
        label->SetAnchorPoint(static_cast<int>(type));
        UpdateLayout();
    }
}

void TooltipLabel::UpdateLayout()
{
    const BoxF box = GetGlobalBoundingRect();
    // An empty bounding rect keeps the previous size instead of shrinking the sprite to zero.
    if (!box.IsEmpty())
        SetSize(box.right - box.left, box.bottom - box.top);
}

void ObjectLabel::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    // The sprite takes the text label's anchor, so the positioning and clamping in UpdateLayout
    // use that anchor.
    if (Label* label = TextLabel())
        Sprite::SetAnchorPoint(label->GetAnchorPoint());
    if (!node)
        return;
    const auto read = [&node](const char* key, float fallback) {
        std::shared_ptr<PropertyValue> value = node->GetValue(key);
        return value ? value->GetFloat() : fallback;
    };
    clientOffsetX = read("clientOffsetX", clientOffsetX);
    clientOffsetY = read("clientOffsetY", clientOffsetY);
    // The area is stored as an origin plus an extent: areaMinX 100 and areaMaxX 400 give left 100
    // and width 300. Absent keys give width 0, which turns clamping off on that axis.
    const float minX = read("areaMinX", 0.0f);
    const float minY = read("areaMinY", 0.0f);
    areaLeft = minX;
    areaWidth = read("areaMaxX", 0.0f) - minX;
    areaTop = minY;
    areaHeight = read("areaMaxY", 0.0f) - minY;
}

void ObjectLabel::SetObject(GameNode* node)
{
    object = node;
    UpdateLayout();
}

GameNode* ObjectLabel::GetObject() const
{
    return object.Lock().Get();
}

void ObjectLabel::UpdateLayout()
{
    TooltipLabel::UpdateLayout();
    // Without a live node, the label is placed at the origin before clamping.
    if (SmartPtr<GameNode> node = object.Lock()) {
        SetX(node->GetGlobalX() + clientOffsetX);
        SetY(node->GetGlobalY() + clientOffsetY);
    } else {
        SetX(0.0f);
        SetY(0.0f);
    }
    const float width = GetWidth();
    const float height = GetHeight();
    // min and max accept a negative extent: areaLeft 400 with width -300 still gives bounds from
    // 100 to 400.
    const float left = std::min(areaLeft, areaLeft + areaWidth);
    const float right = std::max(areaLeft, areaLeft + areaWidth);
    if (right - left > 0.0f) {
        // The anchor offset is added so the left edge lands on the bound. With left 100 and anchor
        // x 20, a label whose left is 50 moves to X 120. A label wider than the area ends with its
        // right edge on the bound, because the check that follows wins.
        if (GetLeft() < left)
            SetX(left + GetAnchorPoint().x);
        if (GetLeft() + width > right)
            SetX(right - width + GetAnchorPoint().x);
    }
    const float top = std::min(areaTop, areaTop + areaHeight);
    const float bottom = std::max(areaTop, areaTop + areaHeight);
    if (bottom - top > 0.0f) {
        if (GetTop() < top)
            SetY(top + GetAnchorPoint().y);
        if (GetTop() + height > bottom)
            SetY(bottom - height + GetAnchorPoint().y);
    }
}
