-- The clock puzzle: both cups are to be used; then the puzzle is solved.
local L = getLayout("layoutClock")
L.mPuzzle = true
L.mTipsTime = 30
L.mSaved = {moves = 0}

function L:_onMouseDown(x, y)
  for _, name in ipairs({"objectCupA", "objectCupB"}) do
    local cup = self:getObjectByName(name)
    if cup:isClickable() and cup:isInsideLoose(x, y) then
      cup:ss(5)
      self.mSaved.moves = self.mSaved.moves + 1
      if self:getObjectByName("objectCupA"):isUsed() and self:getObjectByName("objectCupB"):isUsed() then
        self:solve()
      end
      return true
    end
  end
  return false
end

function L:onSolveStart()
  self:solveFinish()
end
