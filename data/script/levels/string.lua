-- Lua text of plain values: numbers, booleans, texts and tables of them,
-- keys sorted so that the same state gives the same text. Numbers and
-- texts read back exactly; a table inside itself is left out where it
-- comes again.

-- Every byte that is not printable ASCII, and the quote and backslash,
-- as a three-digit escape: the text is plain ASCII and survives any file.
local byteEscapes = {}
for byte = 0, 255 do
  byteEscapes[string.char(byte)] = string.format("\\%03d", byte)
end

local function stringText(s)
  return '"' .. (string.gsub(s, '[%z\1-\31"\\\127-\255]', byteEscapes)) .. '"'
end

local function numberText(n)
  if n ~= n then
    return "0/0"
  elseif n == 0 then
    -- Both zeros: a chunk keeps one constant for them.
    return "0"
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
    return stringText(value)
  elseif kind == "number" then
    return numberText(value)
  elseif kind == "boolean" then
    return tostring(value)
  elseif kind == "table" then
    return luaTableText(value, open)
  end
  return "nil"
end

-- Keys: numbers, then booleans (false first), then texts.
local keyOrder = {number = 1, boolean = 2, string = 3}

local function keyBefore(a, b)
  local kindA, kindB = keyOrder[type(a)], keyOrder[type(b)]
  if kindA ~= kindB then
    return kindA < kindB
  elseif kindA == 2 then
    return not a and b
  end
  return a < b
end

function luaTableText(t, open)
  open = open or {}
  open[t] = true
  local keys = {}
  for key, value in pairs(t) do
    local kind = type(value)
    if keyOrder[type(key)]
        and (kind == "string" or kind == "number" or kind == "boolean" or (kind == "table" and not open[value])) then
      keys[#keys + 1] = key
    end
  end
  table.sort(keys, keyBefore)
  local parts = {}
  for _, key in ipairs(keys) do
    parts[#parts + 1] = string.format("[%s] = %s", luaValueText(key), luaValueText(t[key], open))
  end
  open[t] = nil
  return "{" .. table.concat(parts, ", ") .. "}"
end
