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

-- A game continued from before the opening film ended (no goal started
-- yet): the game plays the film again from its saved game once the restore
-- is over, and it holds the rooms still until it ends. A saved game without
-- the film (damaged, edited) would start no goal: the film is shown on the
-- first frame of play.
introAwaited = false

function awaitIntroAfterRestore()
  local first = getGoal(storyGoals[1].name)
  introAwaited = storyState.introSeen ~= true and not (isReal(first) and first:isStarted())
end

function onStoryTick()
  if introAwaited then
    introAwaited = false
    if not storyState.introSeen then
      playMovie(STORY_MOVIES.intro)
    end
  end
end
