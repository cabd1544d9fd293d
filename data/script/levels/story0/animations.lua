-- A restored game: the music plays again and the shown rooms' ambience
-- starts with their show.

function onStoryRestored()
  if storyState.introSeen then
    playMusic()
  end
end
