-- The objects of the story: the gear is found as two halves, shown as one
-- entry with its count in the inventory and on the shopping list.

makeGroup(getObject("objectGear"), {getObject("objectGearHalfA"), getObject("objectGearHalfB")})

-- What the clock needs before its wheels can be set.
CLOCK_PARTS = {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectPendulum"}
-- What the first goal asks for.
FIRST_FINDS = {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectBrassKey"}

-- The next use of an object for the hints: the key on the drawer's lock.
function storyNextUse()
  local key, lock = getObject("objectBrassKey"), getObject("objectDrawerLock")
  if key:isFound() and lock:isLocked() then
    return key, lock
  end
  return nil, nil
end

-- The clock, once every part is there.
function storyNextPlace()
  if clockReady() and getObject("objectClock"):isLocked() then
    return getObject("objectClock")
  end
  return nil
end
