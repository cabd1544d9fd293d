-- Hints: the player spends a firefly of the meter, and the layout in front
-- sends the hint firefly to the next object to find there, shows where to
-- use the object in the hand, or names the room to go to (from a close-up,
-- the room to go back to). The puzzle repeats its aim instead, and a hint
-- that finds nothing to show says so.
-- The story gives its order of rooms in storyHintRooms, its next use of an
-- object in storyNextUse (object, target) and the next place to visit once
-- nothing is left to find in storyNextPlace (an object).

-- The hint for the layout in front: the firefly goes only to an object of
-- that layout, and any other layout is named by its own line.
function storyHint(layout)
  if layout:isPuzzle() then
    showLayoutHintLayout(layout)
    return 1
  end
  local here = firstFindable(layout)
  if here then
    showLayoutHintFirefly(here)
    return 1
  end
  if storyNextUse then
    local object, target = storyNextUse()
    if object and target then
      if target:getLayout() == layout then
        showLayoutHintUseOnIO(object, target)
      else
        showLayoutHintLayout(target:getLayout())
      end
      return 1
    end
  end
  for _, name in ipairs(storyHintRooms or {}) do
    local room = getLayout(name)
    if isReal(room) and room ~= layout and firstFindable(room) then
      showLayoutHintLayout(room)
      return 1
    end
  end
  local place = storyNextPlace and storyNextPlace()
  if place then
    if place:getLayout() == layout then
      showLayoutHintFirefly(place)
    else
      showLayoutHintLayout(place:getLayout())
    end
    return 1
  end
  think("LAYOUTHINT_NOTHING")
  return 1
end

-- A click on the meter's case while none of its windows is lit: the meter
-- says that it is empty. True when it did.
function answerEmptyMeter(x, y)
  local case = child("FIREFLY_CASE")
  if not (case.isInside and case:isVisible() and case:isInside(x, y)) then
    return false
  end
  for i = 0, 4 do
    local firefly = child("FIREFLY" .. i)
    if firefly.isEnabled and firefly:isEnabled() then
      return false
    end
  end
  think("MESSAGE_METER_EMPTY")
  return true
end
