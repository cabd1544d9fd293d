/*
 * Drives the startup scenes. SceneSplash shows a chain of images, each faded in, held and faded
 * out by a modifier chain whose last step calls the next stage through a member-function pointer:
 * the glow portal, then the background if enabled, then splash/splash1, splash/splash2 and onward
 * until one is missing, which sets m_SequenceEnded. Its Update then waits on the "preloading"
 * section and switches to SCENE_LOAD. SceneLoad queues the game's sections, grows the progress
 * bar's clip toward the resource manager's load progress, and after at least three seconds and a
 * full bar schedules the switch to the scene selection.
 */
#include "scenes/SceneFlow.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/MathUtils.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/GuiServices.h"
#include "engine/platform/Clock.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierFraction.h"
#include "engine/scene/ModifierInstant.h"
#include "engine/scene/ModifierMethod.h"
#include "engine/script/PropertyStore.h"
#include "engine/script/ResourceManager.h"
#include "game/Game.h"
#include "game/GameUtils.h"
#include "scenes/AudioManager.h"
#include "scenes/TarnwoodMain.h"

#include <algorithm>
#include <cmath>

using namespace Ov2;

namespace {

// Null when there is no main object; every caller checks for that.
std::shared_ptr<ResourceManager> Resources()
{
    const std::shared_ptr<TarnwoodMain> main = TarnwoodMain::GetInstance();
    return main ? main->GetResourceManager() : nullptr;
}

void QueueSections(std::initializer_list<const char*> sections)
{
    // Without a resource manager nothing is queued.
    if (const std::shared_ptr<ResourceManager> resources = Resources()) {
        for (const char* section : sections)
            resources->startLoading(section);
    }
}

void SwitchScene(const std::weak_ptr<SceneManager>& weakManager, const char* transition, const char* scene)
{
    if (const std::shared_ptr<SceneManager> manager = weakManager.lock()) {
        manager->setTransition(transition);
        manager->gotoScene(scene);
    }
}

} // namespace

void PreloadHouseLayouts()
{
    static const char* const kLayouts[] = {"PORCH",
                                           "PORCH_NOTE",
                                           "PORCH_ROCK",
                                           "PORCH_DOORKNOB",
                                           "LIVINGROOM",
                                           "PORCH_WINDOW",
                                           "PORCH_WINDOW_MECHDETAIL",
                                           "SHED",
                                           "SHED_SHUTTERMANUAL",
                                           "SHED_CABINET",
                                           "SHED_LAWNMOWER",
                                           "SHED_TOOLBOX",
                                           "BASEMENT",
                                           "BASEMENT_FUSEBOX",
                                           "BASEMENT_SECRETDOOR"};
    const std::shared_ptr<ResourceManager> resources = Resources();
    if (!resources)
        return;
    for (const char* name : kLayouts) {
        // The section name comes from the layout's own name in lower case, e.g. a layout named
        // PORCH_NOTE queues layout_porch_note.
        if (const std::shared_ptr<LayoutData> layout = Game::LayoutList().Get(name))
            resources->startLoading("layout_" + ToLower(layout->GetName()));
    }
}

// ---------------------------------------------------------------------------
// Splash

SceneSplash::SceneSplash(const std::shared_ptr<SceneManager>& manager) : SceneTarnwood(manager) {}

