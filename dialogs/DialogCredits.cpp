/*
 * Runs the credits and end-of-game dialogs. Settings come from properties or a Lua table. OnShown
 * stacks the numbered MESSAGE sprites below the first, clips them, and queues on the scene's
 * modifier group a named closing sequence (wait, input off, scene components visible, fade-out and
 * close) plus one delayed upward scroll per line. Update then shows only the lines that meet the
 * window. The end-game subclass changes the scroll distance and the rest time, adds its sprites
 * and script call after the base OnShown, and ignores clicks.
 */
#include "dialogs/DialogCredits.h"

#include "engine/core/app/Application.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/Button.h"
#include "engine/gui/Label.h"
#include "engine/platform/Log.h"
#include "engine/platform/System.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierLocation.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/script/LuaCall.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

using namespace Ov2;

namespace {

const char* const kClosingSequence = "Tarnwood_Credits";

// Button callback: any target that is not a credits dialog is ignored, and the result is 0 in both
// cases.
int CreditsOk(BaseObject* target, BaseObject*)
{
    if (auto* dialog = dynamic_cast<DialogCredits*>(target))
        dialog->OnOk();
    return 0;
}

float Bottom(GameNode* node)
{
    auto* sprite = dynamic_cast<Sprite*>(node);
    // A node that is not a sprite counts as zero height, so its bottom is its y.
    return node->GetY() + (sprite ? sprite->GetHeight() : 0.0f);
}

// Waits for the delay, then moves the node up by the distance.
void ScrollUp(GameNode* node, int delay, float distance, int duration, const std::shared_ptr<ModifierGroup>& group)
{
    // Without a scene modifier group the node does not scroll.
    if (!group)
        return;
    ModifierPtr wait = group->AddChild(ModifierDelay::Create(delay));
    // The line move is a child of the delay, so it starts only once the delay has run out; x stays
    // as it is.
    wait->AddChild(ModifierLocationLine::Create(node, node->GetX(), node->GetY() - distance, duration, false, 0));
}

std::shared_ptr<ModifierGroup> SceneGroup(Scene* scene)
{
    return scene ? scene->GetModifierGroup() : nullptr;
}

} // namespace

DialogCredits::DialogCredits(const std::weak_ptr<SceneManager>& sceneManager) : DialogTarnwood(sceneManager) {}

DialogCredits::~DialogCredits()
{
    AnimTree::CancelNamed(kClosingSequence);
    m_Lines.clear();
}

void DialogCredits::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    DialogTarnwood::SetupFromProperties(node);
    if (!node)
        return;
    // All four keys are checked before any is read, so every missing key is logged, not just the
    // first.
    for (const char* key : {"clipy", "clipheight", "scrollduration", "delay"})
        if (!node->GetValue(key))
            LogPrintf("Credits dialog \"%s\" lacks its value \"%s\"\n", GetName().c_str(), key);
    if (const auto value = node->GetValue("clipy"))
        m_ClipTop = value->GetFloat();
    if (const auto value = node->GetValue("clipheight"))
        m_ClipHeight = value->GetFloat();
    if (node->GetValue("scrollduration"))
        m_ScrollDuration = ParseInt(node->GetString("scrollduration"));
    if (node->GetValue("delay"))
        m_Delay = ParseInt(node->GetString("delay"));
}

void DialogCredits::SetupFromLua(const LuaVar& table)
{
    DialogTarnwood::SetupFromLua(table);
    if (!table.IsTable())
        return;
    // The Lua number is cast to the member's own type, so 1500.7 for "delay" becomes 1500 in the
    // int; a key that is not a number leaves the member unchanged.
    auto number = [&](const char* key, auto& out) {
        const LuaVar value = table.Get(key);
        if (value.IsNumber())
            out = static_cast<std::decay_t<decltype(out)>>(value.ToNumber());
    };
    number("clipy", m_ClipTop);
    number("clipheight", m_ClipHeight);
    number("scrollduration", m_ScrollDuration);
    number("delay", m_Delay);
}

void DialogCredits::ShowSceneComponents()
{
    if (Scene* scene = CurrentScene())
        if (GameNode* components = scene->GetComponentsNode())
            components->SetVisible(true);
}

