/*
 * The sprite moves by its per-millisecond speed on each update and jumps back by one width or
 * height once it passes that far. It is clipped to the screen area, and a zero size takes the
 * screen size.
 */
#include "game/MistLayer.h"

#include "engine/script/Property.h"
#include "game/GameServices.h"

#include <cmath>

using namespace Ov2;

void MistLayer::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    if (node) {
        if (std::shared_ptr<PropertyValue> value = node->GetValue("speedX"))
            speedX = value->GetFloat() / 1000.0f;
        if (std::shared_ptr<PropertyValue> value = node->GetValue("speedY"))
            speedY = value->GetFloat() / 1000.0f;
    }
    const GameServices& services = GameServices::Get();
    const float width = static_cast<float>(services.screenWidth);
    const float height = static_cast<float>(services.screenHeight);
    SetClipRect(RectangleF(0.0f, 0.0f, width, height));
    // A width within 0.001 of zero counts as unset.
    if (std::fabs(GetWidth()) <= 0.001f)
        SetWidth(width);
    if (std::fabs(GetHeight()) <= 0.001f)
        SetHeight(height);
}

bool MistLayer::Update(int ms)
{
    const float dX = speedX * static_cast<float>(ms);
    const float dY = speedY * static_cast<float>(ms);
    float x = GetX() + dX;
    float y = GetY() + dY;
    const float w = GetWidth();
    const float h = GetHeight();
    // The wrap is checked only in the direction of travel. With w 1024, a rightward x of 1030
    // becomes 6; a leftward x of -1030 becomes -6.
    if (dX > 0.0f && x > w)
        x -= w;
    else if (dX < 0.0f && x < -w)
        x += w;
    if (dY > 0.0f && y > h)
        y -= h;
    else if (dY < 0.0f && y < -h)
        y += h;
    SetX(x);
    SetY(y);
    return Sprite::Update(ms);
}
