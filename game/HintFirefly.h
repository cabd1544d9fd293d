#pragma once
// The hint firefly: idles in a small area (wandering, now and then shaking
// its wings) and, when sent, turns toward an object, flies there, circles it
// in loops of fire, flares, fades out and returns to its resting place.

#include "engine/core/base/RefCount.h"
#include "engine/scene/GameNode.h"

#include <memory>
#include <string>

namespace Ov2 {
class Modifier;
class ModifierRotation;
class PolygonF;
class Sprite;
} // namespace Ov2

class TarnwoodObject;

enum HintFireflyState
{
    FIREFLY_NONE = 0,
    FIREFLY_IDLE = 1,
    FIREFLY_SHAKE = 2,
    FIREFLY_MOVEMENT = 3,
    FIREFLY_FLYING = 4,
    FIREFLY_FLYING_TO_LIGHT = 5,
    FIREFLY_FLYING_LIGHT = 6,
    FIREFLY_FIRE_LOOPS = 8
};

class HintFirefly : public Ov2::GameNode
{
public:
    HintFirefly();
    ~HintFirefly() override;

    void SetArea(float x, float y, float width, float height);
    void Reset() override;
    bool Update(int ms) override;
    void Tick(int ms);
    bool IsFlying() const;
    void FlyToTarget();
    void FlyTo(float targetX, float targetY, float width, float height);
    void CancelFlight();
    void EnterState(int newState);

    // The flight angle toward (dx, dy): 0 up, growing clockwise.
    static float FlightAngle(float dx, float dy);
    // The body's turn toward (dx, dy): null when shorter than 1 ms; the
    // length in ms either way.
    std::shared_ptr<Ov2::ModifierRotation> CreateTurn(float dx, float dy, int& duration);
    // Centre, n loops of four points around it, centre again (not smoothed).
    static std::shared_ptr<Ov2::PolygonF> FireLoopPoints(float cx, float cy, float halfWidth, float halfHeight,
                                                         int loops);

    void SetTarget(TarnwoodObject* object, bool pending);
    bool HasTarget() const { return hasTarget; }
    int GetState() const { return state; }
    int GetIdleCountdown() const { return idleCountdown; }
    Ov2::Sprite* GetBody() const { return body.Get(); }
    Ov2::Sprite* GetShadow() const { return shadow.Get(); }
    float GetAreaLeft() const { return areaLeft; }
    float GetAreaTop() const { return areaTop; }
    float GetAreaWidth() const { return areaWidth; }
    float GetAreaHeight() const { return areaHeight; }

private:
    void Wander();
    void Shake();
    void FinishFlight();
    int Random(int low, int high) const;

    Ov2::SmartPtr<Ov2::Sprite> body;
    Ov2::SmartPtr<Ov2::Sprite> shadow;
    float areaLeft = 0.0f;
    float areaTop = 0.0f;
    float areaWidth = 0.0f;
    float areaHeight = 0.0f;
    int state = FIREFLY_NONE;
    int idleCountdown = 0;
    int lastDraw = -1;
    Ov2::WeakPtr<TarnwoodObject> target;
    bool hasTarget = false;
};
