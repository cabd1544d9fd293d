/*
 * Animates a label's trailing dots. ModifierFraction drives the periods, OnLoop rebuilds the text
 * on each loop, and Show writes it through the label's iTextTarget, which is looked up again on
 * every write.
 */
#include "engine/scene/ModifierTextDots.h"

#include "engine/scene/GameNode.h"

namespace Ov2 {

ModifierTextDots::ModifierTextDots(const UTF8String& baseText, int period)
    : ModifierFraction(period, -1, EasingPair())
    , m_BaseText(baseText)
    , m_DotText(".")
{
}

void ModifierTextDots::SetLabel(GameNode* label)
{
    // A node that cannot take text leaves the step with neither a label nor a target.
    if (!dynamic_cast<iTextTarget*>(label))
        label = nullptr;
    m_Label.Set(label);
    Modifier::SetTarget(label);
}

void ModifierTextDots::SetTarget(GameNode* node)
{
    SetLabel(node);
}

void ModifierTextDots::ClearTarget()
{
    m_Label.Reset();
    Modifier::ClearTarget();
}

void ModifierTextDots::Show(const UTF8String& text)
{
    // The label is held weakly; once it is gone, nothing is written.
    SmartPtr<GameNode> label = m_Label.Lock();
    if (auto* target = dynamic_cast<iTextTarget*>(label.Get()))
        target->SetText(text);
}

void ModifierTextDots::OnLoop(bool last)
{
    if (last)
        return;
    // With three dots at most, the count runs 1, 2, 3, 0, and the text is rebuilt from the base
    // text each time.
    m_Dots = (m_Dots + 1) % (m_MaxDots + 1);
    UTF8String text = m_BaseText;
    for (int i = 0; i < m_Dots; ++i)
        text += m_DotText;
    Show(text);
}

void ModifierTextDots::Finish()
{
    ModifierFraction::Finish();
    Show(m_BaseText);
}

std::shared_ptr<ModifierTextDots> ModifierTextDots::Create(GameNode* label, const UTF8String& baseText, int period)
{
    auto step = std::make_shared<ModifierTextDots>(baseText, period);
    step->SetLabel(label);
    return step;
}

} // namespace Ov2
