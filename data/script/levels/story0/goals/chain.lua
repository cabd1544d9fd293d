-- The goals of the story, made once every room is built. The first one
-- starts when the opening film is over and shows how to look around: the
-- help text 4 with an arrow (of its own index) pointing down at the right
-- scroll button from just above it.

defineGoal("GOAL_FIND_PARTS", {
  onStarted = function(goal)
    queueHelpDialog(4, 512, 300)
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
