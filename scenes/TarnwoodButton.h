#pragma once
// The engine's button and switch whose event sounds are the audio manager's
// sound definitions: the sound name of an event ("click", "over", ...) is a
// definition id, played as a new anonymous track; the "section" is unused.

#include "engine/gui/Button.h"
#include "engine/gui/Switch.h"

#include <string>

class TarnwoodButton : public Ov2::Button {
public:
    // Makes game buttons for the object factory ("TarnwoodButton").
    class _Factory : public Ov2::SetupNodeFactory<TarnwoodButton> {};

    // Nothing without a sound for the event or without the audio manager.
    void PlaySound(const std::string& slot) override;

    // The event's sound of the button through the running game's audio manager.
    static void PlayDefinition(const Ov2::Button& button, const std::string& slot);
};

class TarnwoodSwitch : public Ov2::Switch {
public:
    // Makes game switches for the object factory ("TarnwoodSwitch").
    class _Factory : public Ov2::SetupNodeFactory<TarnwoodSwitch> {};

    // As the game button's.
    void PlaySound(const std::string& slot) override;
};
