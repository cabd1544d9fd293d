-- A restored game: the music plays again (or the opening film, when the
-- game was saved before it ended: movies.lua), the shown rooms' ambience
-- starts with their show, the story's objects are as its course has them,
-- and the shopping list shows only with something on it.

-- The states the game saves each object of the story in: before the drawer
-- is opened and, where they differ, after. An object in none of them is put
-- into the first. A part of the clock may be used early: any click on the
-- clock puts every part in again.
local FINDABLE = {"ACTIVE", "FOUND", "SELECTED"}
local CLOCK_PART = {"ACTIVE", "FOUND", "SELECTED", "USED"}

-- The gear follows its halves, which come before it: to be found while one
-- of them is, else collected.
local function gearStates()
  for _, half in ipairs(getObject("objectGear").groupChildren or {}) do
    if half:isActive() then
      return {"ACTIVE"}
    end
  end
  return {"FOUND", "SELECTED", "USED"}
end

local STORY_OBJECT_STATES = {
  {object = "objectDoor", drawerShut = {"LOCKED"}},
  {object = "objectGate", drawerShut = {"LOCKED"}},
  {object = "objectCabinet", drawerShut = {"LOCKED"}},
  {object = "objectClock", drawerShut = {"LOCKED"}},
  {object = "objectBackSign", drawerShut = {"LOCKED"}},
  {object = "objectBrassKey", drawerShut = FINDABLE, drawerOpen = {"USED"}},
  {object = "objectDrawerLock", drawerShut = {"LOCKED"}, drawerOpen = {"USED"}},
  {object = "objectDrawerOpen", drawerShut = {"INACTIVE"}, drawerOpen = {"IDLE"}},
  {object = "objectPendulum", drawerShut = {"INACTIVE"}, drawerOpen = CLOCK_PART},
  {object = "objectSpring", drawerShut = CLOCK_PART},
  {object = "objectGearHalfA", drawerShut = CLOCK_PART},
  {object = "objectGearHalfB", drawerShut = CLOCK_PART},
  {object = "objectGear", drawerShut = gearStates},
  {object = "objectOilcan", drawerShut = CLOCK_PART},
  {object = "objectWeight", drawerShut = CLOCK_PART},
}

local function isInOneOf(object, states)
  for _, name in ipairs(states) do
    if object:is(name) then
      return true
    end
  end
  return false
end

-- A saved state that the game never saves at this point of the story could
-- leave it without a way to its end.
local function restoreStoryObjectStates()
  local drawerOpen = storyState.drawerOpen == true
  for _, entry in ipairs(STORY_OBJECT_STATES) do
    local states = drawerOpen and entry.drawerOpen or entry.drawerShut
    if type(states) == "function" then
      states = states()
    end
    local object = getObject(entry.object)
    if isReal(object) and not isInOneOf(object, states) then
      object:ss(_G["STATE_" .. states[1]])
    end
  end
end

function onStoryRestored()
  if storyState.introSeen then
    playMusic()
  end
  awaitIntroAfterRestore()
  restoreStoryObjectStates()
  showShoppingList()
  -- The story never stops its rooms scrolling.
  allowScrolling(true)
  local gears = getLayout("layoutGears")
  -- A wheel shown at no turn, or at more than one, is put at its start.
  for _, letter in ipairs(WHEELS) do
    if not isWheelShownOnce(gears, letter) then
      setWheel(gears, letter, WHEEL_START[letter])
    end
  end
  -- Wheels restored as solved finish the clock, as their solving does (a
  -- solve the save caught running finishes after the restore).
  if gears:isSolved() and storyState.clockMended ~= true then
    gears:onSolveFinish()
  end
end
