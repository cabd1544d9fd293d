/*
 * A sprite with a pixel-based inside test and a set of Lua functions bound into its self table at
 * construction. Each function takes the sprite as its first argument and forwards to a member. The
 * coordinate methods convert between screen space and a space measured from the sprite's top-left
 * corner, adding or removing the anchor offset. RegisterGameFactories makes this class and
 * InventoryButton known by name.
 */
#include "game/SpriteExt.h"

#include "engine/core/base/Quad.h"
#include "engine/scene/Image.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/ObjectFactory.h"
#include "game/InventoryButton.h"

#include <functional>

using namespace Ov2;

namespace {
// Pi divided by 180.
constexpr float kDegreesToRadians = 0.017453292f;
}

SpriteExt::SpriteExt(float x, float y, const std::shared_ptr<Image>& image) : Sprite(x, y, image)
{
    BindSpriteExtMethods();
}

SpriteExt::~SpriteExt() = default;

void SpriteExt::BindSpriteExtMethods()
{
    LuaVar& self = GetLuaSelf();
    // When the self table is not a Lua table, no script functions are bound.
    if (!self.IsTable())
        return;
    using S = SpriteExt*;
    // Each lambda receives the sprite pointer from the script call as its first argument.
    self["rotate"].SetFunction(std::function<void(S, int)>([](S s, int degrees) { s->Rotate(degrees); }));
    self["centerX"].SetFunction(std::function<float(S)>([](S s) { return s->CenterX(); }));
    self["centerY"].SetFunction(std::function<float(S)>([](S s) { return s->CenterY(); }));
    self["localX"].SetFunction(std::function<float(S, float, float)>([](S s, float x, float y) { return s->LocalX(x, y); }));
    self["localY"].SetFunction(std::function<float(S, float, float)>([](S s, float x, float y) { return s->LocalY(x, y); }));
    self["globalX"].SetFunction(
        std::function<float(S, float, float)>([](S s, float x, float y) { return s->GlobalX(x, y); }));
    self["globalY"].SetFunction(
        std::function<float(S, float, float)>([](S s, float x, float y) { return s->GlobalY(x, y); }));
    self["screenX"].SetFunction(std::function<float(S)>([](S s) { return s->ScreenX(); }));
    self["screenY"].SetFunction(std::function<float(S)>([](S s) { return s->ScreenY(); }));
    self["setClipRect"].SetFunction(std::function<void(S, float, float, float, float)>(
        [](S s, float x, float y, float w, float h) { s->SetClipRectangle(x, y, w, h); }));
    self["setHitmaskThreshold"].SetFunction(
        std::function<void(S, float)>([](S s, float threshold) { s->SetHitmaskThreshold(threshold); }));
}

void SpriteExt::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Sprite::SetupFromProperties(node);
    // Both bases read the same node: sprite keys first, then the hit-mask keys.
    iHitMask::SetupFromProperties(node);
}

void SpriteExt::SetupFromLua(const LuaVar& table)
{
    Sprite::SetupFromLua(table);
    iHitMask::SetupFromLua(table);
}

bool SpriteExt::IsInside(float x, float y)
{
    // The pixel test applies only with a threshold above 0 and an image. Otherwise the sprite's
    // box decides.
    if (GetThreshold() > 0.0f && GetImage())
        return IsHit(Sprite::GlobalToLocal(x, y));
    return Sprite::IsInside(x, y);
}

std::shared_ptr<ImageFrame> SpriteExt::GetOwnerImageFrame()
{
    std::shared_ptr<Image> image = GetImage();
    // The hit mask reads the first frame of the image, or null when there is no image.
    return image ? image->GetFirstFrame() : nullptr;
}

void SpriteExt::Rotate(int degrees)
{
    // Degrees are added to the current rotation in radians. 90 adds about 1.5708.
    SetRotation(GetRotation() + static_cast<float>(degrees) * kDegreesToRadians);
}

float SpriteExt::ScreenX()
{
    // The global position of the node's local origin.
    return GameNode::LocalToGlobal(0.0f, 0.0f).x;
}

float SpriteExt::ScreenY()
{
    return GameNode::LocalToGlobal(0.0f, 0.0f).y;
}

float SpriteExt::CenterX()
{
    // Shifts from the anchor back to the top-left corner, then adds half the size. At screen x 150
    // with anchor x 50 and width 100, the center is 150.
    return ScreenX() - GetAnchorPoint().x + 0.5f * GetWidth();
}

float SpriteExt::CenterY()
{
    return ScreenY() - GetAnchorPoint().y + 0.5f * GetHeight();
}

float SpriteExt::LocalX(float x, float y)
{
    // LocalX and LocalY add the anchor offset and GlobalX and GlobalY remove it, so the two pairs
    // undo each other.
    return GameNode::GlobalToLocal(x, y).x + GetAnchorPoint().x;
}

float SpriteExt::LocalY(float x, float y)
{
    return GameNode::GlobalToLocal(x, y).y + GetAnchorPoint().y;
}

float SpriteExt::GlobalX(float x, float y)
{
    return GameNode::LocalToGlobal(x - GetAnchorPoint().x, y - GetAnchorPoint().y).x;
}

float SpriteExt::GlobalY(float x, float y)
{
    return GameNode::LocalToGlobal(x - GetAnchorPoint().x, y - GetAnchorPoint().y).y;
}

void SpriteExt::SetClipRectangle(float x, float y, float width, float height)
{
    // The rectangle is wrapped in a Quad and set as the clip.
    SetClip(std::make_shared<Quad>(RectangleF(x, y, width, height)));
}

void RegisterGameFactories(ObjectFactory& factory)
{
    factory.RegisterFactory("SpriteExt", std::make_shared<SpriteExt::_Factory>());
    factory.RegisterFactory("InventoryButton", std::make_shared<InventoryButton::_Factory>());
}
