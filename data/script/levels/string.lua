-- Lua text of plain values: numbers, booleans, texts and tables of them,
-- keys sorted so that the same state gives the same text. Numbers read
-- back exactly; a table inside itself is left out where it comes again.

local function numberText(n)
  if n ~= n then
    return "0/0"
  elseif n == math.huge then
    return "1/0"
  elseif n == -math.huge then
    return "-1/0"
  end
  -- The shortest of 14 to 17 significant digits that reads back as n.
  for digits = 14, 16 do
    local text = string.format("%." .. digits .. "g", n)
    if tonumber(text) == n then
      return text
    end
  end
  return string.format("%.17g", n)
end

-- open: the tables being written, which a value inside them leaves out.
function luaValueText(value, open)
  local kind = type(value)
  if kind == "string" then
    return string.format("%q", value)
  elseif kind == "number" then
    return numberText(value)
  elseif kind == "boolean" then
    return tostring(value)
  elseif kind == "table" then
    return luaTableText(value, open)
  end
  return "nil"
end

function luaTableText(t, open)
  open = open or {}
  open[t] = true
  local keys = {}
  for key, value in pairs(t) do
    local kind = type(value)
    if (type(key) == "string" or type(key) == "number")
        and (kind == "string" or kind == "number" or kind == "boolean" or (kind == "table" and not open[value])) then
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
    parts[#parts + 1] = string.format("[%s] = %s", luaValueText(key), luaValueText(t[key], open))
  end
  open[t] = nil
  return "{" .. table.concat(parts, ", ") .. "}"
end
