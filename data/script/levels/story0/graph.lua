-- The story's own state, saved with the level: whether the opening film was
-- seen, the drawer opened and the clock mended. Every story start begins
-- afresh; a restored game sets it again from its saved text.

storyState = {introSeen = false, drawerOpen = false, clockMended = false}

function clockReady()
  return allCollected(CLOCK_PARTS)
end
