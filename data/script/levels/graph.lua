-- The story's course: every step that may change it calls storyAdvance,
-- which moves the story's chain of goals (storyGoals) on.

function storyAdvance()
  if storyGoals then
    GoalChain.advance(storyGoals)
  end
end
