-- A new game: the workshop, then the film of the clockmaker's last evening.

getLayout("layoutWorkshop"):show()
playMovie(STORY_MOVIES.intro)
