/*
 * Tracks which mouse buttons and keys the skip button took, so that after EndFilm it still
 * swallows their releases and only then marks itself obsolete. Press and Release keep mouse
 * presses in the m_HeldButtons bit mask, while OnKeyDown and OnKeyUp keep a list of held
 * keystrokes. Every release passes through TakeRelease, which retries GoWhenDone. Update counts
 * down the after-film window, and the base Button sees left clicks and keys only while the film
 * plays, so the click function cannot fire after the film.
 */
#include "scenes/CutsceneSkipButton.h"

#include <algorithm>

using namespace Ov2;

CutsceneSkipButton::CutsceneSkipButton(float width, float height, BaseObject* target, NativeFunction click)
    : Button(0.0f, 0.0f, target, click)
{
    SetSize(width, height);
    // Escape skips like a click.
    AddFireKey(0x1b);
}

void CutsceneSkipButton::EndFilm(bool watched)
{
    m_FilmEnded = true;
    // A later EndFilm(false) leaves an opened window as it is; EndWatchedCutscene relies on this,
    // since StopCutscene calls EndFilm(false) right after.
    if (watched)
        m_AfterFilmMs = kAfterFilmMs;
    GoWhenDone();
}

bool CutsceneSkipButton::Update(int ms)
{
    if (m_FilmEnded) {
        // May go below zero; TakesPresses only asks whether it is above zero. With 500 ms and 16
        // ms frames it reaches -12 after 32 frames, and presses are no longer taken.
        m_AfterFilmMs -= ms;
        GoWhenDone();
    }
    return Button::Update(ms);
}

void CutsceneSkipButton::GoWhenDone()
{
    // While the film plays TakesPresses is true, so the button never goes during the film.
    if (!TakesPresses() && !IsHolding())
        SetObsolete(true);
}

bool CutsceneSkipButton::TakeRelease(bool pressTaken)
{
    GoWhenDone();
    // During the film every release is taken, even one whose press came before the button existed;
    // afterwards only those whose press was recorded.
    return pressTaken || !m_FilmEnded;
}

bool CutsceneSkipButton::Press(int mouseButton)
{
    if (!TakesPresses())
        return false;
    // A second press of the same button sets the same bit again.
    m_HeldButtons |= mouseButton;
    return true;
}

bool CutsceneSkipButton::Release(int mouseButton)
{
    const bool held = (m_HeldButtons & mouseButton) != 0;
    m_HeldButtons &= ~mouseButton;
    return TakeRelease(held);
}

bool CutsceneSkipButton::OnLeftDown(const MouseMessageData* mouse)
{
    if (!Press(kMouseLeft))
        return false;
    // Only during the film does the press reach Button, so a click after the film is swallowed
    // without firing.
    if (!m_FilmEnded)
        Button::OnLeftDown(mouse);
    return true;
}

bool CutsceneSkipButton::OnLeftUp(const MouseMessageData* mouse)
{
    const bool playing = !m_FilmEnded;
    const bool taken = Release(kMouseLeft);
    if (playing)
        Button::OnLeftUp(mouse);
    return taken;
}

bool CutsceneSkipButton::OnMiddleDown(const MouseMessageData*)
{
    return Press(kMouseMiddle);
}

bool CutsceneSkipButton::OnMiddleUp(const MouseMessageData*)
{
    return Release(kMouseMiddle);
}

bool CutsceneSkipButton::OnRightDown(const MouseMessageData*)
{
    return Press(kMouseRight);
}

bool CutsceneSkipButton::OnRightUp(const MouseMessageData*)
{
    return Release(kMouseRight);
}

bool CutsceneSkipButton::OnWheel(const ScrollMessageData*)
{
    // Swallowed for the film's whole length and let through once it ends, since a wheel turn has
    // no release to wait for.
    return !m_FilmEnded;
}

bool CutsceneSkipButton::OnKeyDown(const KeyboardMessageData* key)
{
    if (!key || !TakesPresses())
        return false;
    // A repeated key-down of a listed key adds no second entry, so a single key-up clears it.
    if (std::find(m_HeldKeys.begin(), m_HeldKeys.end(), *key) == m_HeldKeys.end())
        m_HeldKeys.push_back(*key);
    if (!m_FilmEnded)
        Button::OnKeyDown(key);
    return true;
}

bool CutsceneSkipButton::OnChar(const KeyboardMessageData* key)
{
    if (!TakesPresses())
        return false;
    if (!m_FilmEnded)
        Button::OnChar(key);
    return true;
}

bool CutsceneSkipButton::OnKeyUp(const KeyboardMessageData* key)
{
    if (!key)
        return false;
    const bool playing = !m_FilmEnded;
    const auto held = std::find(m_HeldKeys.begin(), m_HeldKeys.end(), *key);
    const bool pressTaken = held != m_HeldKeys.end();
    if (pressTaken)
        m_HeldKeys.erase(held);
    const bool taken = TakeRelease(pressTaken);
    if (playing)
        Button::OnKeyUp(key);
    return taken;
}

void CutsceneSkipButton::OnInputDeactivated()
{
    Button::OnInputDeactivated();
    // No releases will come after this, so held state is dropped; removal then waits for the next
    // Update or release.
    m_HeldButtons = 0;
    m_HeldKeys.clear();
}
