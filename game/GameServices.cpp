#include "game/GameServices.h"

#include "engine/core/base/StringUtils.h"

#include <algorithm>

void AudioSettings::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSettings::SetPan(float pan)
{
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
}

void AudioSettings::SetPitch(float pitch)
{
    m_Pitch = std::clamp(pitch, 0.5f, 2.0f);
}

GameServices& GameServices::Get()
{
    static GameServices services;
    return services;
}

namespace {
std::string ConstantText(const std::string& key)
{
    const GameServices& services = GameServices::Get();
    return services.getConstant ? services.getConstant(key) : std::string();
}
} // namespace

float GameServices::ConstantFloat(const std::string& key)
{
    return static_cast<float>(Ov2::ParseDouble(ConstantText(key)));
}

int GameServices::ConstantInt(const std::string& key)
{
    return Ov2::ParseInt(ConstantText(key));
}

bool GameServices::ConstantBool(const std::string& key)
{
    const std::string text = ConstantText(key);
    return !text.empty() && text != "false" && text != "0";
}