bool DialogCredits::OnShown()
{
    DialogTarnwood::OnShown();
    const float W = GetWidth();
    if (auto* version = Find<Label>("VERSION"))
        version->SetText(GetExecutableVersion());
    if (auto* ok = Find<Button>("BUTTON_OK")) {
        ok->SetTarget(this);
        ok->m_NativeFunction = &CreditsOk;
    }

    // Lines are looked up as MESSAGE0, MESSAGE1, … up to the first missing name; a missing
    // MESSAGE3 ends the list at MESSAGE2 even when MESSAGE4 exists.
    m_Lines.clear();
    float x0 = 0.0f, y0 = 0.0f, sum = 0.0f;
    for (int n = 0;; ++n) {
        auto* line = Find<Sprite>("MESSAGE" + std::to_string(n));
        if (!line)
            break;
        // The first line keeps its place and sets the origin, and the others stack below by
        // running height: with heights 40 and 30, MESSAGE1 goes to y0 + 40 and MESSAGE2 to y0 +
        // 70. The logo becomes a child of the first line.
        if (n == 0) {
            x0 = line->GetX();
            y0 = line->GetY();
            if (GameNode* logo = FindChild("LOGO", true))
                GameNode::BecomeChildOf(logo, line);
        } else {
            line->SetPosition(x0, y0 + sum);
        }
        if (m_Clipping)
            line->SetClipRect(RectangleF(0.0f, m_ClipTop, W, m_ClipHeight));
        sum += line->GetHeight();
        m_Lines.emplace_back(line);
    }
    BuildBackground();
    if (m_Clipping)
        FadeIn();

    Scene* scene = CurrentScene();
    std::shared_ptr<ModifierGroup> closing = ModifierGroup::CreateIn(SceneGroup(scene), kClosingSequence);
    // The closing wait covers the delay, the scroll and the rest: with a delay of 2000 and a
    // scroll duration of 30000 the credits close after 32000, and the end-game screen, which rests
    // one more delay, after 34000.
    ModifierPtr wait = closing->AddChild(ModifierDelay::Create(m_Delay + m_ScrollDuration + RestAfterScroll()));
    ModifierPtr inputOff = wait->AddChild(ModifierMethodParam<iInputListener, bool>::CreateInputOff(this));
    ModifierPtr showScene =
        inputOff->AddChild(ModifierVisible::Create(scene ? scene->GetComponentsNode() : nullptr, true));
    FadeOutAndClose(showScene);

    SetSelfInputActive(true);
    SetChildrenInputActive(true);

    // With no lines there is nothing to scroll, but the closing sequence is already queued;
    // ScrollDistance needs a last line, so it is not called here.
    if (m_Lines.empty())
        return true;
    // Stored so that DialogEndGame can scroll its closing picture by the same distance.
    m_ScrollDistance = ScrollDistance();
    for (const SmartPtr<GameNode>& line : m_Lines)
        ScrollUp(line.Get(), m_Delay, m_ScrollDistance, m_ScrollDuration, SceneGroup(scene));
    return true;
}

float DialogCredits::WindowTop() const
{
    return m_Clipping ? m_ClipTop : 154.0f;
}

float DialogCredits::WindowBottom() const
{
    return m_Clipping ? m_ClipTop + m_ClipHeight : 734.0f;
}

float DialogCredits::ScrollDistance() const
{
    // Example: a last-line bottom of 2000 and a window top of 100 give 1900.
    return Bottom(m_Lines.back().Get()) - WindowTop();
}

int DialogCredits::RestAfterScroll() const
{
    return 0;
}

bool DialogCredits::Update(int ms)
{
    DialogTarnwood::Update(ms);
    const float top = WindowTop();
    const float bottom = WindowBottom();
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        GameNode* line = m_Lines[i].Get();
        // A line shows when its bottom is still at or below the window's top and its top is not
        // below the window's bottom. The first line, which carries the logo, only needs the first
        // test.
        const bool below = Bottom(line) >= top;
        line->SetVisible(i == 0 ? below : below && line->GetY() <= bottom);
    }
    return true;
}

bool DialogCredits::OnLeftDown(const MouseMessageData*)
{
    Dismiss();
    return true;
}

bool DialogCredits::OnRightDown(const MouseMessageData* mouse)
{
    // The qualified call runs the credits' own handler, not an override in a subclass.
    return DialogCredits::OnLeftDown(mouse);
}

bool DialogCredits::OnMiddleDown(const MouseMessageData* mouse)
{
    return DialogCredits::OnLeftDown(mouse);
}

void DialogCredits::OnOk()
{
    // OK bypasses the closing sequence, which is otherwise what makes the components visible, so
    // they are shown here first.
    ShowSceneComponents();
    Dismiss();
}

DialogEndGame::DialogEndGame(const std::weak_ptr<SceneManager>& sceneManager) : DialogCredits(sceneManager) {}

bool DialogEndGame::OnShown()
{
    // The base runs first, so m_Lines is filled and m_ScrollDistance comes from this class's
    // ScrollDistance.
    DialogCredits::OnShown();
    Scene* scene = CurrentScene();
    const std::shared_ptr<ModifierGroup> group = SceneGroup(scene);
    if (auto* green = Find<Sprite>("GREEN"); green && group)
        group->AddChild(ModifierAlpha::Create(green, 0.0f, 1000));
    // The script is called only when the application has a Lua state.
    if (GameNode* glow = FindChild("GLOW", true); glow && gApplication && gApplication->GetLuaState())
        gApplication->LuaGlobal("fireFlickerFunction").Call(glow->GetLuaSelf());
    auto* end = Find<Sprite>("ENDSPRITE");
    if (!end || m_Lines.empty())
        return true;
    GameNode* last = m_Lines.back().Get();
    // The picture starts 320 below the last line's bottom, at the same x, and is clipped, delayed
    // and scrolled like the lines, so it moves with them.
    end->SetPosition(last->GetX(), Bottom(last) + 320.0f);
    end->SetClipRect(RectangleF(0.0f, m_ClipTop, GetWidth(), m_ClipHeight));
    ScrollUp(end, m_Delay, m_ScrollDistance, m_ScrollDuration, group);
    return true;
}

float DialogEndGame::ScrollDistance() const
{
    // Example: a last-line bottom of 2000 and a clip window of 100 + 500 give 2000 − 600 + 850 =
    // 2250.
    return Bottom(m_Lines.back().Get()) - (m_ClipTop + m_ClipHeight) + 850.0f;
}

int DialogEndGame::RestAfterScroll() const
{
    return m_Delay;
}

bool DialogEndGame::OnLeftDown(const MouseMessageData*)
{
    // Returning true consumes the press.
    return true;
}

bool DialogEndGame::OnRightDown(const MouseMessageData*)
{
    return true;
}

bool DialogEndGame::OnMiddleDown(const MouseMessageData*)
{
    return true;
}
