/*
 * Implements a scene node that plays one sound shared by several users. Play counts a user and
 * starts the sound only when forced, under the user limit, or far enough into the last non-looped
 * play. Stop releases users and stops the channel once none remain. Update counts m_Remaining down
 * by the frame's milliseconds and can pan by the parent's screen position; the Lua play and stop
 * methods call Play and Stop.
 */
#include "engine/sound/SoundNode.h"

#include "engine/core/base/GameWindow.h"
#include "engine/scene/SceneServices.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundLibrary.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>

namespace Ov2 {

namespace {

int LuaPlay(lua_State* L)
{
    auto* node = LuaObject::CheckArg<SoundNode>(L, 1, 1);
    // A missing second argument reads as false, so play() does not loop, and the factors passed
    // are neutral.
    lua_pushinteger(L, node->Play(1.0f, 0.0f, 1.0f, lua_toboolean(L, 2) != 0));
    return 1;
}

int LuaStop(lua_State* L)
{
    auto* node = LuaObject::CheckArg<SoundNode>(L, 1, 1);
    lua_pushboolean(L, node->Stop(lua_toboolean(L, 2) != 0));
    return 1;
}

const luaL_Reg kSoundNodeMethods[] = {
    {"play", LuaPlay},
    {"stop", LuaStop},
    {nullptr, nullptr},
};

std::shared_ptr<Sound> FindSound(const std::string& section, const std::string& name)
{
    const auto& getSound = SceneServices::Get().getSound;
    // Null when no lookup is set, nothing is found, or the found sound is not a Sound.
    return getSound ? std::dynamic_pointer_cast<Sound>(getSound(section, name)) : nullptr;
}

} // namespace

SoundNode::SoundNode()
{
    BindLuaClass("ovx.SoundNode", "SoundNode", kSoundNodeMethods, this, "ovx.GameNode", nullptr);
}

SoundNode::~SoundNode()
{
    if (m_Channel >= 0 && IsSoundEnabled())
        SoundLibrary().StopChannel(m_Channel);
}

void SoundNode::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    if (!node)
        return;
    GameNode::SetupFromProperties(node);
    // Both keys are needed; with either missing the current sound stays. Keys absent below keep
    // their current values.
    if (node->HasChild("sound") && node->HasChild("section"))
        m_Sound = FindSound(node->GetString("section"), node->GetString("sound"));
    auto readBool = [&](const char* key, bool& out) {
        if (node->HasChild(key))
            out = node->GetBool(key);
    };
    auto readInt = [&](const char* key, int& out) {
        if (const auto value = node->GetValue(key))
            out = value->GetInt();
    };
    auto readFloat = [&](const char* key, float& out) {
        if (const auto value = node->GetValue(key))
            out = value->GetFloat();
    };
    readBool("looped", m_Looped);
    readFloat("volume", m_Volume);
    readFloat("panning", m_Panning);
    readFloat("pitch", m_Pitch);
    readBool("screenpospanning", m_ScreenPosPanning);
    readInt("panminx", m_PanMinX);
    readInt("panmaxx", m_PanMaxX);
    readFloat("panminvalue", m_PanMinValue);
    readFloat("panmaxvalue", m_PanMaxValue);
    readBool("forcedrestart", m_ForcedRestart);
    readBool("forcedstop", m_ForcedStop);
    readInt("maxusers", m_MaxUsers);
    readInt("minstartinterval", m_MinStartInterval);
}

