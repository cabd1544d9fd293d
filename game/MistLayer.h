#pragma once
// A sprite that drifts at a constant speed and wraps by its own size, so a
// wide mist image scrolls endlessly.

#include "engine/scene/Sprite.h"

class MistLayer : public Ov2::Sprite
{
public:
    class _Factory : public Ov2::SetupNodeFactory<MistLayer> {};

    MistLayer() = default;

    // The sprite's keys; "speedX", "speedY" in pixels per second (absent:
    // unchanged); clipped to the game area, which also gives a missing size.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    // A mist layer takes nothing from a script.
    void SetupFromLua(const Ov2::LuaVar&) override {}
    bool Update(int ms) override;

    float GetSpeedX() const { return speedX; }
    float GetSpeedY() const { return speedY; }

private:
    // Pixels per millisecond.
    float speedX = 0.0f;
    float speedY = 0.0f;
};
