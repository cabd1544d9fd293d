#pragma once
// The engine's sound manager whose volume getters report the audio
// manager's volumes, so that engine features asking for a volume (the
// full-screen video) follow the player's game volumes.

#include "engine/sound/SoundManager.h"

class TarnwoodSoundManager : public Ov2::SoundManager {
public:
    // The audio manager's effects volume; the engine's own without one.
    float GetSoundVolume() const override;
    // The audio manager's music volume; the engine's own without one.
    float GetMusicVolume() const override;
};
