-- Small helpers of the story scripts.

-- The story functions "getLayout", "getObject" and "getGoal" give one empty
-- table for a name they do not know; this tells it from a real one.
function isReal(t)
  return type(t) == "table" and t.__cpp ~= nil
end

-- The topmost object of a layout under the point that is on screen and
-- accepts clicks (locked, active or idle), backgrounds left out.
function objectAt(layout, x, y)
  for i = layout:getObjectCount() - 1, 0, -1 do
    local object = layout:getObjectByIdx(i)
    if object and not object:getID():find("BACKGROUND", 1, true)
        and (object:isClickable() or object:isIdle()) and object:isInsideLoose(x, y) then
      return object
    end
  end
  return nil
end
