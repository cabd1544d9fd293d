-- Music, ambience and effects of the story, by their ids in the audio file.

local function audio()
  return getAudioManager and getAudioManager() or nil
end

function playMusic()
  local manager = audio()
  if manager then
    manager:crossFadeTrack({tag = "music", definition = "STORY_MUSIC", fadeTime = 2000})
  end
end

function playAmbience(definition)
  local manager = audio()
  if manager then
    manager:crossFadeTrack({tag = "ambience", definition = definition, fadeTime = 1000})
  end
end

function stopAmbience()
  local manager = audio()
  if manager then
    manager:stopTrack({tag = "ambience"})
  end
end

function playEffect(definition)
  local manager = audio()
  if manager then
    manager:playTrack({definition = definition})
  end
end