void SoundNode::SetupFromLua(const LuaVar& table)
{
    GameNode::SetupFromLua(table);
    const LuaVar sound = table.Get("sound");
    std::string name, section;
    // A string needs a "section" too; without one the sound is left as it was.
    if (sound.IsString()) {
        if (table.GetString("section", section))
            m_Sound = FindSound(section, sound.ToString());
    } else if (!sound.IsNil()) {
        // Only a live, bound sound object counts.
        std::shared_ptr<Sound> bound;
        // When GetCppObject leaves bound empty, any earlier sound is cleared.
        sound.GetCppObject(bound);
        m_Sound = bound;
    }
    table.TryGetBoolField("looped", m_Looped);
    table.GetFloat("volume", m_Volume);
    table.GetFloat("panning", m_Panning);
    table.GetFloat("pitch", m_Pitch);
    table.TryGetBoolField("screenpospanning|screenPosPanning", m_ScreenPosPanning);
    table.GetInt("panminx|panMinX", m_PanMinX);
    table.GetInt("panmaxx|panMaxX", m_PanMaxX);
    table.GetFloat("panminvalue|panMinValue", m_PanMinValue);
    table.GetFloat("panmaxvalue|panMaxValue", m_PanMaxValue);
    table.TryGetBoolField("forcedrestart|forcedRestart", m_ForcedRestart);
    table.TryGetBoolField("forcedstop|forcedStop", m_ForcedStop);
    table.GetInt("maxusers|maxUsers", m_MaxUsers);
    table.GetInt("minstartinterval|minStartInterval", m_MinStartInterval);
}

int SoundNode::Play(float volumeFactor, float panFactor, float pitchFactor, bool looped)
{
    if (!IsSoundEnabled() || !m_Sound)
        return -1;
    looped = looped || m_Looped;
    // Example with maxusers 1, interval 200 and a sound of length 1000: a second Play 100 in finds
    // one user and 900 remaining, 1000-900=100 < 200, so nothing restarts; 300 in, 300 >= 200 and
    // it restarts. Looped requests skip the interval test.
    const bool allowed = m_ForcedRestart || m_Users < m_MaxUsers ||
                         (!looped && m_Sound->GetLength() - m_Remaining >= m_MinStartInterval);
    if (allowed) {
        // A loop left running would play on out of reach.
        if (m_Channel >= 0 && looped)
            SoundLibrary().StopChannel(m_Channel);
        m_Channel = m_Sound->Play(volumeFactor, panFactor, pitchFactor, looped);
        // Once looped, the node stays looped, since looped is ORed with m_Looped above.
        m_Looped = looped;
        m_Remaining = m_Sound->GetLength();
    }
    // The user is counted even when nothing started, and the existing channel is returned.
    ++m_Users;
    return m_Channel;
}

bool SoundNode::Stop(bool force)
{
    if (!IsSoundEnabled())
        return false;
    force = force || m_ForcedStop;
    // With two users, Stop(false) leaves one and returns false; the next Stop(false) reaches zero
    // and stops the channel.
    if (m_Users > 0)
        m_Users = force ? 0 : m_Users - 1;
    else if (!force)
        return false;
    else
        m_Users = 0;
    if (m_Users > 0)
        return false;
    const bool stopped = SoundLibrary().StopChannel(m_Channel);
    // The channel is forgotten whatever StopChannel reports.
    m_Channel = -1;
    return stopped;
}

int SoundNode::GetSoundLength() const
{
    return m_Sound ? m_Sound->GetLength() : 0;
}

void SoundNode::SetPan(float pan)
{
    m_Panning = pan <= m_PanMinValue ? m_PanMinValue : std::min(pan, m_PanMaxValue);
    if (m_Sound && m_Channel >= 0 && IsSoundEnabled())
        SoundLibrary().SetPan(m_Channel, static_cast<int>(m_Panning * m_Sound->GetDefaultPan() * 127.0f + 128.0f));
}

bool SoundNode::Update(int ms)
{
    const bool result = GameNode::Update(ms);
    if (m_Remaining > 0) {
        // Only a play that set m_Remaining counts down; reaching zero on a non-looped play
        // releases one user.
        m_Remaining -= ms;
        if (!m_Looped && m_Remaining <= 0 && m_Users > 0)
            Stop(false);
    }
    if (m_ScreenPosPanning) {
        const std::shared_ptr<GameWindow> window = GetMainGameWindow();
        if (GetParent() && window && window->GetWidth() > 0)
            SetPan(GetParent()->GetGlobalX() / static_cast<float>(window->GetWidth()));
    }
    return result;
}

} // namespace Ov2
