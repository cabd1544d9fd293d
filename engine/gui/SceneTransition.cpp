/*
 * Implements transition scenes that stand between the outgoing and the incoming scene while the
 * scene manager switches. The base class keeps both scenes, can swap them and asks the manager to
 * go on to the incoming scene when done. SceneTransitionFadeBlack fades itself to black, hides the
 * outgoing scene, waits in the black phase for the resource loader and an optional loading label,
 * then shows the incoming scene and fades back. Each fade runs in the scene's modifier group, and
 * the callback attached to it moves the transition on to its next phase.
 */
#include "engine/gui/SceneTransition.h"

#include "engine/core/base/StringUtils.h"
#include "engine/gui/GuiServices.h"
#include "engine/gui/Label.h"
#include "engine/gui/SceneManager.h"
#include "engine/platform/Clock.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/scene/ModifierTextDots.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"

namespace Ov2 {

namespace {

// The period of the loading label's dots and the duration of its fade-in.
constexpr int kLoadingDotsPeriod = 300;
constexpr int kLoadingFadeIn = 300;
// Milliseconds slept on each Update while a loader thread still runs.
constexpr int kLoadingPollSleep = 10;

} // namespace

// ---------------------------------------------------------------------------
// SceneTransition

SceneTransition::SceneTransition(const std::shared_ptr<SceneManager>& manager)
    : Scene(manager)
{
    SetName("TransitionScene");
    if (const std::shared_ptr<ModifierGroup>& group = GetModifierGroup())
        group->SetName("TransitionScene");
}

SceneTransition::~SceneTransition()
{
    m_OutgoingScene = nullptr;
    m_IncomingScene = nullptr;
}

void SceneTransition::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Dialog::SetupFromProperties(node);
    // "wait" changes the default only when the node has it.
    if (node && node->HasChild("wait"))
        m_Wait = node->GetBool("wait");
}

void SceneTransition::SetupFromLua(const LuaVar& table)
{
    Scene::SetupFromLua(table);
    if (table.IsTable()) {
        const LuaVar wait = table.Get("wait");
        // Only a boolean "wait" is taken; any other value leaves the setting as it is.
        if (wait.IsBoolean())
            m_Wait = wait.ToBool();
    }
}

bool SceneTransition::OnShown()
{
    if (Scene* outgoing = GetOutgoingScene()) {
        // A shown transition takes input away from the outgoing scene.
        if (outgoing->IsSelfInputActive())
            outgoing->SetSelfInputActive(false);
    }
    return Scene::OnShown();
}

void SceneTransition::SetScenes(Scene* outgoing, Scene* incoming)
{
    m_OutgoingScene = outgoing;
    m_IncomingScene = incoming;
}

bool SceneTransition::SwapScenes()
{
    if (Scene* outgoing = GetOutgoingScene())
        outgoing->Hide();
    Scene* incoming = GetIncomingScene();
    // False when there is no incoming scene.
    return incoming ? incoming->Show() : false;
}

void SceneTransition::Finish()
{
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    Scene* incoming = GetIncomingScene();
    // Nothing is asked when the incoming scene is already the next one, so a repeated Finish asks
    // only once. The manager finds the scene by its name.
    if (!manager || !incoming || manager->GetNextScene() == incoming)
        return;
    manager->gotoScene(incoming->GetName());
}

// ---------------------------------------------------------------------------
// SceneTransitionFadeBlack

SceneTransitionFadeBlack::SceneTransitionFadeBlack(const std::shared_ptr<SceneManager>& manager)
    : SceneTransition(manager)
{
    // Black with zero alpha, so the transition starts out invisible.
    SetColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    SetDrawMode(DrawColor);
    int width = 0, height = 0;
    const auto& getGameAreaSize = GuiServices::Get().getGameAreaSize;
    // Covers the game area when the size callback exists and reports success; otherwise the size
    // stays as it is.
    if (getGameAreaSize && getGameAreaSize(width, height))
        SetSize(static_cast<float>(width), static_cast<float>(height));
}

SceneTransitionFadeBlack::~SceneTransitionFadeBlack() = default;

void SceneTransitionFadeBlack::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    SceneTransition::SetupFromProperties(node);
    if (!node)
        return;
    // The values are read as strings and parsed as integers.
    if (node->HasChild("time"))
        m_Time = ParseInt(node->GetString("time"));
    if (node->HasChild("showdelay"))
        m_ShowDelay = ParseInt(node->GetString("showdelay"));
    if (node->HasChild("showtime"))
        m_ShowTime = ParseInt(node->GetString("showtime"));
}

void SceneTransitionFadeBlack::SetupFromLua(const LuaVar& table)
{
    SceneTransition::SetupFromLua(table);
    if (!table.IsTable())
        return;
    table.GetInt("time", m_Time);
    table.GetInt("showdelay", m_ShowDelay);
    table.GetInt("showtime", m_ShowTime);
}

