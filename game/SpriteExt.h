#pragma once

#include "engine/scene/HitMask.h"
#include "engine/scene/Sprite.h"

#include <memory>

namespace Ov2 {
class ObjectFactory;
}

// The game's sprite: hit-tested by the visible pixels of its image once its
// threshold is above 0, with script methods for coordinates, rotation,
// clipping and the threshold stored in its own self table.
class SpriteExt : public Ov2::Sprite, public Ov2::iHitMask
{
public:
    // Made by the object factory ("SpriteExt") at (0, 0) without image.
    class _Factory : public Ov2::SetupNodeFactory<SpriteExt> {};

    SpriteExt(float x = 0.0f, float y = 0.0f, const std::shared_ptr<Ov2::Image>& image = nullptr);
    ~SpriteExt() override;

    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    void SetupFromLua(const Ov2::LuaVar& table) override;
    using Ov2::Sprite::Reset;
    using Ov2::Sprite::SaveToLua;
    bool IsInside(float x, float y) override;
    std::shared_ptr<Ov2::ImageFrame> GetOwnerImageFrame() override;

    // Script methods.
    void Rotate(int degrees);
    float CenterX();
    float CenterY();
    float LocalX(float x, float y);
    float LocalY(float x, float y);
    float GlobalX(float x, float y);
    float GlobalY(float x, float y);
    float ScreenX();
    float ScreenY();
    void SetClipRectangle(float x, float y, float width, float height);
    void SetHitmaskThreshold(float threshold) { SetThreshold(threshold); }

private:
    void BindSpriteExtMethods();
};

// Registers the game's class names ("SpriteExt", "InventoryButton") with the object factory;
// the program runs it after the engine's registration.
void RegisterGameFactories(Ov2::ObjectFactory& factory);
