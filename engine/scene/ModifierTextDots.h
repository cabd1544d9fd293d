#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/core/base/UTF8String.h"
#include "engine/scene/ModifierFraction.h"

#include <memory>

namespace Ov2 {

// A node that shows a text (a label); the text-dots step writes through it.
class iTextTarget
{
public:
    virtual ~iTextTarget() = default;
    virtual void SetText(const UTF8String& text) = 0;
};

// Endlessly shows the base text followed by one, two, three dots and none,
// one change per period. Completing it restores the base text.
class ModifierTextDots : public ModifierFraction
{
public:
    ModifierTextDots(const UTF8String& baseText, int period);

    // Binds the node as label and target when it is a text target.
    void SetTarget(GameNode* node) override;
    void ClearTarget() override;
    void OnLoop(bool last) override;
    void Finish() override;

    void SetLabel(GameNode* label);
    int GetDots() const { return m_Dots; }

    static std::shared_ptr<ModifierTextDots> Create(GameNode* label, const UTF8String& baseText, int period);

private:
    void Show(const UTF8String& text);

    WeakPtr<GameNode> m_Label;
    UTF8String m_BaseText;
    UTF8String m_DotText;
    int m_MaxDots = 3;
    int m_Dots = 0;
};

} // namespace Ov2
