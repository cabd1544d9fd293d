-- What the story's rooms share: exits with their arrows and labels, finding
-- objects and fireflies, using the object in the hand, click feedback and
-- hints. StoryRoom.install gives a layout these callbacks; a room adds its
-- own through "onObjectClicked" (the object, x, y; true when handled). A room
-- whose table sets mMist has the HUD's mist drifting over it.

StoryRoom = {}

local installed = {}

-- The last visible room in the drawing order: the one the player looks at
-- (a close-up lies in front of the room it opened from); nil when none shows.
function frontRoom()
  local top = nil
  for _, layout in ipairs(installed) do
    -- Without the engine's node methods (a bare story) nothing is shown.
    if layout.isVisible and layout:isVisible() and (top == nil or isSiblingAfter(top, layout)) then
      top = layout
    end
  end
  return top
end

-- The mist belongs to the misty rooms: a close-up or a puzzle on top of the
-- room lies above it.
local function showMistOfTopRoom()
  local top = frontRoom()
  local misty = top ~= nil and top.mMist == true
  for _, name in ipairs({"NODE_UI_MIST_BACK", "NODE_UI_MIST_FRONT"}) do
    local node = child(name)
    if node.setVisible then
      node:setVisible(misty)
    end
  end
end

function StoryRoom.install(layout)
  for name, fn in pairs(StoryRoom) do
    if name ~= "install" then
      layout[name] = fn
    end
  end
  layout.mExits = layout.mExits or {}
  layout.mPOIs = layout.mPOIs or {}
  layout.mProps = layout.mProps or {}
  table.insert(installed, layout)
end

function StoryRoom.onShow(self)
  Layout.onShow(self)
  showMistOfTopRoom()
  self:showExitArrows()
  self:showExitLabels()
end

function StoryRoom.onHide(self)
  Layout.onHide(self)
  showMistOfTopRoom()
end

function StoryRoom.onScrollFinish(self)
  self:showExitArrows()
  self:showExitLabels()
end

-- Leaves through an exit: a close-up opens over the room, a room takes the
-- place of this one.
function StoryRoom.enter(self, exit)
  if exit.closeUp then
    exit.target:show()
  else
    self:hide()
    exit.target:show()
  end
end

function StoryRoom._onMouseDown(self, x, y)
  if answerEmptyMeter(x, y) then
    return true
  end
  -- The interface (inventory, buttons, a close-up's close button) answers
  -- its own clicks.
  if isInsideGui(x, y) or isInsideGuiElement(x, y) then
    return false
  end
  local object = objectAt(self, x, y)
  local held = heldObject()
  if object == nil then
    clickWrong()
    return true
  end
  if self.onObjectClicked and self:onObjectClicked(object, x, y) then
    return true
  end
  if held then
    -- Used on something that does not want it: back into the inventory.
    clickWrong()
    animObjectUsedIncorrectly(held, object, "onUseFinished")
    held:ss(STATE_FOUND)
    think("MESSAGE_WRONG_USE")
    return true
  end
  if object:isFirefly() and object:isActive() then
    object:ss(STATE_USED)
    clickRight()
    return true
  end
  if isFindable(object) then
    object:ss(STATE_FOUND)
    clickRight()
    storyAdvance()
    return true
  end
  local exit = self.mExits[object]
  if exit then
    clickRight()
    self:enter(exit)
    return true
  end
  clickWrong()
  return true
end

function StoryRoom.onUseFinished(self)
end

-- Films end on whichever room is current; the story decides what follows.
function StoryRoom.onMovieFinish(self, name)
  if onStoryMovieFinished then
    onStoryMovieFinished(name)
  end
end

-- Each frame of a shown room that is not held still (a film holds them).
function StoryRoom.onTick(self, ms)
  if onStoryTick then
    onStoryTick()
  end
end

-- The game asks its current layout, which may be the room behind an open
-- close-up: the hint is for the room in front.
function StoryRoom.onHint(self)
  return storyHint(frontRoom() or self)
end

function StoryRoom.onStartAudio(self)
  if self.mAmbience then
    playAmbience(self.mAmbience)
  end
end

function StoryRoom.onStopAudio(self)
  if self.mAmbience then
    stopAmbience()
  end
end
