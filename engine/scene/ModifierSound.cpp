/*
 * Plays a sound as an animation step. Start plays the resource when the constructor found one,
 * otherwise the attached sound node, and records the sound's length. Update and Finish both call
 * Start first, and the mode then decides when the step completes. Only mode 3 keeps a node playing
 * past the step, so cancelling or destroying the step stops that node.
 */
#include "engine/scene/ModifierSound.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/SceneServices.h"

namespace Ov2 {

ModifierSound::ModifierSound(const std::string& section, const std::string& name, int mode)
    : m_Mode(mode)
{
    // Without the getSound service or such a resource, m_Sound stays empty and a sound node set
    // later is used instead.
    if (const auto& getSound = SceneServices::Get().getSound)
        m_Sound = getSound(section, name);
}

ModifierSound::~ModifierSound()
{
    StopLoopingNode();
}

void ModifierSound::StopLoopingNode()
{
    if (m_Mode != kLoopUntilCancelled)
        return;
    if (auto* player = dynamic_cast<iSoundNodePlayer*>(m_SoundNode.Get()))
        player->Stop(true);
}

void ModifierSound::SetCancelled(bool cancelled)
{
    if (cancelled)
        StopLoopingNode();
    Modifier::SetCancelled(cancelled);
}

void ModifierSound::SetSoundNode(const SmartPtr<GameNode>& node)
{
    if (!dynamic_cast<iSoundNodePlayer*>(node.Get()))
        return;
    m_SoundNode = node;
    SetTarget(node.Get());
}

void ModifierSound::Start()
{
    if (m_Started)
        return;
    const bool looped = m_Mode == kLoop || m_Mode == kLoopUntilCancelled;
    if (m_Sound) {
        m_Sound->Play(1.0f, 0.0f, 1.0f, looped);
        m_Remaining = m_Sound->GetLength();
    } else if (auto* player = dynamic_cast<iSoundNodePlayer*>(m_SoundNode.Get())) {
        player->Play(1.0f, 0.0f, 1.0f, looped);
        m_Remaining = player->GetSoundLength();
    } else {
        // With nothing to play, the step completes at once and m_Started stays false; the Start
        // inside Finish comes back here, and that Finish call returns at the finished bit.
        Finish();
        return;
    }
    m_Started = true;
}

void ModifierSound::Update(int ms)
{
    Start();
    if (HasFinishedBit() || m_Mode == kLoopUntilCancelled)
        return;
    if (m_Mode == kOnceAndWait) {
        // Example: a 500 ms sound with 200 ms frames leaves 300, then 100, then -100 ms, so the
        // step finishes on the third frame.
        m_Remaining -= ms;
        if (m_Remaining <= 0)
            Finish();
        return;
    }
    // Modes 0 and 1 go on as soon as the sound has started.
    Finish();
}

void ModifierSound::Finish()
{
    if (HasFinishedBit())
        return;
    SetFinishedBit();
    Start();
}

std::string ModifierSound::ToString() const
{
    std::string text = Modifier::ToString();
    if (IsCancelled())
        return text;
    const auto* described = dynamic_cast<const ToStringable*>(m_Sound.get());
    return text + "Sound: <" + (described ? described->ToShortString() : std::string("NULL")) + ">";
}

} // namespace Ov2
