-- The workshop, two screens wide: parts to find on both pages, a firefly on each,
-- the cabinet (a close-up), the door to the courtyard and the clock, which
-- opens its wheels once every part is there.

local L = getLayout("layoutWorkshop")
L.mSaved = {clockOpened = 0}

function L:onConstruct()
  for _, name in ipairs({"objectSpring", "objectGearHalfA", "objectGearHalfB", "objectOilcan", "FIREFLY_WORKSHOP",
                          "FIREFLY_WORKSHOP_2"}) do
    self:getObjectByName(name):ss(STATE_ACTIVE)
  end
  getObject("objectGear"):ss(STATE_ACTIVE)
  self.mProps[self:getObjectByName("objectClock")] = {sparkleX = 1554, sparkleY = 230}
end

function L:onObjectClicked(object, x, y)
  if object:getID() ~= "objectClock" or heldObject() then
    return false
  end
  if not clockReady() then
    think("CLOCK_LOCKED")
    return true
  end
  -- The parts go into the clock; its wheels are to be set.
  clickRight()
  for _, name in ipairs({"objectGearHalfA", "objectGearHalfB"}) do
    getObject(name):ss(STATE_USED)
  end
  for _, name in ipairs(CLOCK_PARTS) do
    getObject(name):ss(STATE_USED)
  end
  self.mSaved.clockOpened = self.mSaved.clockOpened + 1
  self:hide()
  getLayout("layoutGears"):show()
  return true
end
