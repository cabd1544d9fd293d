#pragma once
// The game's application: the engine's application with the game's sound
// manager, audio manager, class names, scenes and game model, and the quit
// question.

#include "dialogs/DialogYesNo.h"
#include "engine/core/app/Application.h"
#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"

#include <cstdint>
#include <memory>

namespace Ov2 {
class Dialog;
class Scene;
} // namespace Ov2

class AudioManager;

class TarnwoodMain : public Ov2::Application, public Ov2::BaseObject {
public:
    // The message key, and so the dialog name, of the quit question.
    static constexpr const char* kQuitQuestion = DialogYesNo::kQuitQuestion;
    // How long the quit question waits before a repeated close ends the game.
    static constexpr uint64_t kQuitAnswerMs = 3000;

    explicit TarnwoodMain(const std::string& manifestPath);
    // Releases the game's part, then the engine's.
    ~TarnwoodMain() override;

    // The running application as the game's; empty for another class.
    static std::shared_ptr<TarnwoodMain> GetInstance();
    // The running game's audio manager; empty before "audiomanager" and
    // after the release.
    static std::shared_ptr<AudioManager> GetAudioManager();
    // The scene made for "SCENE_GAME"; null before the scenes are made and
    // after the release.
    static Ov2::Scene* GetGameScene();

    // The quit deadline (milliseconds of GetTime); 0 while no quit question
    // is pending.
    static uint64_t GetQuitDeadline() { return s_QuitDeadline; }
    static void SetQuitDeadline(uint64_t deadline) { s_QuitDeadline = deadline; }

    void RegisterFactories() override;
    // "betametrics", "tarnwoodsoundmanager" and "audiomanager"; others go to
    // the engine.
    void ExecuteCommand(const std::shared_ptr<Ov2::PropertyNode>& command) override;
    // The audio manager runs last in every frame.
    void SetupTasks() override;
    // Binds "getAudioManager" and "getCursor", makes the cursor manager, the
    // Game with its lists, the event bus, the view manager and the hint
    // manager; the cursor and hint managers receive the events.
    void OnStarted() override;
    // Creates "SCENE_SPLASH", "SCENE_LOAD", "SCENE_SELECTION", "SCENE_GAME".
    void OnScenesCreated() override;
    // The game's settings class in place of the engine's.
    void CreateGameSettings() override;
    // Hides the current scene, then releases the game model in order and the
    // engine's services; a second call finds everything gone.
    void ReleaseAll() override;
    // The engine's shut-down; a failed last save of the story makes the
    // run end with kExitNotSaved.
    void Shutdown() override;
    // Commands marked "onlydebug" or "onlydev" are refused, as the engine
    // refuses "onlyeditor".
    bool IsCommandEnabled(const Ov2::PropertyNode& node) const override;

    // The window's close request and the menu's quit button: ends the game
    // at once or asks whether to quit.
    void RequestQuit();
    // Saves the game when the game scene shows a level that has not ended;
    // false when that save failed.
    bool SaveGameBeforeQuit();
    // "yes", and the end without an answer: the main loop ends after the
    // frame; when the saves before it failed, only after the notice that
    // tells so, which no later close skips.
    void OnQuitConfirmed();
    // "no" outside the game scene: clears the deadline, closes the question.
    void OnQuitDeclined(Ov2::Dialog* question);

    const std::shared_ptr<AudioManager>& GetAudio() const { return m_AudioManager; }

protected:
    // The clock of the quit deadline.
    virtual uint64_t GetTime() const;
    // The cursor manager with its cursors.
    virtual void CreateCursorManager();

private:
    std::shared_ptr<AudioManager> m_AudioManager;
    Ov2::SmartPtr<Ov2::Scene> m_GameScene;
    // A save before the pending quit question or the end failed.
    bool m_QuitNotSaved = false;
    // The notice of a failed save is shown; its OK ends the game.
    bool m_EndAfterNotice = false;

    static uint64_t s_QuitDeadline;
};

// The program's body: makes the application the running one, runs it and
// releases it with the global already emptied, so that code run by its
// destructor finds no application. The exit status of Run.
int RunTarnwood(std::shared_ptr<TarnwoodMain> application);
