-- The clock's wheels, a puzzle: each click turns a wheel, and the wheels it
-- drives, by a quarter. Solved, the clock runs again and the end film plays.

local L = getLayout("layoutGears")
L.mPuzzle = true
L.mTipsTime = 20
L.mSaved = {turns = 0}

function L:onConstruct()
  for _, letter in ipairs(WHEELS) do
    setWheel(self, letter, WHEEL_START[letter])
  end
end

-- The back sign, a large arrow, is the exit's one mark: no exit arrow over it.
function L:onShow()
  StoryRoom.onShow(self)
  self:removeExitArrows()
end

-- Entered while unsolved: the aim, in a thought.
function L:onActivate()
  if not isLoading() and not self:isSolvedOrSolving() then
    think("MESSAGE_WHEELS_AIM")
  end
end

function L:onObjectClicked(object, x, y)
  local letter = wheelOf(object)
  if letter == nil or heldObject() or self:isSolvedOrSolving() then
    return false
  end
  turnWheel(self, letter)
  self.mSaved.turns = self.mSaved.turns + 1
  clickRight()
  playEffect("WHEEL_TURN")
  if wheelsSolved(self) then
    self:solve()
  end
  return true
end

-- Also reached by skipping the puzzle in the tips dialog: the wheels then
-- take their solved places.
function L:onSolve()
  for _, letter in ipairs(WHEELS) do
    setWheel(self, letter, 0)
  end
end

function L:onSolveStart()
  self:solveFinish()
end

function L:onSolveFinish()
  storyState.clockMended = true
  storyAdvance()
  playMovie(STORY_MOVIES.ending)
end
