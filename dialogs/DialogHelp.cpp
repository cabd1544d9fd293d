#include "dialogs/DialogHelp.h"

#include "engine/gui/Button.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Property.h"

#include <algorithm>

using namespace Ov2;

namespace {

template <void (DialogHelp::*Action)()>
int Call(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogHelp*>(target))
        (dialog->*Action)();
    return 0;
}

} // namespace

DialogHelp::DialogHelp(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

void DialogHelp::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    m_Pages = node ? node->GetVector("panels") : nullptr;
    m_PageCount = m_Pages ? m_Pages->GetCount() : 0;
    m_ButtonPrev = dynamic_cast<Button*>(SetComponentCallback("BUTTON_PREV", &Call<&DialogHelp::PreviousPage>));
    m_ButtonNext = dynamic_cast<Button*>(SetComponentCallback("BUTTON_NEXT", &Call<&DialogHelp::NextPage>));
    m_ButtonOk = dynamic_cast<Button*>(SetComponentCallback("BUTTON_OK", &DialogTarnwood::DismissCallback));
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
    if (m_PageNode)
        m_PageNode->SetObsolete(true);
    m_PageNode = nullptr;
    const std::shared_ptr<ObjectFactory> factory = SceneServices::Get().objectFactory.lock();
    const std::shared_ptr<PropertyNode> page = m_Pages ? m_Pages->GetNode(m_CurrentPage) : nullptr;
    if (!factory || !page)
        return;
    m_PageNode = factory->CreateNode(page);
    GameNode* components = GetComponentsNode();
    if (!m_PageNode || !components)
        return;
    GameNode* first = components->GetFirstChild();
    GameNode::AddChild(m_PageNode.Get(), components);
    if (first)
        GameNode::MoveBehind(m_PageNode.Get(), first);
    m_PageNode->SetObsolete(false);
}
