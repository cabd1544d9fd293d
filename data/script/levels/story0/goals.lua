-- The chain of goals: find the parts, open the drawer, mend the clock. The
-- goals themselves are made by goals/chain.lua once the rooms are built.

storyGoals = {
  {
    name = "GOAL_FIND_PARTS",
    canStart = function() return storyState.introSeen == true end,
    isDone = function() return allCollected(FIRST_FINDS) end,
  },
  {
    name = "GOAL_OPEN_DRAWER",
    canStart = function() return GoalChain.isFinished("GOAL_FIND_PARTS") end,
    -- Done once the pendulum from the drawer is taken: then every part is here.
    isDone = function() return storyState.drawerOpen == true and clockReady() end,
  },
  {
    name = "GOAL_MEND_CLOCK",
    canStart = function() return GoalChain.isFinished("GOAL_OPEN_DRAWER") end,
    isDone = function() return storyState.clockMended == true end,
  },
}
