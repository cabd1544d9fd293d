/*
 * Moves a sprite's frame index on a fixed frame time between a start and an end frame, counting
 * loops and, with ping-pong, turning around at each end. The sprite is held weakly and locked on
 * each Update, Finish and ToString; with no live sprite, Update does nothing. The factory builds
 * default steps and fills them from a Lua table or a property node. The Create overloads set the
 * fields directly and bind the sprite last. A start or end of -1 stands for the first or last
 * frame, worked out against the sprite's current frame count.
 */
#include "engine/scene/ModifierFrame.h"

#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/scene/Sprite.h"

#include <utility>

namespace Ov2 {

namespace {

// Null-terminated; each index matches the direction constants (0 forward, 1 backward).
const char* const kDirections[] = {"forward", "backward", nullptr};

} // namespace

std::shared_ptr<BaseObject> ModifierFrame::_Factory::CreateFromLua(const LuaVar& table)
{
    auto frames = std::make_shared<ModifierFrame>();
    frames->SetupFromLua(table);
    return frames;
}

std::shared_ptr<BaseObject> ModifierFrame::_Factory::CreateFromProperties(const PropertyPtr& property)
{
    auto frames = std::make_shared<ModifierFrame>();
    // A property that is not a PropertyNode casts to null, and the setup then keeps all defaults.
    frames->SetupFromProperties(std::dynamic_pointer_cast<PropertyNode>(property));
    return frames;
}

void ModifierFrame::SetSprite(Sprite* sprite)
{
    m_Sprite.Set(sprite);
    Modifier::SetTarget(sprite);
}

void ModifierFrame::SetTarget(GameNode* node)
{
    // A node that is not a Sprite casts to null.
    SetSprite(dynamic_cast<Sprite*>(node));
}

void ModifierFrame::ClearTarget()
{
    m_Sprite.Reset();
    Modifier::ClearTarget();
}

void ModifierFrame::OnNodeRemoved(GameNode* node)
{
    // Losing the sprite cancels the step rather than finishing it, so Finish never touches the
    // dead sprite.
    if (node && IsTarget(node)) {
        m_Sprite.Reset();
        SetCancelled(true);
    }
    Modifier::OnNodeRemoved(node);
}

int ModifierFrame::EndFrame(const Sprite& sprite) const
{
    // Example: 8 frames and an end of -1 give 7.
    return m_EndFrame < 0 ? sprite.GetFrameCount() - 1 : m_EndFrame;
}

void ModifierFrame::Update(int ms)
{
    SmartPtr<Sprite> sprite = m_Sprite.Lock();
    if (!sprite)
        return;
    // A frame time of 0 or less shows the start frame and ends at once.
    if (m_FrameTime <= 0) {
        sprite->SetFrame(m_StartFrame < 0 ? 0 : m_StartFrame);
        Finish();
        return;
    }
    // The start frame is forced only on the first update; later updates continue from whatever
    // frame the sprite shows.
    if (m_First) {
        sprite->SetFrame(m_StartFrame < 0 ? 0 : m_StartFrame);
        m_First = false;
    }
    const int last = sprite->GetFrameCount() - 1;
    int cur = sprite->GetFrame();
    m_Accumulated += ms;
    // Example: frame time 100, 30 ms carried plus 250 new makes 280, so there are two advances and
    // 80 ms carry over.
    while (m_Accumulated >= m_FrameTime) {
        m_Accumulated -= m_FrameTime;
        // Read every pass: a ping-pong turn swaps start and end.
        const int s = m_StartFrame < 0 ? 0 : m_StartFrame;
        const int e = EndFrame(*sprite);
        int next;
        // Reaching the end frame completes a loop; with one loop left the step finishes on the end
        // frame.
        if (cur == e) {
            if (m_Loops == 1) {
                Finish();
                return;
            }
            if (m_Loops > 0)
                --m_Loops;
            next = s;
            if (m_PingPong) {
                // Example: start 2 and end 5 going forward, at frame 5: the bounds swap to 5 and
                // 2, the direction turns backward and the next frame is 4.
                std::swap(m_StartFrame, m_EndFrame);
                if (m_Direction == kForward) {
                    m_Direction = kBackward;
                    next = cur == 0 ? last : cur - 1;
                } else {
                    m_Direction = kForward;
                    next = cur < last ? cur + 1 : s;
                }
            }
        } else if (m_Direction == kForward) {
            // Reached only when cur is not e; a frame past the end that is the last frame wraps to
            // 0, so the run comes round to the end frame.
            next = (cur >= e && cur >= last) ? 0 : cur + 1;
        } else {
            // Going backward, a frame below the end at frame 0 wraps to the last frame.
            next = (cur <= e && cur == 0) ? last : cur - 1;
        }
        cur = next;
    }
    // Only the final frame is shown, so a long update skips the frames in between.
    sprite->SetFrame(cur);
}

void ModifierFrame::Finish()
{
    SetFinishedBit();
    if (SmartPtr<Sprite> sprite = m_Sprite.Lock())
        sprite->SetFrame(EndFrame(*sprite));
}

std::string ModifierFrame::ToString() const
{
    std::string text = Modifier::ToString();
    if (SmartPtr<Sprite> sprite = m_Sprite.Lock())
        text += "[" + std::to_string(m_StartFrame < 0 ? 0 : m_StartFrame) + " -> " +
                std::to_string(EndFrame(*sprite)) + "]";
    else
        text += "[?? -> ??]";
    // Loop counts of 0 and 1 add nothing to the text.
    if (m_Loops > 1)
        text += "x" + std::to_string(m_Loops);
    else if (m_Loops < 0)
        text += " looped";
    return text + " " + (m_Direction == kForward ? "forward" : "backward");
}

void ModifierFrame::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    // Absent keys keep the current values.
    if (auto loops = node->GetValue("loopcount"))
        m_Loops = loops->GetInt();
    if (auto frameTime = node->GetValue("frametime"))
        m_FrameTime = frameTime->GetInt();
    m_Direction = node->GetEnum("framedirection", kDirections, m_Direction);
}

void ModifierFrame::SetupFromLua(const LuaVar& table)
{
    table.GetInt("loopcount", m_Loops);
    table.GetInt("frametime", m_FrameTime);
    const int direction = table.GetEnumField("framedirection", kDirections);
    // Only a non-negative index from the enum lookup replaces the direction.
    if (direction >= 0)
        m_Direction = direction;
}

std::shared_ptr<ModifierFrame> ModifierFrame::Create(Sprite* sprite, int frameTime, int loops)
{
    // -1 for both bounds covers every frame of the image.
    return Create(sprite, frameTime, -1, -1, loops, int(kForward), false);
}

std::shared_ptr<ModifierFrame> ModifierFrame::Create(Sprite* sprite, int frameTime, int start, int end, int loops,
                                                     int direction, bool pingPong)
{
    auto step = std::make_shared<ModifierFrame>();
    step->m_FrameTime = frameTime;
    step->m_StartFrame = start;
    step->m_EndFrame = end;
    step->m_Loops = loops;
    step->m_Direction = direction;
    step->m_PingPong = pingPong;
    // Fields are set first and the sprite is bound last.
    step->SetSprite(sprite);
    return step;
}

std::shared_ptr<ModifierFrame> ModifierFrame::Create(Sprite* sprite, int frameTime, int start, int end, int loops,
                                                     bool reverse)
{
    return Create(sprite, frameTime, start, end, loops, reverse ? int(kBackward) : int(kForward), false);
}

} // namespace Ov2
