-- Saved script state of the rooms: every layout and object named
-- "layout..." or "object..." keeps what it wants saved in its table mSaved
-- (numbers, booleans and texts); luaSerialize turns that table into the Lua
-- text that a restored game runs again.

local function quote(value)
  if type(value) == "string" then
    return string.format("%q", value)
  end
  return tostring(value)
end

local function fields(saved)
  local keys = {}
  for key, value in pairs(saved) do
    local kind = type(value)
    if type(key) == "string" and (kind == "number" or kind == "boolean" or kind == "string") then
      keys[#keys + 1] = key
    end
  end
  table.sort(keys)
  local parts = {}
  for _, key in ipairs(keys) do
    parts[#parts + 1] = string.format("[%q] = %s", key, quote(saved[key]))
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end

local written = 0

function luaSerializeReset()
  written = 0
end

function luaSerialize(t)
  if type(t.mSaved) ~= "table" then
    return ""
  end
  written = written + 1
  if t.getLayoutID then
    return string.format("getLayout(%q).mSaved = %s", t:getLayoutID(), fields(t.mSaved))
  end
  local layout = t:getLayout()
  if not layout then
    return ""
  end
  return string.format("getLayout(%q):getObjectByName(%q).mSaved = %s",
                       layout:getLayoutID(), t:getID(), fields(t.mSaved))
end
