-- Hints: the player spends a firefly of the meter, and the current layout's
-- "onHint" sends the hint firefly to the next object to find here, shows
-- where to use the object in the hand, or names the room to go to.
-- The story gives its order of rooms in storyHintRooms, its next use of an
-- object in storyNextUse (object, target) and the next place to visit once
-- nothing is left to find in storyNextPlace (an object).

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
  return 0
end
