-- A restored game: the music plays again, the shown rooms' ambience
-- starts with their show, and the shopping list shows only with something
-- on it.

function onStoryRestored()
  if storyState.introSeen then
    playMusic()
  end
  showShoppingList()
  -- The story never stops its rooms scrolling.
  allowScrolling(true)
  -- Wheels restored as solved finish the clock, as their solving does.
  local gears = getLayout("layoutGears")
  if gears:isSolvedOrSolving() and storyState.clockMended ~= true then
    gears:onSolveFinish()
  end
end
