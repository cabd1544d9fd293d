-- The films of the story: the clockmaker's last evening at the start, the
-- clock striking at the end.

STORY_MOVIES = {intro = "movies/workshop", ending = "movies/end"}

function playMovie(name)
  play({filename = name, volume = 1.0})
end

-- After the opening film the story begins; after the end film it is over.
function onStoryMovieFinished(name)
  if name == STORY_MOVIES.intro and not storyState.introSeen then
    storyState.introSeen = true
    playMusic()
    storyAdvance()
  elseif name == STORY_MOVIES.ending then
    endStory()
  end
end