void SceneSplash::OnInitialize()
{
    int width = 0, height = 0;
    // The callback may be unset; the size then stays 0 x 0.
    if (const auto& area = GuiServices::Get().getGameAreaSize)
        area(width, height);
    m_Cover = SmartPtr<Sprite>(new Sprite(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
    m_Cover->SetColor(Color(1.0f, 0.0f, 0.0f, 0.0f));
    m_Cover->SetDrawMode(GraphicsSettings::DrawColor);
    AddComponent(m_Cover.Get(), false);

    QueueSections({"music", "preloading"});
    if (const std::shared_ptr<AudioManager> audio = TarnwoodMain::GetAudioManager())
        audio->CrossFadeTrack("MENU_MUSIC", "MENU_MUSIC", 1000);

    PropertyStore branding("splash/branding.xml");
    // A missing or unparsable file keeps the defaults of a 500 ms fade and a 1700 ms display.
    if (PropertyStore::CanParse("splash/branding.xml", branding) && branding.Load()) {
        if (branding.HasChild("SPLASH_FADE_TIME"))
            m_FadeTime = ParseInt(branding.GetString("SPLASH_FADE_TIME"));
        if (branding.HasChild("SPLASH_DISPLAY_TIME"))
            m_DisplayTime = ParseInt(branding.GetString("SPLASH_DISPLAY_TIME"));
        if (branding.HasChild("SHOW_VELLUMARK_ANIMATION"))
            m_SkipBackground = !branding.GetBool("SHOW_VELLUMARK_ANIMATION");
    }
    // A missing portal image moves the chain on at once.
    if (!ShowImage("images/splash/glowportal", &SceneSplash::AfterPortal))
        AfterPortal();
}

bool SceneSplash::ShowImage(const std::string& path, Continuation next)
{
    std::string file;
    // Tried in this order, so with both splash1.jpg and splash1.png present the jpg is used.
    for (const std::string& candidate : {path + ".jpg", path + ".png", path}) {
        if (FileExists(candidate)) {
            file = candidate;
            break;
        }
    }
    const std::shared_ptr<ResourceManager> resources = Resources();
    if (file.empty() || !resources)
        return false;
    const auto resource = ResourceImage::CreateLoaded(GuiServices::Get().renderer, file, file, 1, 0);
    resources->LoadUnlisted(*resource);
    const std::shared_ptr<Image> image = resource->GetImage();
    // A failed load counts as not shown, so the caller moves on.
    if (resource->GetError() != kResourceErrorNone || !image)
        return false;
    Present(image, next);
    return true;
}

void SceneSplash::Present(const std::shared_ptr<Image>& image, Continuation next)
{
    int width = 0, height = 0;
    if (const auto& area = GuiServices::Get().getGameAreaSize)
        area(width, height);
    SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, image));
    // Centred and floored to whole pixels; an 800-wide area and a 301-wide image give x =
    // floor(249.5) = 249.
    sprite->SetPosition(std::floor((width - sprite->GetWidth()) / 2.0f),
                        std::floor((height - sprite->GetHeight()) / 2.0f));
    const std::shared_ptr<ModifierGroup>& group = GetModifierGroup();
    ModifierPtr last;
    // The very first image appears at full alpha with no fade-in; later ones start transparent.
    if (m_FirstImage) {
        m_FirstImage = false;
    } else {
        sprite->SetAlpha(0.0f);
        auto fadeIn = std::make_shared<ModifierAlpha>(0.0f, 1.0f, m_FadeTime);
        fadeIn->SetTarget(sprite.Get());
        if (group)
            last = group->AddChild(fadeIn);
    }
    AddComponent(sprite.Get(), false);
    // Without a modifier group the sprite is added but no hold, fade-out or continuation is
    // scheduled.
    if (!group)
        return;
    ModifierPtr wait = ModifierDelay::Create(m_DisplayTime);
    // Chains after the fade-in when there was one, otherwise starts a new branch under the group.
    last = last ? last->AddChild(wait) : group->AddChild(wait);
    auto fadeOut = std::make_shared<ModifierAlpha>(1.0f, 0.0f, m_FadeTime);
    fadeOut->SetTarget(sprite.Get());
    last = last->AddChild(fadeOut);
    last = last->AddChild(ModifierObsolete::Create(sprite.Get()));
    // The continuation runs only after the sprite has faded out and been marked obsolete, so two
    // images are never both up.
    last->AddChild(ModifierMethod<SceneSplash>::Create(this, next));
}

void SceneSplash::AfterPortal()
{
    // Skipping the background goes straight to the numbered images.
    if (m_SkipBackground) {
        if (!m_SequenceEnded)
            NextNumberedImage();
        return;
    }
    const std::shared_ptr<ResourceManager> resources = Resources();
    const std::shared_ptr<Image> background =
        resources ? resources->GetSectionImage("splash", "SPLASH_BACKGROUND") : nullptr;
    // No background image in the splash section just skips this stage.
    if (background)
        Present(background, &SceneSplash::AfterBackground);
    else
        AfterBackground();
}

void SceneSplash::AfterBackground()
{
    if (!m_SequenceEnded)
        NextNumberedImage();
}

void SceneSplash::NextNumberedImage()
{
    // Set first so that a missing image ends the sequence; a shown one clears it and counts. With
    // splash1 and splash2 present the counter goes 0, 1, 2, then splash3 is missing and the
    // sequence ends with m_ImageCounter at 2.
    m_SequenceEnded = true;
    if (ShowImage("splash/splash" + std::to_string(m_ImageCounter + 1), &SceneSplash::NextNumberedImage)) {
        m_SequenceEnded = false;
        ++m_ImageCounter;
    }
}

