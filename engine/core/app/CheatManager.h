// The keyboard console for developer shortcuts. Control+F8 switches it on;
// while on, it swallows every key press, collects the keys' text, matches
// it against its table of named cheats and runs the cheat that matches.
#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/InputListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace Ov2 {

class SceneManager;

class GameNode;
class InputHandler;

class CheatManager : public BaseObject, public iInputListener {
public:
    // True when the cheat took effect.
    using CheatFunction = bool (*)(GameNode* context, uint32_t userData, const std::string& text);

    struct CheatEntry {
        CheatFunction function = nullptr;
        // Lower case; typed text is compared in lower case.
        std::string name;
        uint32_t userData = 0;
        // 0: none; n > 0: exactly n characters after the name; negative:
        // characters until Enter.
        int extraCharacters = 0;
        // The scene or dialog in which the cheat is valid; null: everywhere.
        GameNode* context = nullptr;
    };

    enum eState { kOff = 0, kTypingName = 1, kTypingExtra = 2 };

    // Puts the console at the front of the handler's global listeners, so
    // it sees every key press first.
    // The scene manager gives the current scene, in which scene- and
    // dialog-bound cheats are valid.
    explicit CheatManager(const std::shared_ptr<InputHandler>& inputHandler,
                          const std::weak_ptr<SceneManager>& sceneManager = std::weak_ptr<SceneManager>());
    ~CheatManager() override;

    bool OnKeyDown(const KeyboardMessageData* key) override;

    // Adds the cheat under its name (lower-cased), replacing one of that
    // name.
    void AddCheat(const CheatEntry& cheat);
    // Forgets every cheat bound to the node.
    void RemoveCheatsOf(const GameNode* node);

    void SetPlaySounds(bool play) { m_PlaySounds = play; }
    bool GetPlaySounds() const { return m_PlaySounds; }
    eState GetState() const { return m_State; }
    const std::string& GetTyped() const { return m_Typed; }

private:
    void MatchName();
    void RunCheat(const std::shared_ptr<CheatEntry>& cheat);
    void SwitchOff();

    std::weak_ptr<SceneManager> m_SceneManager;
    std::unordered_map<std::string, std::shared_ptr<CheatEntry>> m_Cheats;
    std::string m_Typed;
    bool m_PlaySounds = false;
    eState m_State = kOff;
    std::shared_ptr<CheatEntry> m_CurrentCheat;
};

} // namespace Ov2
