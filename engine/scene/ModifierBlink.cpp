/*
 * Animates sprite alpha through a four-phase cycle: hold A (phase 0), fade to B, hold B, then fade
 * back to A. Update first advances the phase by the time gathered so far and counts a blink each
 * time phase 0 begins again. It then interpolates alpha within the current phase. The result goes
 * to the bound target and to each live sprite in the step's own list, which keeps weak pointers
 * beside raw addresses so that removal can match a node.
 */
#include "engine/scene/ModifierBlink.h"

#include "engine/scene/Sprite.h"

#include <algorithm>

namespace Ov2 {

ModifierBlink::ModifierBlink(float alphaA, float alphaB, int fadeToB, int fadeToA, int holdB, int holdA, int blinks)
    : m_AlphaA(alphaA)
    , m_AlphaB(alphaB)
    , m_Current(alphaA)
    , m_FadeToB(std::max(fadeToB, 0))
    , m_FadeToA(std::max(fadeToA, 0))
    , m_HoldB(std::max(holdB, 0))
    , m_HoldA(std::max(holdA, 0))
    , m_Blinks(blinks)
{
}

void ModifierBlink::SetTarget(GameNode* node)
{
    AddTarget(dynamic_cast<Sprite*>(node));
}

void ModifierBlink::AddTarget(Sprite* sprite)
{
    if (!sprite)
        return;
    for (const Entry& entry : m_Sprites)
        if (entry.address == sprite && entry.sprite.Lock())
            return;
    m_Sprites.push_back(Entry{WeakPtr<Sprite>(sprite), sprite});
}

void ModifierBlink::OnNodeRemoved(GameNode* node)
{
    const Sprite* sprite = dynamic_cast<const Sprite*>(node);
    if (sprite)
        m_Sprites.erase(std::remove_if(m_Sprites.begin(), m_Sprites.end(),
                                       [sprite](const Entry& entry) { return entry.address == sprite; }),
                        m_Sprites.end());
    Modifier::OnNodeRemoved(node);
}

void ModifierBlink::Update(int ms)
{
    // Summed in long long so that large phase times cannot overflow int.
    if ((long long)m_FadeToB + m_FadeToA + m_HoldB + m_HoldA == 0) {
        Finish();
        return;
    }
    // Zero-length phases are stepped over. In the first update, phase 0 of length 0 moves straight
    // to the fade to B. With fades of 100, holds of 50 and blinks 1, the step finishes once 250 ms
    // have been gathered, on entering the hold at A.
    while (m_PhaseTime >= m_PhaseLength) {
        m_PhaseTime -= m_PhaseLength;
        m_Phase = (m_Phase + 1) % 4;
        switch (m_Phase) {
        case 0:
            m_PhaseLength = m_HoldA;
            ++m_BlinksDone;
            break;
        case 1: m_PhaseLength = m_FadeToB; break;
        case 2: m_PhaseLength = m_HoldB; break;
        default: m_PhaseLength = m_FadeToA; break;
        }
    }
    if (m_Blinks > 0 && m_BlinksDone >= m_Blinks) {
        Finish();
        return;
    }
    // After the loop, 0 <= m_PhaseTime < m_PhaseLength holds, so the length is positive and t lies
    // in [0, 1).
    const float t = float(m_PhaseTime) / float(m_PhaseLength);
    switch (m_Phase) {
    case 0: m_Current = m_AlphaA; break;
    case 1: m_Current = m_AlphaA + (m_AlphaB - m_AlphaA) * t; break;
    case 2: m_Current = m_AlphaB; break;
    default: m_Current = m_AlphaB + (m_AlphaA - m_AlphaB) * t; break;
    }
    ApplyAlpha();
    // Time is added after alpha is applied, so each frame shows the alpha for the time before its
    // own ms.
    m_PhaseTime += ms;
}

void ModifierBlink::Finish()
{
    SetFinishedBit();
    m_Current = m_AlphaA;
    ApplyAlpha();
}

void ModifierBlink::ApplyAlpha()
{
    SmartPtr<Sprite> target = GetTarget().DynamicCast<Sprite>();
    if (target)
        target->SetAlpha(m_Current);
    const std::vector<Entry> sprites = m_Sprites;
    for (const Entry& entry : sprites)
        if (SmartPtr<Sprite> sprite = entry.sprite.Lock())
            sprite->SetAlpha(m_Current);
}

std::shared_ptr<ModifierBlink> ModifierBlink::Create(GameNode* node, float alphaA, float alphaB, int fadeToB,
                                                     int fadeToA, int holdB, int holdA, int blinks)
{
    auto step = std::make_shared<ModifierBlink>(alphaA, alphaB, fadeToB, fadeToA, holdB, holdA, blinks);
    // The node joins the sprite list rather than becoming the base class's weak target.
    step->AddTarget(dynamic_cast<Sprite*>(node));
    return step;
}

} // namespace Ov2
