-- Object states and what the story asks of objects.

STATE_INACTIVE, STATE_LOCKED, STATE_HIDDEN, STATE_ACTIVE = 0, 1, 2, 3
STATE_FOUND, STATE_USED, STATE_IDLE, STATE_SELECTED, STATE_DONE = 4, 5, 6, 7, 8

-- An object still to be found: on the lists and out in a room.
function isFindable(object)
  return object:hasInventoryData() and object:isActive() and not object:isFirefly()
end

-- Found at some time: in the inventory, in the hand or already used.
function isCollected(object)
  return isReal(object) and (object:isFound() or object:isSelected() or object:isUsed())
end

function allCollected(names)
  for _, name in ipairs(names) do
    if not isCollected(getObject(name)) then
      return false
    end
  end
  return true
end

-- Parts shown as one entry (with its count) in the inventory and the lists.
function makeGroup(parent, children)
  parent.groupChildren = children
  parent.showAsGroupInInventory = true
  parent.showAsGroupInShoppingList = true
  for _, child in ipairs(children) do
    child.groupParent = parent
  end
end

-- The first object of a layout still to be found, or nil.
function firstFindable(layout)
  for i = layout:getObjectCount() - 1, 0, -1 do
    local object = layout:getObjectByIdx(i)
    if object and isFindable(object) then
      return object
    end
  end
  return nil
end
