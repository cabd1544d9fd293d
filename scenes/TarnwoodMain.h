#pragma once
// The game's application: the engine's application with the game's sound
// manager and audio manager.

#include "engine/core/app/Application.h"
#include "engine/core/base/BaseObject.h"

#include <memory>

class AudioManager;

class TarnwoodMain : public Ov2::Application, public Ov2::BaseObject {
public:
    explicit TarnwoodMain(const std::string& manifestPath);
    // Releases the game's part, then the engine's.
    ~TarnwoodMain() override;

    // The running application as the game's; empty for another class.
    static std::shared_ptr<TarnwoodMain> GetInstance();
    // The running game's audio manager; empty before "audiomanager" and
    // after the release.
    static std::shared_ptr<AudioManager> GetAudioManager();

    void RegisterFactories() override;
    // "tarnwoodsoundmanager" and "audiomanager"; others go to the engine.
    void ExecuteCommand(const std::shared_ptr<Ov2::PropertyNode>& command) override;
    // The audio manager runs last in every frame.
    void SetupTasks() override;
    // Makes the cursor manager with its cursors; binds "getAudioManager"
    // and "getCursor".
    void OnStarted() override;
    // The cursor manager and the audio manager go first.
    void ReleaseAll() override;

    const std::shared_ptr<AudioManager>& GetAudio() const { return m_AudioManager; }

private:
    void CreateCursorManager();

    std::shared_ptr<AudioManager> m_AudioManager;
};
