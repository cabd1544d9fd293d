-- The objects of the story: the gear is found as two halves, shown as one
-- entry with its count in the inventory and on the shopping list.

makeGroup(getObject("objectGear"), {getObject("objectGearHalfA"), getObject("objectGearHalfB")})

-- What the clock needs before its wheels can be set.
CLOCK_PARTS = {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectPendulum"}
-- What the first goal asks for.
FIRST_FINDS = {"objectSpring", "objectGear", "objectOilcan", "objectWeight", "objectBrassKey"}

-- The next use of an object for the hints: the key, in the inventory or in
-- the hand, on the drawer's lock.
function storyNextUse()
  local key, lock = getObject("objectBrassKey"), getObject("objectDrawerLock")
  if (key:isFound() or key:isSelected()) and lock:isLocked() then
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

-- Something of the lists still to be found: hidden or out in a room. The
-- parts of a group stand for their parent.
function anythingWanted()
  for _, name in ipairs(STORY_ROOMS) do
    local layout = getLayout(name)
    for i = 0, layout:getObjectCount() - 1 do
      local object = layout:getObjectByIdx(i)
      if object and object:hasInventoryData() and (object:isActive() or object:isHidden()) then
        return true
      end
    end
  end
  return false
end

-- The shopping list's frame shows only while there is something on it.
function showShoppingList()
  local list = child("NODE_SHOPPINGLIST")
  if list.setVisible then
    list:setVisible(anythingWanted())
  end
end
