-- Every room's exits from STORY_EXITS: the exit entry names its target
-- layout, which also gives the exit label its text ("TEXT_" and the
-- layout's name), and where its label and arrow go when not on the
-- object's centre.

for layoutName, exits in pairs(STORY_EXITS) do
  local layout = getLayout(layoutName)
  for _, exit in ipairs(exits) do
    local object = layout:getObjectByName(exit.object)
    layout.mExits[object] = {target = getLayout(exit.target), closeUp = exit.closeUp, labelY = exit.labelY,
                             arrowX = exit.arrowX, arrowY = exit.arrowY, arrowAngle = exit.arrowAngle}
    if exit.closeUp then
      layout.mPOIs[object] = true
    end
  end
end
