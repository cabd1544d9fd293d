#pragma once

#include "engine/scene/ModifierFraction.h"

#include <functional>
#include <memory>

namespace Ov2 {

class PolygonF;

// Base of the steps that move their target. The position goes through a
// replaceable setter (a particle effect moves its emitter instead of the
// node); without one the node's SetX and SetY are used. Either way only the
// axes whose move flag is set change: the setter gets the flags as setX and
// setY.
class ModifierLocation : public ModifierFraction
{
public:
    using PositionSetter = std::function<void(GameNode& node, float x, float y, bool setX, bool setY)>;

    ModifierLocation(const EasingPair& easing, float startX, float startY, int duration, int loops);

    void SetMoveAxes(bool x, bool y)
    {
        m_MoveX = x;
        m_MoveY = y;
    }
    bool MovesX() const { return m_MoveX; }
    bool MovesY() const { return m_MoveY; }
    void SetPositionSetter(PositionSetter setter) { m_Setter = std::move(setter); }

protected:
    // Puts the live target at (x, y).
    void MoveTarget(float x, float y);

    float m_StartX;
    float m_StartY;

private:
    bool m_MoveX = true;
    bool m_MoveY = true;
    PositionSetter m_Setter;
};

// Moves along a straight line.
class ModifierLocationLine : public ModifierLocation
{
public:
    ModifierLocationLine(const EasingPair& easing, float startX, float startY, float endX, float endY, int duration,
                         uint32_t options);

    void OnStart() override;

    // From where the node is when the step starts to (x, y), or by (x, y)
    // when relative.
    static std::shared_ptr<ModifierLocationLine> Create(GameNode* node, float x, float y, int duration, bool relative,
                                                        int easingKind);
    // From (fromX, fromY) to (toX, toY); an axis whose two values are equal
    // does not move. (With integer literals for every argument the form
    // above is chosen: pass floats.)
    static std::shared_ptr<ModifierLocationLine> Create(GameNode* node, float fromX, float fromY, float toX,
                                                        float toY, int duration, int easingKind = 0);
    // By (0, dy) from where the node is when the step starts; linear, y only.
    static std::shared_ptr<ModifierLocationLine> CreateVertical(GameNode* node, float dy, int duration);

protected:
    void Apply() override;

private:
    float m_EndX;
    float m_EndY;
};

// Moves along the points of a polygon (closed: back to the first point),
// at even speed over the path's length; each loop takes the duration.
class ModifierLocationPolygonicPath : public ModifierLocation
{
public:
    ModifierLocationPolygonicPath(const EasingPair& easing, const std::shared_ptr<PolygonF>& path, int duration,
                                  int loops);

    void Finish() override;
    void OnLoop(bool last) override;

    static std::shared_ptr<ModifierLocationPolygonicPath> Create(GameNode* node, const std::shared_ptr<PolygonF>& path,
                                                                 int duration, int loops, int easingKind);

protected:
    // Follows the path up to the distance of the current progress.
    void Apply() override;

private:

    std::shared_ptr<PolygonF> m_Path;
    double m_PathLength = 0.0;
    double m_Travelled = 0.0;
    double m_SegmentStart = 0.0;
    int m_Segment = 0;
};

} // namespace Ov2
