/*
 * Holds the game-wide service hooks and the helpers that read tuning constants through them.
 * Constants come back as text from the getConstant hook and are parsed to the wanted type, so any
 * type can be read from whichever table holds the key. AudioSettings clamps its values to fixed
 * ranges.
 */
#include "game/GameServices.h"

#include "engine/core/base/StringUtils.h"
#include "engine/gui/Scene.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/BasicProperties.h"

#include <algorithm>
#include <climits>
#include <cmath>

void AudioSettings::SetVolume(float volume)
{
    // Volume stays in 0..1, pan in -1..1 and pitch in 0.5..2; for example, a volume of 1.5 becomes
    // 1.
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
    // One function-local instance, made on first use and shared by every caller.
    static GameServices services;
    return services;
}

std::function<std::string(const std::string&)> GameServices::ConstantTable(
    const std::weak_ptr<Ov2::BasicProperties>& tables)
{
    // Tables are searched in the order string, integer, float, double, boolean; the first that has
    // the key wins, and numbers are turned into text for the caller to parse back.
    return [tables](const std::string& key) -> std::string {
        std::shared_ptr<Ov2::BasicProperties> table = tables.lock();
        if (!table)
            return std::string();
        if (auto found = table->String().find(key); found != table->String().end())
            return found->second;
        if (auto found = table->Integer().find(key); found != table->Integer().end())
            return std::to_string(found->second);
        if (auto found = table->Float().find(key); found != table->Float().end())
            return Ov2::DoubleToString(found->second, -1, true);
        if (auto found = table->Double().find(key); found != table->Double().end())
            return Ov2::DoubleToString(found->second, -1, true);
        if (auto found = table->Boolean().find(key); found != table->Boolean().end())
            return found->second ? "true" : "false";
        return std::string();
    };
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
    // Any non-empty text other than "false" and "0" is true, for example "1" or "yes".
    return !text.empty() && text != "false" && text != "0";
}

int GameServices::DurationAtSpeed(float distance, const std::string& speedKey)
{
    const float speed = ConstantFloat(speedKey);
    // A speed that is zero, negative or NaN gives 0 instead of dividing by it.
    if (!(speed > 0.0f))
        return 0;
    // Direction is ignored; for example, a distance of -300 at speed 0.5 gives 600.
    const double duration = std::fabs(static_cast<double>(distance)) / speed;
    // The negated test also catches NaN; a duration too long for int is capped at INT_MAX before
    // the cast.
    if (!(duration < INT_MAX))
        return std::isnan(duration) ? 0 : INT_MAX;
    return static_cast<int>(std::lround(duration));
}

std::shared_ptr<Ov2::ModifierGroup> GameServices::GameSceneGroup()
{
    // Prefers the game scene's own modifier group, then the scene services' current group, and
    // otherwise null.
    if (auto* scene = dynamic_cast<Ov2::Scene*>(GameScene()); scene && scene->GetModifierGroup())
        return scene->GetModifierGroup();
    const auto& current = Ov2::SceneServices::Get().getCurrentSceneGroup;
    return current ? current() : nullptr;
}