bool SceneSplash::Update(int ms)
{
    const bool result = SceneTarnwood::Update(ms);
    // m_Switching keeps the switch to a single request.
    if (m_SequenceEnded && !m_Switching) {
        const std::shared_ptr<ResourceManager> resources = Resources();
        // The switch happens only once startLoading reports false for "preloading" or there is no
        // resource manager; while it reports true the splash waits frame after frame.
        if (!resources || !resources->startLoading("preloading")) {
            m_Switching = true;
            SwitchScene(GetSceneManager(), "TRANSITION_SPLASH", "SCENE_LOAD");
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Loading

SceneLoad::SceneLoad(const std::shared_ptr<SceneManager>& manager)
    : SceneTarnwood(manager)
    , m_WaitCursor(kCursorWait, this)
{
}

SceneLoad::~SceneLoad()
{
    // Only if still registered, since Update may already have unregistered it.
    if (m_WaitCursor.IsRegistered())
        m_WaitCursor.Unregister();
}

void SceneLoad::OnInitialize()
{
    // All of these must be in before IsLoadingDone lets Update go on to the menu.
    QueueSections({"default", "dialogs", "sceneselection", "particles", "sounds_default"});
    PreloadHouseLayouts();
    const std::shared_ptr<SceneManager> manager = GetSceneManager().lock();
    // The splash's section and scene are no longer needed once loading is reached.
    if (const std::shared_ptr<ResourceManager> resources = Resources())
        resources->UnloadSection("splash", false);
    if (manager)
        manager->RemoveScene(manager->getScene("SCENE_SPLASH"));
    PropertyStore partners("properties/partners.xml");
    if (PropertyStore::CanParse("properties/partners.xml", partners) && partners.Load()) {
        if (const std::shared_ptr<PropertyVector> list = partners.GetVector("partners"))
            AddComponentNodes(*list);
    }
    // A missing or non-sprite node leaves m_ProgressBar empty, and every bar step below is
    // skipped.
    m_ProgressBar = SmartPtr<Sprite>(dynamic_cast<Sprite*>(FindChild("PROGRESS_BAR", true)));
    if (m_ProgressBar)
        ClipBar(std::trunc(m_ProgressBar->GetX() - m_ProgressBar->GetAnchorPoint().x), 0.0f);
    m_WaitCursor.Register();
}

void SceneLoad::ClipBar(float left, float width)
{
    // Position minus anchor, truncated, gives the bar's top edge in whole pixels.
    const float top = std::trunc(m_ProgressBar->GetY() - m_ProgressBar->GetAnchorPoint().y);
    m_ProgressBar->SetClipRect(RectangleF(left, top, width, static_cast<float>(m_ProgressBar->GraphicsSettings::GetHeight())));
}

bool SceneLoad::Update(int ms)
{
    const bool result = SceneTarnwood::Update(ms);
    if (m_Finished)
        return result;
    m_TimeInScene += ms;
    const std::shared_ptr<ResourceManager> resources = Resources();
    // All three must hold: at least 3000 ms in the scene, loading done, and the shown bar visually
    // full; even instant loading keeps the bar up for three seconds.
    if (m_TimeInScene >= 3000 && (!resources || resources->IsLoadingDone()) && m_ShownProgress > 0.999f) {
        // Set before scheduling, so later Updates return early and GoToMenu is queued once.
        m_Finished = true;
        if (m_WaitCursor.IsRegistered())
            m_WaitCursor.Unregister();
        if (m_ProgressBar)
            m_ProgressBar->SetClip(nullptr);
        if (const std::shared_ptr<ModifierGroup>& group = GetModifierGroup())
            group->AddChild(ModifierMethod<SceneLoad>::Create(this, &SceneLoad::GoToMenu));
        return result;
    }
    // Values used once m_Target has reached 1: a far target of 1000 with larger limits, which
    // ApproachTarget gets in place of the slower settings below.
    float target = 1000.0f, maxSpeed = 3.0f, acceleration = 3.0f, deceleration = 3.0f;
    if (m_Target < 1.0f) {
        Platform::SleepMilliseconds(10);
        const float progress = resources ? resources->GetLoadProgress() : 1.0f;
        if (m_StartProgress < 0.0f) {
            // The first reading fixes the bar's start, so progress made before this scene is not
            // shown as filled; a first reading of 1 or more starts from 0, which also keeps the
            // divisor below from being zero.
            m_StartProgress = progress >= 1.0f ? 0.0f : progress;
            m_ShownProgress = m_StartProgress;
        }
        // m_Target never goes down, even if the reported progress does.
        if (progress > m_Target)
            m_Target = progress;
        target = m_Target;
        maxSpeed = 1.0f;
        acceleration = 0.1f;
        deceleration = 0.1f;
    }
    ApproachTarget(m_Speed, m_ShownProgress, static_cast<float>(ms), target, maxSpeed, acceleration, deceleration);
    if (m_ProgressBar) {
        // Share of the way from the start, capped at 1: start 0.4 and shown 0.7 give 0.3 / 0.6 =
        // 0.5.
        const float fraction = std::min(1.0f, (m_ShownProgress - m_StartProgress) / (1.0f - m_StartProgress));
        const float left = m_ProgressBar->GetX() - m_ProgressBar->GetAnchorPoint().x + 20.0f;
        // The clip starts 20 pixels in from the left edge and spans at most width minus 38 pixels;
        // a 438-wide bar at 0.5 shows 200 pixels.
        ClipBar(left, (m_ProgressBar->GraphicsSettings::GetWidth() - 38.0f) * fraction);
    }
    return result;
}

void SceneLoad::GoToMenu()
{
    SwitchScene(GetSceneManager(), "TRANSITION_DEFAULT", "SCENE_SELECTION");
}
