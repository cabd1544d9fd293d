/*
 * Drives the hint firefly, a node with a shadow sprite and a body sprite. While idle it shakes or
 * wanders at random inside its area. When asked, it flies to a target object, circles it in loops
 * of fire, flares, and resets off screen. Every state change goes through EnterState, which takes
 * the body's image, frame animation, shadow visibility and sound from the look table and restarts
 * the idle countdown. Motion is built as chains of modifiers in named groups under the game
 * scene's group. The names let later calls cancel wandering, shaking, frame animation or a flight.
 * Durations and counts come from the game's named constants.
 */
#include "game/HintFirefly.h"

#include "engine/core/base/Polygon.h"
#include "engine/core/base/Rand.h"
#include "engine/scene/AnchorPoint.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/Image.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierRotation.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sprite.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/TarnwoodObject.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

namespace {
constexpr float kPi = 3.14159265358979f;
// Milliseconds per radian: a full turn takes 1000 ms.
constexpr float kTurnMsPerRadian = 159.15494f;
constexpr int kShakeFrameMs = 10;
constexpr int kLightDelayMs = 100;
// This is the easing mode passed to the line and path movements.
constexpr int kEaseInOut = 1;
// Smoothing steps beyond this would only cost memory.
constexpr int kMaxSmoothSteps = 1000;

struct StateLook
{
    int state;
    const char* name;
    int frameMs; // 0: no frame animation
    int loops;   // -1 endless
    bool shadow;
    const char* sound;
};

// EnterState looks entries up by state. FIRE_LOOPS reuses the FLYING_LIGHT images, and
// FLYING_TO_LIGHT plays its frames once. IDLE and SHAKE get no frame animation here; Shake starts
// its own.
const StateLook kLooks[] = {
    {FIREFLY_IDLE, "IDLE", 0, 0, true, nullptr},
    {FIREFLY_SHAKE, "SHAKE", 0, 0, true, "FIREFLY_WINGS"},
    {FIREFLY_MOVEMENT, "MOVEMENT", 40, -1, true, nullptr},
    {FIREFLY_FLYING, "FLYING", 10, -1, false, "FIREFLY_FLYING"},
    {FIREFLY_FLYING_TO_LIGHT, "FLYING_TO_LIGHT", 10, 1, false, nullptr},
    {FIREFLY_FLYING_LIGHT, "FLYING_LIGHT", 10, -1, false, nullptr},
    {FIREFLY_FIRE_LOOPS, "FLYING_LIGHT", 10, -1, false, nullptr},
};

std::shared_ptr<Image> SceneGameImage(const std::string& name)
{
    const SceneServices& services = SceneServices::Get();
    // Without the service the image is null.
    return services.getSectionImage ? services.getSectionImage("scenegame", name) : nullptr;
}

void CancelNamedGroup(const char* name)
{
    if (std::shared_ptr<ModifierGroup> group = AnimTree::FindModifier(name))
        Modifier::Cancel(group);
}

std::shared_ptr<ModifierAlpha> Fade(Sprite* sprite, float to, int duration)
{
    auto fade = std::make_shared<ModifierAlpha>(to, duration);
    fade->SetTarget(sprite);
    return fade;
}

std::shared_ptr<ModifierScale> Scale(Sprite* sprite, float from, float to, int duration)
{
    auto scale = std::make_shared<ModifierScale>(GetEasingCurves(0), from, to, duration);
    scale->SetTarget(sprite);
    return scale;
}
} // namespace

HintFirefly::HintFirefly() : GameNode("HINT_FIREFLY")
{
    // The shadow is added before the body. EnterState then gives the body its idle image and
    // starts the idle countdown.
    shadow = SmartPtr<Sprite>(new Sprite(0.0f, 0.0f, SceneGameImage("HINT_BUG_SHADOW")));
    shadow->SetAnchorPoint(AnchorPoint::Center);
    GameNode::AddChild(shadow.Get(), this);
    body = SmartPtr<Sprite>(new Sprite());
    body->SetAnchorPoint(AnchorPoint::Center);
    GameNode::AddChild(body.Get(), this);
    EnterState(FIREFLY_IDLE);
}

HintFirefly::~HintFirefly() = default;

int HintFirefly::Random(int low, int high) const
{
    const std::shared_ptr<Ov2::Random>& source = GetRandomSource();
    // Without a random source every draw gives low, so Tick would always draw 0.
    return source ? source->RandomInt(low, high) : low;
}

