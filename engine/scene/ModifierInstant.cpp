/*
 * Three one-shot steps. ModifierVisible and ModifierObsolete act on their target in Finish, which
 * their first Update calls. ModifierDelay counts its remaining time down and ends through the base
 * Finish once that reaches zero or less.
 */
#include "engine/scene/ModifierInstant.h"

#include "engine/scene/GameNode.h"

namespace Ov2 {

// ModifierVisible

void ModifierVisible::Update(int)
{
    Finish();
}

void ModifierVisible::Finish()
{
    // Set before the target check, so a missing target still lets the step complete.
    SetFinishedBit();
    SmartPtr<GameNode> node = GetTarget();
    if (!node)
        return;
    if (m_Mode == kHide)
        node->SetVisible(false);
    else if (m_Mode == kShow)
        node->SetVisible(true);
    else
        node->SetVisible(!node->IsVisible());
}

std::string ModifierVisible::ToString() const
{
    const char* what = m_Mode == kHide ? "hide" : m_Mode == kShow ? "show" : "flip";
    return Modifier::ToString() + what + "; ";
}

std::shared_ptr<ModifierVisible> ModifierVisible::Create(GameNode* node, bool visible)
{
    // true selects show (1) and false selects hide (0).
    return Create(node, visible ? int(kShow) : int(kHide));
}

std::shared_ptr<ModifierVisible> ModifierVisible::Create(GameNode* node, int mode)
{
    auto step = std::make_shared<ModifierVisible>(mode);
    step->SetTarget(node);
    return step;
}

// ModifierObsolete

void ModifierObsolete::Update(int)
{
    Finish();
}

void ModifierObsolete::Finish()
{
    SetFinishedBit();
    if (SmartPtr<GameNode> node = GetTarget())
        node->SetObsolete(true);
}

std::shared_ptr<ModifierObsolete> ModifierObsolete::Create(GameNode* node)
{
    auto step = std::make_shared<ModifierObsolete>();
    step->SetTarget(node);
    return step;
}

// ModifierDelay

void ModifierDelay::Update(int ms)
{
    // Example: 50 ms remaining and an update of 80 gives -30 and finishes; ToString can then show
    // a negative figure.
    m_Remaining -= ms;
    if (m_Remaining <= 0)
        Finish();
}

std::string ModifierDelay::ToString() const
{
    // Builds on ToStringable's text rather than Modifier's, adding the name in quotes only when
    // one is set.
    std::string text = ToStringable::ToString();
    if (!GetName().empty())
        text += "\"" + GetName() + "\"; ";
    return text + "for " + std::to_string(m_Remaining) + " ms to go; ";
}

std::shared_ptr<ModifierDelay> ModifierDelay::Create(int ms)
{
    return std::make_shared<ModifierDelay>(ms);
}

} // namespace Ov2
