-- A chain of goals: each entry names a goal, when it may start and when it
-- is done. Advancing starts and finishes goals in chain order, so one step
-- can finish a goal and start the next; a started goal is on the goal
-- stack until it is finished.

GoalChain = {}

function GoalChain.advance(entries)
  for _, entry in ipairs(entries) do
    local goal = getGoal(entry.name)
    if isReal(goal) then
      if not goal:isStarted() and not goal:isFinished() and entry.canStart() then
        storyLog("goal started:", entry.name)
        goal:start()
        goal:push()
      end
      if goal:isActive() and entry.isDone() then
        storyLog("goal finished:", entry.name)
        goal:finish()
        goal:pop()
      end
    end
  end
end

function GoalChain.isFinished(name)
  local goal = getGoal(name)
  return isReal(goal) and goal:isFinished()
end
