-- Saved script state. Layouts and objects named "layout..." and "object..."
-- keep what they want saved in their table mSaved; the level keeps the
-- story's own state in the global table storyState. A restored game runs
-- these texts again in a restricted environment, so they are plain
-- assignments to what the story functions "getLayout" and "getObject" give.
-- It takes back these tables only, each keeping the kinds of the fields
-- that the running story's table holds.

function luaSerializeReset()
end

function luaSerialize(t)
  if type(t.mSaved) ~= "table" then
    return ""
  end
  if t.getLayoutID then
    return string.format("getLayout(%q).mSaved = %s", t:getLayoutID(), luaTableText(t.mSaved))
  end
  return string.format("getObject(%q).mSaved = %s", t:getID(), luaTableText(t.mSaved))
end

function luaSerializeLevel(globals)
  return "storyState = " .. luaTableText(type(storyState) == "table" and storyState or {})
end