void HintFirefly::SetArea(float x, float y, float width, float height)
{
    // The area is inset by a quarter of the body width on each side, using that width for both
    // axes. For a body 40 wide and an area from 0 to 400, left becomes 10 and width 380, so
    // positions range over 10..390.
    const float w = body ? body->GetWidth() : 0.0f;
    areaLeft = x + w / 4.0f;
    areaTop = y + w / 4.0f;
    areaWidth = width - w / 2.0f;
    areaHeight = height - w / 2.0f;
}

void HintFirefly::SetTarget(TarnwoodObject* object, bool pending)
{
    target = object;
    // The pending flag is stored apart from the object. FlyToTarget locks the object and does
    // nothing once locking fails.
    hasTarget = pending;
}

void HintFirefly::Reset()
{
    const float w = body ? body->GetWidth() : 0.0f;
    // The firefly starts one body width beyond the right screen edge. std::min keeps the base of
    // the random y at the area's upper edge even when the height is negative.
    const float x = static_cast<float>(GameServices::Get().screenWidth) + w;
    const float y = std::min(areaTop, areaTop + areaHeight) + static_cast<float>(Random(0, int(areaHeight)));
    SetPosition(x, y);
    EnterState(FIREFLY_IDLE);
    if (body) {
        body->SetScale(1.0f);
        body->SetAlpha(1.0f);
    }
    hasTarget = false;
}

bool HintFirefly::Update(int ms)
{
    Tick(ms);
    return false;
}

void HintFirefly::Tick(int ms)
{
    // Only the idle state counts down. While moving, shaking or flying the countdown pauses, and
    // EnterState restarts it on every change.
    if (state != FIREFLY_IDLE)
        return;
    idleCountdown -= ms;
    if (idleCountdown > 0)
        return;
    const int draw = Random(0, 2);
    // A draw of 1, or a repeat of the last draw, wanders; any other draw shakes. For example,
    // draws 0 then 0 give a shake and then a wander.
    if (draw == 1 || draw == lastDraw)
        Wander();
    else
        Shake();
    lastDraw = draw;
}

void HintFirefly::Wander()
{
    const float tx = std::min(areaLeft, areaLeft + areaWidth) + static_cast<float>(Random(0, int(areaWidth)));
    const float ty = std::min(areaTop, areaTop + areaHeight) + static_cast<float>(Random(0, int(areaHeight)));
    const float dx = tx - GetX();
    const float dy = ty - GetY();
    const float distance = std::sqrt(dx * dx + dy * dy);
    // For a target within 2 px nothing happens and the state stays idle. The countdown is not
    // restarted, so the next Tick draws again.
    if (distance <= 2.0f)
        return;
    EnterState(FIREFLY_MOVEMENT);
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "FireflyWander");
    int turnMs = 0;
    if (std::shared_ptr<ModifierRotation> turn = CreateTurn(dx, dy, turnMs))
        group->AddChild(turn);
    // The time grows with the distance. With a constant of 5 and a distance of 100 px, the move
    // takes 500 ms.
    const int moveMs = static_cast<int>(std::lround(GameServices::ConstantInt("FIREFLY_WALK_TIME_PER_PIXEL") * distance));
    ModifierPtr move = group->AddChild(ModifierLocationLine::Create(this, GetX(), GetY(), tx, ty, moveMs, kEaseInOut));
    // On arrival the state returns to idle, which also restarts the countdown.
    move->AddChild(ModifierMethodParam<HintFirefly, int>::Create(this, FIREFLY_IDLE, &HintFirefly::EnterState));
}

void HintFirefly::Shake()
{
    EnterState(FIREFLY_SHAKE);
    if (!body)
        return;
    std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "FireFlyShake");
    ModifierPtr frames = group->AddChild(ModifierFrame::Create(body.Get(), kShakeFrameMs, Random(1, 4)));
    frames->AddChild(ModifierMethodParam<HintFirefly, int>::Create(this, FIREFLY_IDLE, &HintFirefly::EnterState));
}

bool HintFirefly::IsFlying() const
{
    return AnimTree::FindModifier("FireFlyFlying") != nullptr;
}

