-- The films of the story: the clockmaker's last evening at the start, the
-- clock striking at the end.

STORY_MOVIES = {intro = "movies/workshop", ending = "movies/end"}

function playMovie(name)
  play({filename = name, volume = 1.0})
end
