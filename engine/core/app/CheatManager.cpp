/*
 * Implements the cheat console. The constructor hooks it into the input handler, and OnKeyDown
 * drives a three-state machine: off, typing a name, and typing extra characters. MatchName
 * resolves the typed text against the cheat table, and RunCheat calls the matched cheat's function
 * in the current scene or a shown dialog. Every cheat run, and every Enter or Escape, ends in
 * SwitchOff, so each switch-on runs at most one cheat.
 */
#include "engine/core/app/CheatManager.h"

#include "engine/core/app/InputHandler.h"
#include "engine/core/base/KeyCodes.h"
#include "engine/gui/Scene.h"
#include "engine/gui/SceneManager.h"

#include <iterator>

namespace Ov2 {

namespace {

// Only the ASCII letters A to Z are changed; other bytes, including those of multi-byte
// characters, pass through unchanged.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The F-key codes are counted on from F1, so F8 is seven after it.
constexpr int kKeyF8 = kKeyF1 + 7;

} // namespace

CheatManager::CheatManager(const std::shared_ptr<InputHandler>& inputHandler,
                           const std::weak_ptr<SceneManager>& sceneManager)
    : m_SceneManager(sceneManager)
{
    // With a null handler the console never receives keys.
    if (inputHandler)
        inputHandler->AddGlobalListener(this);
}

// The listener base leaves the input handler.
CheatManager::~CheatManager() = default;

bool CheatManager::OnKeyDown(const KeyboardMessageData* key)
{
    if (!key)
        return false;
    // The toggle returns false, so other listeners still see Control+F8. Switching on or off
    // discards any half-typed cheat.
    if (key->key == kKeyF8 && IsKeyDown(kKeyControl)) {
        m_State = m_State == kOff ? kTypingName : kOff;
        m_CurrentCheat.reset();
        m_Typed.clear();
        return false;
    }
    if (m_State == kOff)
        return false;
    if (key->key == kKeyEnter) {
        const std::shared_ptr<CheatEntry> cheat = m_CurrentCheat;
        m_CurrentCheat.reset();
        // Only cheats that read characters until Enter reach this point, because a cheat with 0
        // extra characters never enters kTypingExtra.
        if (m_State == kTypingExtra && cheat && cheat->extraCharacters <= 0)
            RunCheat(cheat);
        SwitchOff();
        return true;
    }
    if (key->key == kKeyEscape) {
        m_CurrentCheat.reset();
        SwitchOff();
        return true;
    }
    m_Typed += key->text;
    if (m_State == kTypingName) {
        MatchName();
    } else if (!m_CurrentCheat) {
        // In kTypingExtra with no current cheat, the keys typed so far are matched as a name again
        // from the next key on.
        m_State = kTypingName;
    } else if (m_CurrentCheat->extraCharacters > 0 &&
               m_Typed.size() >= static_cast<size_t>(m_CurrentCheat->extraCharacters)) {
        const std::shared_ptr<CheatEntry> cheat = m_CurrentCheat;
        m_CurrentCheat.reset();
        RunCheat(cheat);
    }
    return true;
}

void CheatManager::MatchName()
{
    // Unmatched leading characters are dropped one at a time. For example, with the single cheat
    // "god", the typed text "xgo" loses the "x", and "go" is kept as a prefix, so typing "d" runs
    // the cheat.
    m_Typed = LowerAscii(m_Typed);
    while (!m_Typed.empty()) {
        const auto found = m_Cheats.find(m_Typed);
        if (found != m_Cheats.end()) {
            const std::shared_ptr<CheatEntry> cheat = found->second;
            // A cheat with extra characters starts collecting them from empty; for a negative
            // count, Enter runs it.
            if (cheat->extraCharacters != 0) {
                m_CurrentCheat = cheat;
                m_Typed.clear();
                m_State = kTypingExtra;
            } else {
                RunCheat(cheat);
            }
            return;
        }
        for (const auto& entry : m_Cheats) {
            const std::string& name = entry.first;
            if (m_Typed.size() < name.size() && name.compare(0, m_Typed.size(), m_Typed) == 0)
                return; // a prefix: wait for more keys
        }
        m_Typed.erase(0, 1);
    }
}

void CheatManager::RunCheat(const std::shared_ptr<CheatEntry>& cheat)
{
    // The current scene is the context; a cheat bound to a dialog runs while
    // that dialog is open and shown in the current scene.
    const std::shared_ptr<SceneManager> manager = m_SceneManager.lock();
    Scene* const scene = manager ? manager->GetCurrentScene() : nullptr;
    GameNode* context = scene;
    // A Scene context needs no search. It only matches when it is the current scene itself.
    if (scene && cheat->context && !dynamic_cast<Scene*>(cheat->context)) {
        const OvVector<SmartPtr<Dialog>>& dialogs = scene->GetDialogs();
        for (int32_t i = 0; i < dialogs.Size(); ++i) {
            if (dialogs[i].Get() == cheat->context && dialogs[i]->IsShown())
                context = cheat->context;
        }
    }
    if (!cheat->context || cheat->context == context) {
        // The function's result is not used here, and the console switches off either way.
        if (cheat->function)
            cheat->function(context, cheat->userData, m_Typed);
    }
    SwitchOff();
}

void CheatManager::SwitchOff()
{
    m_Typed.clear();
    m_State = kOff;
}

void CheatManager::AddCheat(const CheatEntry& cheat)
{
    auto entry = std::make_shared<CheatEntry>(cheat);
    entry->name = LowerAscii(entry->name);
    // Storing by the lower-cased name keeps MatchName's lower-cased lookups consistent.
    m_Cheats[entry->name] = entry;
}

void CheatManager::RemoveCheatsOf(const GameNode* node)
{
    // erase returns the next iterator, so the loop advances only when nothing is erased.
    for (auto it = m_Cheats.begin(); it != m_Cheats.end();) {
        if (it->second->context == node)
            it = m_Cheats.erase(it);
        else
            ++it;
    }
}

} // namespace Ov2
