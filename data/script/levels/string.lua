-- Lua text of plain values: numbers, booleans, texts and tables of them,
-- keys sorted so that the same state gives the same text.

function luaValueText(value)
  local kind = type(value)
  if kind == "string" then
    return string.format("%q", value)
  elseif kind == "number" or kind == "boolean" then
    return tostring(value)
  elseif kind == "table" then
    return luaTableText(value)
  end
  return "nil"
end

function luaTableText(t)
  local keys = {}
  for key, value in pairs(t) do
    local kind = type(value)
    if (type(key) == "string" or type(key) == "number")
        and (kind == "string" or kind == "number" or kind == "boolean" or kind == "table") then
      keys[#keys + 1] = key
    end
  end
  table.sort(keys, function(a, b)
    if type(a) == type(b) then
      return a < b
    end
    return type(a) == "number"
  end)
  local parts = {}
  for _, key in ipairs(keys) do
    parts[#parts + 1] = string.format("[%s] = %s", luaValueText(key), luaValueText(t[key]))
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end
