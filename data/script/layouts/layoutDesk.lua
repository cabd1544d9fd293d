-- The desk close-up: a letter to take; the close button hides it.
local L = getLayout("layoutDesk")
L.mSaved = {read = false}

function L:_onMouseDown(x, y)
  local letter = self:getObjectByName("objectLetter")
  if letter:isClickable() and letter:isInsideLoose(x, y) then
    letter:ss(4)
    self.mSaved.read = true
    return true
  end
  return false
end
