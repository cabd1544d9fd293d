#pragma once
// The scenes at the start of the game: the splash images while the first
// resources load, then the loading bar until the menu's resources are in.

#include "engine/core/base/Cursor.h"
#include "engine/scene/Sprite.h"
#include "scenes/SceneTarnwood.h"

#include <functional>
#include <string>

// Queues the resource sections of the house's layouts for background loading;
// a name missing from the layout-data list is skipped.
void PreloadHouseLayouts();

class SceneSplash : public SceneTarnwood
{
public:
    using _Factory = SceneTarnwood::Factory<SceneSplash>;

    explicit SceneSplash(const std::shared_ptr<Ov2::SceneManager>& manager = nullptr);

    void OnInitialize() override;
    bool Update(int ms) override;

    bool IsSequenceEnded() const { return m_SequenceEnded; }
    int GetImageCount() const { return m_ImageCounter; }
    int GetDisplayTime() const { return m_DisplayTime; }
    int GetFadeTime() const { return m_FadeTime; }

private:
    using Continuation = void (SceneSplash::*)();

    // The first of path + ".jpg", path + ".png" and the bare path that loads,
    // presented; false when none is shown.
    bool ShowImage(const std::string& path, Continuation next);
    void Present(const std::shared_ptr<Ov2::Image>& image, Continuation next);
    void AfterPortal();
    void NextNumberedImage();
    void AfterBackground();

    Ov2::SmartPtr<Ov2::Sprite> m_Cover;
    bool m_SkipBackground = false;
    bool m_SequenceEnded = false;
    bool m_Switching = false;
    int m_DisplayTime = 1700;
    int m_FadeTime = 500;
    int m_ImageCounter = 0;
    bool m_FirstImage = true;
};

class SceneLoad : public SceneTarnwood
{
public:
    using _Factory = SceneTarnwood::Factory<SceneLoad>;

    explicit SceneLoad(const std::shared_ptr<Ov2::SceneManager>& manager = nullptr);
    ~SceneLoad() override;

    void OnInitialize() override;
    bool Update(int ms) override;

    bool IsFinished() const { return m_Finished; }
    float GetShownProgress() const { return m_ShownProgress; }

private:
    void GoToMenu();
    void ClipBar(float left, float width);

    int m_TimeInScene = 0;
    bool m_Finished = false;
    float m_StartProgress = -1.0f;
    float m_Target = 0.0f;
    float m_ShownProgress = 0.0f;
    float m_Speed = 0.0f;
    Ov2::SmartPtr<Ov2::Sprite> m_ProgressBar;
    Ov2::MouseCursorCounter m_WaitCursor;
};