void HintFirefly::FlyToTarget()
{
    SmartPtr<TarnwoodObject> object = target.Lock();
    if (!object)
        return;
    const std::shared_ptr<Image> image = object->GetImage();
    const std::shared_ptr<ImageFrame> frame = image ? image->GetFirstFrame() : nullptr;
    // A target without an image or frame has zero size. The flight then aims at the object's
    // origin, and the fire loops shrink to a single point.
    const float w = frame ? static_cast<float>(frame->GetWidth()) : 0.0f;
    const float h = frame ? static_cast<float>(frame->GetHeight()) : 0.0f;
    const PointF centre = object->LocalToGlobal(w / 2.0f, h / 2.0f);
    FlyTo(centre.x, centre.y, w, h);
}

float HintFirefly::FlightAngle(float dx, float dy)
{
    // The angle is measured clockwise from straight up. dx 1, dy -1 gives π/4, and dx 1, dy 1
    // gives 3π/4. When dy is within 0.1 of zero the result is ±π/2, which avoids dividing by a
    // tiny dy.
    if (dy < -0.1f)
        return std::atan(dx / -dy);
    if (dy > 0.1f)
        return kPi - std::atan(dx / dy);
    return dx > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
}

std::shared_ptr<ModifierRotation> HintFirefly::CreateTurn(float dx, float dy, int& duration)
{
    duration = 0;
    if (!body)
        return nullptr;
    float angle = FlightAngle(dx, dy);
    const float rotation = body->GetRotation();
    // Only an overshoot upward is corrected. For example, with rotation 0 and angle 5π/4, the
    // angle becomes -3π/4, so the turn takes 375 ms instead of 625.
    if (angle - rotation > kPi)
        angle -= 2.0f * kPi;
    duration = static_cast<int>(std::lround(std::fabs(rotation - angle) * kTurnMsPerRadian));
    // A turn under 1 ms adds no modifier and leaves duration at 0.
    if (duration < 1)
        return nullptr;
    return ModifierRotation::Create(body.Get(), rotation, angle, duration, GetEasingCurves(0));
}

std::shared_ptr<PolygonF> HintFirefly::FireLoopPoints(float cx, float cy, float a, float b, int loops)
{
    auto points = std::make_shared<PolygonF>();
    // The path starts and ends at the centre. Each loop visits the bottom, left, top and right
    // points of an ellipse with half-axes a and b, giving 4 * loops + 2 points; with 0 loops it is
    // just the centre twice.
    points->AddPoint(VertexPoint(cx, cy));
    for (int i = 0; i < loops; ++i) {
        points->AddPoint(VertexPoint(cx, cy + b));
        points->AddPoint(VertexPoint(cx - a, cy));
        points->AddPoint(VertexPoint(cx, cy - b));
        points->AddPoint(VertexPoint(cx + a, cy));
    }
    points->AddPoint(VertexPoint(cx, cy));
    return points;
}

