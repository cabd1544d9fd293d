/*
 * Records where a followed node is at most every timePoll seconds once it has moved at least
 * minDistance since the newest point, ages every point by the frame time and drops the expired
 * ones, and draws each pair of neighbouring points as one quad. Update appends and trims the
 * points, oldest first. Draw reads them and adds a head at the node's current place. Both use
 * lastX/lastY, the place of the newest point.
 */
#include "game/Trail.h"

#include "engine/core/base/MathUtils.h"
#include "engine/core/base/Polygon.h"
#include "engine/core/base/StringUtils.h"
#include "engine/render/Graphics.h"
#include "engine/script/Property.h"

#include <cmath>

using namespace Ov2;

// Any other text, the empty one too, gives mode 0, the mode the constructors start with.
int Trail::BlendModeOf(const std::string& blend)
{
    if (blend == "additive")
        return 1;
    if (blend == "multiply")
        return 3;
    return 0;
}

// The delegated constructor sets the draw mode and the starting place first, then every number
// here overwrites its 0.
Trail::Trail(const TrailSettings& settings, GameNode* followed) : Trail(followed)
{
    timePoll = settings.timePoll;
    timeLife = settings.timeLife;
    radiusStart = settings.radiusStart;
    radiusEnd = settings.radiusEnd;
    alphaStart = settings.alphaStart;
    alphaEnd = settings.alphaEnd;
    minDistance = settings.minDistance;
    colorStart = settings.colorStart;
    colorEnd = settings.colorEnd;
    SetBlendMode(BlendModeOf(settings.blend));
}

Trail::Trail(GameNode* followed) : colorStart(0u), colorEnd(0u), followed(followed)
{
    SetDrawMode(DrawColor);
    SetBlendMode(0);
    // Starting at the node's place keeps the first Update from seeing a jump from the origin;
    // without a node lastX/lastY stay 0.
    if (followed) {
        const PointF at = followed->GetPosition();
        lastX = at.x;
        lastY = at.y;
    }
}

void Trail::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    const auto readFloat = [&node](const char* key, float& value) {
        if (std::shared_ptr<PropertyValue> found = node->GetValue(key))
            value = found->GetFloat();
    };
    const auto readColor = [&node](const char* key, Color& value) {
        if (std::shared_ptr<PropertyValue> found = node->GetValue(key))
            value = Color(static_cast<uint32_t>(ParseInt(found->GetString())));
    };
    readFloat("timePoll", timePoll);
    readFloat("timeLife", timeLife);
    readFloat("radiusStart", radiusStart);
    readFloat("radiusEnd", radiusEnd);
    readFloat("alphaStart", alphaStart);
    readFloat("alphaEnd", alphaEnd);
    readColor("colorStart", colorStart);
    readColor("colorEnd", colorEnd);
}

bool Trail::Update(int ms)
{
    const float dt = static_cast<float>(ms) / 1000.0f;
    // The timer keeps running below zero while the node stands still, so the first move far enough
    // is recorded at once.
    pollTimer -= dt;
    if (SmartPtr<GameNode> node = followed.Lock()) {
        const PointF at = node->GetPosition();
        PointF d(at.x - lastX, at.y - lastY);
        const float dist = std::sqrt(d.x * d.x + d.y * d.y);
        // The 0.001 test keeps a zero vector from being normalized when minDistance is 0.
        if (std::fabs(dist) > 0.001f && dist >= minDistance) {
            NormalizeToLength(d, 1.0f);
            if (pollTimer <= 0.0f) {
                // The normal (d.y, -d.x) is perpendicular to the unit direction of motion: moving
                // right, (1, 0), gives (0, -1).
                points.PushBack(TrailPoint{at.x, at.y, d.y, -d.x, timeLife});
                pollTimer = timePoll;
                lastX = at.x;
                lastY = at.y;
            }
        }
    }
    for (TrailPoint& point : points)
        point.life -= dt;
    // Points are appended in time order with the same life, so all expired ones form a prefix;
    // erasing it keeps the rest in order.
    int dead = 0;
    while (dead < points.Size() && points[dead].life <= 0.0f)
        ++dead;
    if (dead > 0)
        points.Erase(points.begin(), points.begin() + dead);
    return Sprite::Update(ms);
}

void Trail::VertexPair(const TrailPoint& point, VertexPoint& outer, VertexPoint& inner) const
{
    // f runs from 0 for a fresh point to 1 at the end of its life: with timeLife 2 and life 0.5, f
    // is 0.75, so r is radiusStart plus three quarters of the way to radiusEnd.
    const float f = 1.0f - point.life / timeLife;
    const float r = radiusStart + (radiusEnd - radiusStart) * f;
    const float a = alphaStart + (alphaEnd - alphaStart) * f;
    const auto mix = [f](float from, float to) { return from + (to - from) * f; };
    const Color color(a, mix(colorStart.GetRed(), colorEnd.GetRed()), mix(colorStart.GetGreen(), colorEnd.GetGreen()),
                      mix(colorStart.GetBlue(), colorEnd.GetBlue()));
    // The two vertices lie r away on either side along the normal, so the ribbon is 2r wide there.
    outer = VertexPoint(point.x + r * point.nx, point.y + r * point.ny);
    inner = VertexPoint(point.x - r * point.nx, point.y - r * point.ny);
    outer.color = color;
    inner.color = color;
}

void Trail::Draw(iDrawContext& context)
{
    Sprite::Draw(context);
    auto* graphics = dynamic_cast<Graphics*>(&context);
    const int n = points.Size();
    // A life of 0 or less would divide by zero: nothing lives to be drawn.
    if (!graphics || n < 2 || timeLife <= 0.0f)
        return;
    graphics->Reset();
    graphics->TakeNodeState(*this, GetX(), GetY());

    // The head: where the followed node is now, at full width.
    TrailPoint head = points.Back();
    // Without a live node the head is the newest point at full life, so the last quad ends in
    // place at the start width.
    head.life = timeLife;
    if (SmartPtr<GameNode> node = followed.Lock()) {
        const PointF at = node->GetPosition();
        PointF d(at.x - lastX, at.y - lastY);
        NormalizeToLength(d, 1.0f);
        head = TrailPoint{at.x, at.y, d.y, -d.x, timeLife};
    }

    PolygonF strip;
    VertexPoint outer, inner, farOuter, farInner;
    for (int i = 0; i < n; ++i) {
        // Each quad joins a point to the next; the last joins the newest point to the head, so n
        // points give n quads.
        const TrailPoint& far = i + 1 < n ? points[i + 1] : head;
        VertexPair(points[i], outer, inner);
        VertexPair(far, farOuter, farInner);
        strip.Clear();
        strip.AddPoint(outer);
        strip.AddPoint(inner);
        strip.AddPoint(farInner);
        strip.AddPoint(farOuter);
        strip.Reverse();
        graphics->DrawPolygon(strip, nullptr, true);
    }
    graphics->SetChangedByNode();
}
