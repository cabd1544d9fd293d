/*
 * Opens the sound library and sets the program-wide enabled flag for as long as the manager lives,
 * keeps the effects and music volumes, and runs named script loops. Window messages set m_Muted,
 * and ApplyVolumes then sends either silence or the stored effects volume. m_Loops maps each full
 * name a script passed to the channel its loop plays on.
 */
#include "engine/sound/SoundManager.h"

#include "engine/core/base/Message.h"
#include "engine/platform/Log.h"
#include "engine/platform/SoundMixer.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableEntry.h"
#include "engine/script/LuaWrapper.h"

#include <algorithm>
#include <functional>

namespace Ov2 {

SoundManager::SoundManager()
{
    // The flag is only as true as Open's result, so without an output device every later call that
    // checks it does nothing.
    SetSoundEnabled(SoundLibrary().Open(kMixRate, kChannelCount));
}

SoundManager::~SoundManager()
{
    // Cleared before Close so that code checking the flag stops calling the library before it
    // shuts down.
    SetSoundEnabled(false);
    SoundLibrary().Close();
    m_Loops.clear();
}

void SoundManager::BindLua(const std::shared_ptr<LuaState>& state)
{
    if (!state)
        return;
    // shared_from_this needs the manager to be held by a shared_ptr already, which Create ensures;
    // the lambdas keep only a weak reference, so a script call after the manager is gone does
    // nothing.
    const std::weak_ptr<SoundManager> self = shared_from_this();
    LuaTableEntry ovx = state->Global("ovx");
    ovx["loopSound"].SetFunction(std::function<void(std::string)>([self](std::string name) {
        if (auto manager = self.lock())
            manager->LoopSound(name);
    }));
    ovx["stopLoop"].SetFunction(std::function<void(std::string)>([self](std::string name) {
        if (auto manager = self.lock())
            manager->StopLoop(name);
    }));
    ovx["stopAllLoops"].SetFunction(std::function<void()>([self]() {
        if (auto manager = self.lock())
            manager->StopAllLoops();
    }));
}

void SoundManager::SetSoundVolume(float volume)
{
    if (!IsSoundEnabled())
        return;
    m_SoundVolume = std::clamp(volume, 0.0f, 1.0f);
    if (!m_Muted)
        SoundLibrary().SetEffectsVolume(LibraryVolume(m_SoundVolume));
}

void SoundManager::SetMusicVolume(float volume)
{
    if (IsSoundEnabled())
        m_MusicVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SoundManager::OnMessage(const Message& message)
{
    if (message.id != kMsgMinimizedChanged && message.id != kMsgActivationChanged)
        return;
    const auto* flag = message.PayloadAs<TemplateMessageData<bool>>();
    const bool value = flag && flag->value;
    // A null payload counts as false, so a minimised message then unmutes and an activation
    // message mutes.
    m_Muted = message.id == kMsgMinimizedChanged ? value : !value;
    ApplyVolumes();
}

void SoundManager::ApplyVolumes()
{
    if (m_Muted) {
        if (IsSoundEnabled())
            SoundLibrary().SetEffectsVolume(0);
    } else {
        SetSoundVolume(m_SoundVolume);
    }
}

void SoundManager::LoopSound(const std::string& name)
{
    // Splits at the first colon: "ui:click" gives section "ui" and item "click", "a:b:c" gives "a"
    // and "b:c", and a name with no colon has an empty section.
    const size_t colon = name.find(':');
    const std::string section = colon == std::string::npos ? std::string() : name.substr(0, colon);
    const std::string item = colon == std::string::npos ? name : name.substr(colon + 1);
    // A name looped again replaces its old channel, which must not play on
    // out of reach.
    StopLoop(name);
    const auto& getSound = SceneServices::Get().getSound;
    const std::shared_ptr<iPlayableSound> sound = getSound ? getSound(section, item) : nullptr;
    if (!sound) {
        LogPrintf("loopSound: no sound \"%s\"\n", name.c_str());
        return;
    }
    m_Loops[name] = sound->Play(1.0f, 0.0f, 1.0f, true);
}

void SoundManager::StopLoop(const std::string& name)
{
    const auto found = m_Loops.find(name);
    if (found == m_Loops.end())
        return;
    if (IsSoundEnabled())
        SoundLibrary().StopChannel(found->second);
    // The entry is dropped even when sound is off, so the name can be looped again later.
    m_Loops.erase(found);
}

void SoundManager::StopAllLoops()
{
    if (!IsSoundEnabled())
        return;
    for (const auto& loop : m_Loops)
        SoundLibrary().StopChannel(loop.second);
}

} // namespace Ov2