void SceneTransitionFadeBlack::OnActivated()
{
    const std::shared_ptr<ModifierGroup>& group = GetModifierGroup();
    if (group) {
        // Fades from the current alpha to fully black in m_Time milliseconds. OnFadedToBlack,
        // which hides the outgoing scene and starts the black phase, hangs under the fade as its
        // child.
        ModifierPtr fade = MakeAlphaModifier(this, GetAlpha(), 1.0f, m_Time);
        fade->SetTarget(this);
        group->AddChild(fade);
        fade->AddChild(ModifierMethod<SceneTransitionFadeBlack>::Create(this, &SceneTransitionFadeBlack::OnFadedToBlack));
    }
    if (Scene* outgoing = GetOutgoingScene())
        outgoing->SetVisible(true);

    m_LoadingLabel = dynamic_cast<Label*>(FindChild("LOADING_LABEL", true));
    if (m_LoadingLabel) {
        if (group) {
            ModifierPtr dots = ModifierTextDots::Create(m_LoadingLabel, m_LoadingLabel->GetText(), kLoadingDotsPeriod);
            group->AddChild(dots);
        }
        // A label with a show delay starts transparent and fades in from Update once the delay has
        // run out.
        if (m_ShowDelay > 0)
            m_LoadingLabel->SetAlpha(0.0f);
        // Adding the label again makes it the transition's last child, like OpenDialog.
        GameNode::AddChild(m_LoadingLabel, this);
    }
}

void SceneTransitionFadeBlack::OnFadedToBlack()
{
    if (Scene* outgoing = GetOutgoingScene())
        outgoing->Hide();
    m_Phase = kPhaseBlack;
}

bool SceneTransitionFadeBlack::Update(int ms)
{
    if (m_Phase == kPhaseFadeOut) {
        if (Scene* outgoing = GetOutgoingScene())
            outgoing->SetVisible(true);
    }
    // Only the black phase does any work; the fades themselves run in the modifier group.
    if (m_Phase != kPhaseBlack)
        return true;
    if (m_LoadingLabel) {
        // The label's delay, then its show time, count down even on frames that wait for loading.
        // For example, showdelay 200 and showtime 500 at 100 ms frames start the label's fade-in
        // on the second black frame and allow the fade back after five more frames.
        if (m_ShowDelay > 0) {
            m_ShowDelay -= ms;
            if (m_ShowDelay <= 0) {
                if (const std::shared_ptr<ModifierGroup>& group = GetModifierGroup()) {
                    ModifierPtr fade = MakeAlphaModifier(m_LoadingLabel, 0.0f, 1.0f, kLoadingFadeIn);
                    fade->SetTarget(m_LoadingLabel);
                    group->AddChild(fade);
                }
            }
        } else {
            m_ShowTime -= ms;
        }
    }
    if (m_Wait) {
        const std::shared_ptr<ResourceManager> resources = GuiServices::Get().resourceManager.lock();
        // While loading is unfinished and the loader runs, the frame only sleeps and returns, so
        // the fade back waits.
        if (resources && !resources->IsLoadingDone()) {
            if (resources->IsRunning()) {
                Platform::SleepMilliseconds(kLoadingPollSleep);
                return true;
            }
            // Without a loader thread nothing would ever finish the queue.
            resources->WaitForLoading();
        }
    }
    // The fade back starts at once without a label, or when loading ends while the label is still
    // waiting to appear; otherwise only after its show time is used up. The fade-in phase set by
    // StartFadeBack makes later Updates return early, so this runs once.
    if (!m_LoadingLabel || m_ShowDelay > 0 || m_ShowTime <= 0)
        StartFadeBack();
    return true;
}

void SceneTransitionFadeBlack::StartFadeBack()
{
    // The phase changes first, so the next Update leaves the black phase alone.
    m_Phase = kPhaseFadeIn;
    Scene* incoming = GetIncomingScene();
    // The incoming scene is shown before the fade, and the manager's finishing switch does not
    // show it again.
    if (incoming)
        incoming->Show();
    const std::shared_ptr<ModifierGroup>& group = GetModifierGroup();
    if (group) {
        ModifierPtr fade = MakeAlphaModifier(this, 1.0f, 0.0f, m_Time);
        fade->SetTarget(this);
        group->AddChild(fade);
        // Finish hangs under the fade as its child and asks the manager for the incoming scene,
        // which ends the transition.
        fade->AddChild(ModifierMethod<SceneTransition>::Create(this, &SceneTransition::Finish));
    }
    if (Scene* outgoing = GetOutgoingScene())
        outgoing->SetVisible(false);
    if (incoming)
        incoming->SetVisible(true);
    if (m_LoadingLabel && group) {
        // The label fades out with the transition, starting from whatever alpha it has reached.
        ModifierPtr fade = MakeAlphaModifier(m_LoadingLabel, m_LoadingLabel->GetAlpha(), 0.0f, m_Time);
        fade->SetTarget(m_LoadingLabel);
        group->AddChild(fade);
    }
}

} // namespace Ov2
