#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/scene/Modifier.h"

#include <memory>
#include <vector>

namespace Ov2 {

class Sprite;

// Blinks the alpha of one or more sprites: one cycle fades from alpha A to
// alpha B, holds B, fades back to A and holds A. Phase times below 0 count
// as 0; when all four are 0 there is nothing to show and the step ends at
// alpha A in its first update.
class ModifierBlink : public Modifier
{
public:
    // blinks <= 0: without end.
    ModifierBlink(float alphaA, float alphaB, int fadeToB, int fadeToA, int holdB, int holdA, int blinks);

    // Adds the node (when it is a sprite) to the blinking sprites; binds no target.
    void SetTarget(GameNode* node) override;
    void OnNodeRemoved(GameNode* node) override;
    void Update(int ms) override;
    // Alpha A.
    void Finish() override;

    // Nothing when the sprite is already in the list.
    void AddTarget(Sprite* sprite);
    float GetCurrentAlpha() const { return m_Current; }
    int GetBlinksDone() const { return m_BlinksDone; }

    static std::shared_ptr<ModifierBlink> Create(GameNode* node, float alphaA, float alphaB, int fadeToB, int fadeToA,
                                                 int holdB, int holdA, int blinks);

private:
    struct Entry
    {
        WeakPtr<Sprite> sprite;
        const Sprite* address;
    };

    void ApplyAlpha();

    int m_PhaseTime = 0;
    int m_PhaseLength = 0;
    int m_Phase = 0;
    float m_AlphaA;
    float m_AlphaB;
    float m_Current;
    int m_FadeToB;
    int m_FadeToA;
    int m_HoldB;
    int m_HoldA;
    int m_BlinksDone = 0;
    int m_Blinks;
    std::vector<Entry> m_Sprites;
};

} // namespace Ov2
