#pragma once
// Timed sprites around a puzzle: each calls its callback slot once when its
// countdown runs out.

#include "engine/scene/GuiMethod.h"
#include "engine/scene/Sprite.h"

class PuzzleSolve : public Ov2::Sprite, public Ov2::iGuiMethod
{
public:
    class _Factory : public Ov2::SetupNodeFactory<PuzzleSolve> {};

    PuzzleSolve() = default;

    // While running, counts down; at 0 or below calls the slot once.
    bool Update(int ms) override;
    // Runs the banner's effect, text animation and sound, then counts down
    // "PUZZLE_SOLVEANIMATION_DURATION" (0 or less: fires at the next update).
    void Play();

    int GetCountdown() const { return countdown; }
    bool IsCounting() const { return counting; }

protected:
    void StartCountdown(int ms);

private:
    int countdown = 0;
    bool counting = false;
};

// Counts 1500 ms from its construction.
class PuzzleStart : public PuzzleSolve
{
public:
    class _Factory : public Ov2::SetupNodeFactory<PuzzleStart> {};

    PuzzleStart() { StartCountdown(1500); }
};
