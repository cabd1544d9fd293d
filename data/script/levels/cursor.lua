-- Click feedback and the object in the hand. A right click shows the
-- positive cursor, a click on nothing the negative one; several quick wrong
-- clicks in a row make the cursor dizzy for a while.

function clickRight()
  getCursor():green()
end

function clickWrong()
  getCursor():red()
end

-- The object taken from the inventory, or nil.
function heldObject()
  local cursor = getCursor()
  if cursor.hasSelection and cursor:hasSelection() then
    return cursor:getSelection()
  end
  return nil
end
