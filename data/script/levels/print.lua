-- Story log lines: one line per call, every argument as text.

function storyLog(...)
  local parts = {}
  for i = 1, select("#", ...) do
    parts[#parts + 1] = tostring(select(i, ...))
  end
  print("story: " .. table.concat(parts, " "))
end
