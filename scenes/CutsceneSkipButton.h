#pragma once
// The skip button of a cutscene: it lies over the whole window from the
// film's start and takes every press while the film plays, so that nothing
// under the film gets input; a left click or Escape calls its click
// function, which skips once the film offers it. After the film it takes
// the releases of the presses it took and, when the player saw the film
// end, the presses of the moments after it (a double click that skipped, a
// click racing the film's own end), then goes.

#include "engine/gui/Button.h"

#include <vector>

class CutsceneSkipButton : public Ov2::Button {
public:
    // Game time after the film in which presses are still the film's.
    static constexpr int kAfterFilmMs = 500;

    CutsceneSkipButton(float width, float height, Ov2::BaseObject* target, NativeFunction click);

    // The film is over; watched: it ended in front of the player (by itself
    // or skipped), so the presses of the next kAfterFilmMs are still its.
    // The button marks itself obsolete once those moments have passed and
    // no press it took is held.
    void EndFilm(bool watched);

    bool Update(int ms) override;
    bool OnKeyDown(const Ov2::KeyboardMessageData* key) override;
    bool OnKeyUp(const Ov2::KeyboardMessageData* key) override;
    bool OnChar(const Ov2::KeyboardMessageData* key) override;
    bool OnLeftDown(const Ov2::MouseMessageData* mouse) override;
    bool OnLeftUp(const Ov2::MouseMessageData* mouse) override;
    bool OnMiddleDown(const Ov2::MouseMessageData* mouse) override;
    bool OnMiddleUp(const Ov2::MouseMessageData* mouse) override;
    bool OnRightDown(const Ov2::MouseMessageData* mouse) override;
    bool OnRightUp(const Ov2::MouseMessageData* mouse) override;
    bool OnWheel(const Ov2::ScrollMessageData* scroll) override;
    void OnInputDeactivated() override;

private:
    // Presses are taken while the film plays and in its moments after.
    bool TakesPresses() const { return !m_FilmEnded || m_AfterFilmMs > 0; }
    // A mouse button or key that it took is still held.
    bool IsHolding() const { return m_HeldButtons != 0 || !m_HeldKeys.empty(); }
    bool Press(int mouseButton);
    bool Release(int mouseButton);
    // A release is taken when its press was, and any while the film plays.
    bool TakeRelease(bool pressTaken);
    void GoWhenDone();

    bool m_FilmEnded = false;
    int m_AfterFilmMs = 0;
    int m_HeldButtons = 0;
    std::vector<Ov2::KeyStroke> m_HeldKeys;
};