void HintFirefly::FlyTo(float targetX, float targetY, float width, float height)
{
    if (!body)
        return;
    // Wandering, shaking and any earlier flight are cancelled, so only this flight moves the node.
    CancelNamedGroup("FireflyWander");
    CancelNamedGroup("FireFlyShake");
    CancelNamedGroup("FireFlyFlying");
    EnterState(FIREFLY_FLYING);

    const PointF from = GetGlobalPosition();
    const float dx = targetX - from.x;
    const float dy = targetY - from.y;
    // The global offset to the target is added to the node's own position to get the end point.
    const float endX = GetX() + dx;
    const float endY = GetY() + dy;
    Sprite* sprite = body.Get();

    std::shared_ptr<ModifierGroup> flying = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "FireFlyFlying");
    // Turn toward the target while growing.
    std::shared_ptr<ModifierGroup> turning = ModifierGroup::CreateIn(flying, std::string());
    int turnMs = 0;
    if (std::shared_ptr<ModifierRotation> turn = CreateTurn(dx, dy, turnMs))
        turning->AddChild(turn);
    // The growth lasts as long as the turn, which is 0 ms when no turn is needed.
    turning->AddChild(Scale(sprite, 1.0f, 1.5f, turnMs));
    // Light up.
    ModifierPtr step = Modifier::AddChildBase(
        turning, ModifierMethodParam<HintFirefly, int>::Create(this, FIREFLY_FLYING_TO_LIGHT, &HintFirefly::EnterState));
    step = step->AddChild(ModifierDelay::Create(kLightDelayMs));
    step = step->AddChild(
        ModifierMethodParam<HintFirefly, int>::Create(this, FIREFLY_FLYING_LIGHT, &HintFirefly::EnterState));
    // Fly there while shrinking back.
    auto travel = std::make_shared<ModifierGroup>(std::string(), true);
    step = step->AddChild(travel);
    const int flyMs = static_cast<int>(
        std::lround(GameServices::ConstantInt("FIREFLY_FLY_TIME_PER_PIXEL") * std::sqrt(dx * dx + dy * dy)));
    travel->AddChild(ModifierLocationLine::Create(this, GetX(), GetY(), endX, endY, flyMs, kEaseInOut));
    travel->AddChild(Scale(sprite, 1.5f, 1.0f, flyMs));
    // Loops of fire around the target.
    step = Modifier::AddChildBase(
        travel, ModifierMethodParam<HintFirefly, int>::Create(this, FIREFLY_FIRE_LOOPS, &HintFirefly::EnterState));
    // A negative loop count becomes 0.
    const int loops = std::max(0, GameServices::ConstantInt("FIREFLY_NR_FIRE_LOOPS"));
    std::shared_ptr<PolygonF> path = FireLoopPoints(endX, endY, width / 2.0f, height / 2.0f, loops);
    const int smooth = std::min(GameServices::ConstantInt("FIREFLY_FIRE_LOOP_SMOOTH_FACTOR"), kMaxSmoothSteps);
    if (smooth > 0) {
        auto smoothed = std::make_shared<PolygonF>();
        SmoothPath(*path, *smoothed, 0, path->GetPointCount() - 1, smooth, false);
        // If smoothing yields no points, the unsmoothed corner path is kept.
        if (smoothed->GetPointCount() > 0)
            path = smoothed;
    }
    // The loop time is the per-loop duration times the count, so 0 loops take 0 ms.
    const int loopMs = GameServices::ConstantInt("FIREFLY_FIRE_LOOP_DURATION") * loops;
    step = step->AddChild(ModifierLocationPolygonicPath::Create(this, path, loopMs, 1, kEaseInOut));
    // The flare.
    step = step->AddChild(Fade(sprite, 0.25f, GameServices::ConstantInt("FIREFLY_FIRE_LOOP_END_SLOW_FADEOUT")));
    step = step->AddChild(Fade(sprite, 1.0f, GameServices::ConstantInt("FIREFLY_FIRE_LOOP_END_BURST_FADEIN")));
    step = step->AddChild(Fade(sprite, 0.0f, GameServices::ConstantInt("FIREFLY_FIRE_LOOP_END_BURST_FADEOUT")));
    // The flare fades the body to a quarter, bursts back to full and fades to nothing, and only
    // then FinishFlight runs.
    step->AddChild(ModifierMethod<HintFirefly>::Create(this, &HintFirefly::FinishFlight));
}

void HintFirefly::FinishFlight()
{
    // Reset moves the firefly off screen, makes it idle, restores the body's scale and alpha after
    // the flare and drops the pending target. After that the parent is unsuspended.
    Reset();
    if (GameNode* holder = GetParent())
        holder->SetSuspended(false);
}

void HintFirefly::CancelFlight()
{
    CancelNamedGroup("FireFlyFlying");
    // The flight group is cancelled first, so its chain cannot reach its own FinishFlight call
    // afterwards.
    FinishFlight();
}

void HintFirefly::EnterState(int newState)
{
    const StateLook* look = nullptr;
    for (const StateLook& entry : kLooks)
        if (entry.state == newState)
            look = &entry;
    state = newState;
    const int low = GameServices::ConstantInt("FIREFLY_IDLE_TIME_MIN");
    const int high = GameServices::ConstantInt("FIREFLY_IDLE_TIME_MAX");
    // When the maximum is not above the minimum, the countdown is exactly the minimum.
    idleCountdown = high > low ? Random(low, high) : low;
    if (!look)
        return;
    if (shadow)
        shadow->SetVisible(look->shadow);
    // The previous state's frame animation is cancelled before the new image is set, so a state
    // without frameMs shows a still image.
    CancelNamedGroup("FireFlyFrameAnim");
    if (!body)
        return;
    body->SetImage(SceneGameImage(std::string("HINT_BUG_") + look->name));
    if (look->frameMs > 0) {
        std::shared_ptr<ModifierGroup> group = ModifierGroup::CreateIn(GameServices::GameSceneGroup(), "FireFlyFrameAnim");
        group->AddChild(ModifierFrame::Create(body.Get(), look->frameMs, look->loops));
    }
    const GameServices& services = GameServices::Get();
    if (look->sound && services.playSound)
        services.playSound(look->sound);
}
