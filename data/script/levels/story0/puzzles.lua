-- The clock's wheels: three wheels of four quarter turns each. Of the four
-- objects of a wheel ("WHEEL_" letter "_" turn) one is shown (IDLE), the
-- others are hidden. Behind the plate each wheel drives the ones on its
-- left: a click turns the wheel and every wheel left of it by a quarter. The
-- puzzle is solved when every red tooth points up (turn 0); from the start
-- one click each, from right to left, solves it.

WHEELS = {"L", "M", "R"}
WHEEL_START = {L = 1, M = 2, R = 3}

local function wheel(layout, letter, turn)
  return layout:getObjectByName("WHEEL_" .. letter .. "_" .. turn)
end

function wheelTurn(layout, letter)
  for turn = 0, 3 do
    if wheel(layout, letter, turn):isIdle() then
      return turn
    end
  end
  return 0
end

function setWheel(layout, letter, shown)
  for turn = 0, 3 do
    wheel(layout, letter, turn):ss(turn == shown and STATE_IDLE or STATE_HIDDEN)
  end
end

-- Whether the wheel is shown at one turn, its others hidden.
function isWheelShownOnce(layout, letter)
  local shown = 0
  for turn = 0, 3 do
    local object = wheel(layout, letter, turn)
    if object:isIdle() then
      shown = shown + 1
    elseif not object:isHidden() then
      return false
    end
  end
  return shown == 1
end

-- A click on the wheel: it and the wheels it drives turn by a quarter.
function turnWheel(layout, letter)
  for _, other in ipairs(WHEELS) do
    setWheel(layout, other, (wheelTurn(layout, other) + 1) % 4)
    if other == letter then
      return
    end
  end
end

-- The wheel letter of an object, or nil.
function wheelOf(object)
  return object:getID():match("^WHEEL_(%u)_%d$")
end

function wheelsSolved(layout)
  for _, letter in ipairs(WHEELS) do
    if wheelTurn(layout, letter) ~= 0 then
      return false
    end
  end
  return true
end
