/*
 * Runs a paged help dialog. The properties give a list of page blueprints, and setup wires the
 * previous, next and OK buttons. Setup also builds each page once, up to the first that is not a
 * sprite, to find the tallest text; it then resizes the dialog and moves the components below the
 * pages by the same amount. Turning a page clamps the index, updates the buttons and replaces the
 * one live page node, which is stretched to the measured height.
 */
#include "dialogs/DialogHelp.h"

#include "engine/gui/Button.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <algorithm>
#include <limits>

using namespace Ov2;

namespace {

// Adapts a member function to the button callback signature; any other target is ignored.
template <void (DialogHelp::*Action)()>
int Call(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogHelp*>(target))
        (dialog->*Action)();
    return 0;
}

// The height the node's children need below its top: the lowest child's
// bottom, plus the margin that the highest child keeps above it.
float ContentHeight(GameNode& node)
{
    // top starts at the largest float, so the first sprite sets it. A node without sprites keeps
    // bottom at 0 and yields 0. Example: tops 10 and 30 with bottoms 50 and 80 give 80 + 10 = 90.
    float top = std::numeric_limits<float>::max(), bottom = 0.0f;
    for (GameNode* child = node.GetFirstChild(); child; child = child->GetNextSibling())
        if (const auto* sprite = dynamic_cast<Sprite*>(child)) {
            top = std::min(top, sprite->GetTop());
            bottom = std::max(bottom, sprite->GetTop() + sprite->GetHeight());
        }
    return bottom > 0.0f ? bottom + std::max(0.0f, top) : 0.0f;
}

} // namespace

DialogHelp::DialogHelp(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

void DialogHelp::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    // With no node, or no "panels" list, the dialog has 0 pages.
    m_Pages = node ? node->GetVector("panels") : nullptr;
    m_PageCount = m_Pages ? m_Pages->GetCount() : 0;
    // SetComponentCallback's result is kept only when it is a Button; anything else leaves the
    // member null, which ShowPage skips.
    m_ButtonPrev = dynamic_cast<Button*>(SetComponentCallback("BUTTON_PREV", &Call<&DialogHelp::PreviousPage>));
    m_ButtonNext = dynamic_cast<Button*>(SetComponentCallback("BUTTON_NEXT", &Call<&DialogHelp::NextPage>));
    m_ButtonOk = dynamic_cast<Button*>(SetComponentCallback("BUTTON_OK", &DialogTarnwood::DismissCallback));
    FitPagesToText();
}

void DialogHelp::FitPagesToText()
{
    // The pages share the height of the tallest text, so that the buttons
    // stay put while the player turns them.
    float pageBottom = 0.0f, needed = 0.0f, pageTop = 0.0f;
    // Each page is built only to be measured and released at the end of its iteration. A page that
    // is not a sprite ends the fit and leaves m_PageHeight at 0.
    for (int i = 0; i < m_PageCount; ++i) {
        const SmartPtr<GameNode> page = MakePage(i);
        auto* sprite = dynamic_cast<Sprite*>(page.Get());
        if (!sprite)
            return;
        // pageTop ends up as the last page's top.
        pageTop = sprite->GetTop();
        pageBottom = std::max(pageBottom, pageTop + sprite->GetHeight());
        needed = std::max(needed, ContentHeight(*sprite));
    }
    GameNode* components = GetComponentsNode();
    if (needed <= 0.0f || !components)
        return;
    m_PageHeight = needed;
    // What lies below the pages keeps its distance from the dialog's bottom.
    const float height = GetHeight();
    // Example: height 600, pageBottom 400, pageTop 100 and needed 250 give a new height of 600 −
    // (400 − 350) = 550 and a shift of −50, so components at y 400 or lower on the screen move up
    // by 50.
    SetHeight(height - (pageBottom - (pageTop + needed)));
    const float shift = GetHeight() - height;
    for (GameNode* child = components->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetY() >= pageBottom)
            child->SetY(child->GetY() + shift);
}

SmartPtr<GameNode> DialogHelp::MakePage(int index) const
{
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    const std::shared_ptr<PropertyNode> page = m_Pages ? m_Pages->GetNode(index) : nullptr;
    return factory && page ? factory->CreateNode(page) : nullptr;
}

bool DialogHelp::OnShown()
{
    DialogTarnwood::OnShown();
    ShowPage();
    FadeIn();
    return true;
}

void DialogHelp::PreviousPage()
{
    --m_CurrentPage;
    ShowPage();
}

void DialogHelp::NextPage()
{
    ++m_CurrentPage;
    ShowPage();
}

void DialogHelp::ShowPage()
{
    // With 0 pages the upper bound is max(0, −1) = 0, so the index becomes 0.
    m_CurrentPage = std::clamp(m_CurrentPage, 0, std::max(0, m_PageCount - 1));
    // Back on the first page and Next on the last are hidden, not only
    // disabled: a disabled text button looks like an enabled one.
    auto offer = [](Button* button, bool usable) {
        if (!button)
            return;
        button->SetEnabled(usable);
        button->SetVisible(usable);
    };
    offer(m_ButtonPrev.Get(), m_CurrentPage > 0);
    offer(m_ButtonNext.Get(), m_CurrentPage < m_PageCount - 1);
    // The old page is marked obsolete before the reference to it is dropped.
    if (m_PageNode)
        m_PageNode->SetObsolete(true);
    m_PageNode = nullptr;
    m_PageNode = MakePage(m_CurrentPage);
    GameNode* components = GetComponentsNode();
    if (!m_PageNode || !components)
        return;
    if (auto* sprite = dynamic_cast<Sprite*>(m_PageNode.Get()); sprite && m_PageHeight > 0.0f)
        sprite->SetHeight(m_PageHeight);
    // The new page is placed behind what was the first child, so it lies under the other
    // components.
    GameNode* first = components->GetFirstChild();
    GameNode::AddChild(m_PageNode.Get(), components);
    if (first)
        GameNode::MoveBehind(m_PageNode.Get(), first);
    m_PageNode->SetObsolete(false);
}
