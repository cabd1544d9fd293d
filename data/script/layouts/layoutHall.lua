-- The hall: two screens wide, with a key to find, a group of candle parts,
-- a firefly and the door to the desk close-up.
local L = getLayout("layoutHall")
L.mSaved = {found = 0}

function L:onConstruct()
  local door = self:getObjectByName("objectDeskDoor")
  local key = self:getObjectByName("objectKey")
  local group = self:getObjectByName("objectCandleGroup")
  local part1 = self:getObjectByName("objectCandlePart1")
  local part2 = self:getObjectByName("objectCandlePart2")
  self.mExits = {[door] = {target = getLayout("layoutDesk"), arrowY = 400}}
  self.mPOIs = {[door] = true}
  self.mProps = {[key] = {sparkleX = 1684, sparkleY = 560}}
  group.groupChildren = {part1, part2}
  part1.groupParent = group
  part2.groupParent = group
  group:ss(3)
  part1:ss(3)
  part2:ss(3)
end

function L:onShow()
  Layout.onShow(self)
  self:showExitArrows()
  self:showExitLabels()
end

function L:onScrollFinish()
  self:showExitArrows()
  self:showExitLabels()
end

-- A click: an exit opens its target, a clickable object is found, the
-- screen's side edges turn the page.
function L:_onMouseDown(x, y)
  for i = 0, self:getObjectCount() - 1 do
    local object = self:getObjectByIdx(i)
    if object:isClickable() and object:isInsideLoose(x, y) then
      local exit = self.mExits[object]
      if exit then
        exit.target:show()
        return true
      end
      if not object:getID():find("BACKGROUND") and not object:isGroup() then
        object:ss(4)
        self.mSaved.found = self.mSaved.found + 1
        return true
      end
    end
  end
  if x >= 984 then
    self:scrollToXY(1024 - 2048, 0)
  elseif x < 40 then
    self:scrollToXY(0, 0)
  end
  return true
end
