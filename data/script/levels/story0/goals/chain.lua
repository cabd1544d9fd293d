-- The goals of the story, made once every room is built. The first one
-- starts when the opening film is over and shows how to look around: the
-- help text 4 with an arrow (of its own index) pointing down at the right
-- scroll button from just above it. The help waits while that button is not
-- there to point at: while a close-up or the puzzle lies in front of the
-- workshop, and while the workshop scrolls or shows its right page.

local function noRightScrollButton()
  local workshop = getLayout("layoutWorkshop")
  local button = child("BUTTON_SCROLL_RIGHT")
  return frontRoom() ~= workshop or workshop:isScrolling() or not (button.isVisible and button:isVisible())
end

defineGoal("GOAL_FIND_PARTS", {
  onStarted = function(goal)
    queueHelpDialogExt({hintIdx = 4, x = 512, y = 300, delayFunction = noRightScrollButton})
    queueHelpArrow(4, 4, 1000, 322)
  end,
})
defineGoal("GOAL_OPEN_DRAWER")
defineGoal("GOAL_MEND_CLOCK", {
  onFinished = function(goal)
    playEffect("WELL_DONE")
  end,
})

storyAdvance()
