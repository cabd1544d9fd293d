-- Goals of a story: made by name with their callbacks.

function defineGoal(name, callbacks)
  local goal = addGoal(name)
  for key, fn in pairs(callbacks or {}) do
    goal[key] = fn
  end
  return goal
end
