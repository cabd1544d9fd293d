-- The cabinet, a close-up: a firefly on its shelf and a locked drawer that
-- the brass key opens, and in it the pendulum. Any other object used on the
-- lock is refused.

local L = getLayout("layoutCabinet")
L.mSaved = {wrongTries = 0}

function L:onConstruct()
  self:getObjectByName("objectPendulum"):ss(STATE_INACTIVE)
  self:getObjectByName("objectDrawerOpen"):ss(STATE_INACTIVE)
  self:getObjectByName("FIREFLY_CABINET"):ss(STATE_ACTIVE)
end

function L:onObjectClicked(object, x, y)
  if object:getID() ~= "objectDrawerLock" then
    return false
  end
  local held = heldObject()
  if held == nil then
    think("DRAWER_LOCKED")
    return true
  end
  if held:getID() == "objectBrassKey" then
    clickRight()
    animObjectUsedCorrectly(held, object, "onDrawerOpened")
    held:ss(STATE_USED)
    return true
  end
  self.mSaved.wrongTries = self.mSaved.wrongTries + 1
  clickWrong()
  animObjectUsedIncorrectly(held, object, "onUseFinished")
  held:ss(STATE_FOUND)
  think("MESSAGE_WRONG_USE")
  return true
end

-- The key's use has been shown: the drawer slides open on the pendulum.
function L:onDrawerOpened()
  playEffect("DRAWER_UNLOCK")
  self:getObjectByName("objectDrawerLock"):ss(STATE_USED)
  self:getObjectByName("objectDrawerOpen"):ss(STATE_IDLE)
  self:getObjectByName("objectPendulum"):ss(STATE_ACTIVE)
  storyState.drawerOpen = true
  storyAdvance()
end
