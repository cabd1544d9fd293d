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

-- One of the clock's parts (a half of the gear stands for the gear).
local function isClockPart(object)
  local id = (object.groupParent or object):getID()
  for _, name in ipairs(CLOCK_PARTS) do
    if name == id then
      return true
    end
  end
  return false
end

-- The clock takes its parts all at once, on a click or with any of them in
-- the hand; a part used on it before then goes back to the inventory.
function L:onObjectClicked(object, x, y)
  local held = heldObject()
  if object:getID() ~= "objectClock" or (held and not isClockPart(held)) then
    return false
  end
  if not clockReady() then
    if held then
      held:ss(STATE_FOUND)
      think("MESSAGE_CLOCK_PART")
    else
      think("CLOCK_LOCKED")
    end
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
