#pragma once
// A fading ribbon drawn behind a moving node.

#include "engine/core/base/Color.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/VertexPoint.h"
#include "engine/core/base/RefCount.h"
#include "engine/scene/Sprite.h"

#include <string>

// One recorded place of the followed node; life in seconds.
struct TrailPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    float life = 0.0f;
};

struct TrailSettings
{
    float timePoll = 0.0f;
    float timeLife = 0.0f;
    float radiusStart = 0.0f;
    float radiusEnd = 0.0f;
    float alphaStart = 0.0f;
    float alphaEnd = 0.0f;
    float minDistance = 0.0f;
    // "additive", "multiply"; anything else blends normally.
    std::string blend;
    Ov2::Color colorStart;
    Ov2::Color colorEnd;
};

// Every timePoll seconds while the followed node moves, records where it is;
// each point lives timeLife seconds. The live points are drawn as a strip of
// untextured quads in the followed node's parent space, narrowing and fading
// with age. The followed node is held weakly: once it is gone the trail only
// ages its points.
class Trail : public Ov2::Sprite
{
public:
    Trail(const TrailSettings& settings, Ov2::GameNode* followed);
    // Every number 0; meant to be set up from properties next.
    explicit Trail(Ov2::GameNode* followed);

    // "timePoll", "timeLife", "radiusStart", "radiusEnd", "alphaStart",
    // "alphaEnd" (floats), "colorStart", "colorEnd" (0xAARRGGBB); a missing
    // key keeps its value.
    void SetupFromProperties(const std::shared_ptr<Ov2::PropertyNode>& node) override;
    bool Update(int ms) override;
    void Draw(Ov2::iDrawContext& context) override;

    const Ov2::OvVector<TrailPoint>& GetPoints() const { return points; }

    // The blend mode of a blend text.
    static int BlendModeOf(const std::string& blend);

private:
    // Outer and inner vertex of a point.
    void VertexPair(const TrailPoint& point, Ov2::VertexPoint& outer, Ov2::VertexPoint& inner) const;

    Ov2::OvVector<TrailPoint> points;
    float pollTimer = 0.0f;
    float timePoll = 0.0f;
    float timeLife = 0.0f;
    float minDistance = 0.0f;
    float radiusStart = 0.0f;
    float radiusEnd = 0.0f;
    float alphaStart = 0.0f;
    float alphaEnd = 0.0f;
    float lastX = 0.0f;
    float lastY = 0.0f;
    Ov2::Color colorStart;
    Ov2::Color colorEnd;
    Ov2::WeakPtr<Ov2::GameNode> followed;
};
