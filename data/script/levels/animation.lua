-- The hook a restored game calls once its objects, goals and script texts
-- are back: the story puts its sounds and looks in place again.

function loadAnimations(globals)
  if onStoryRestored then
    onStoryRestored()
  end
end
