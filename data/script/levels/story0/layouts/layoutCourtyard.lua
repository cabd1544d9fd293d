-- The courtyard: the key and the clock's weight, two fireflies, the gate back.

local L = getLayout("layoutCourtyard")
L.mSaved = {visited = false}

function L:onConstruct()
  for _, name in ipairs({"objectBrassKey", "objectWeight", "FIREFLY_COURTYARD", "FIREFLY_COURTYARD_2"}) do
    self:getObjectByName(name):ss(STATE_ACTIVE)
  end
end

function L:onActivate()
  if not self.mSaved.visited and not isLoading() then
    self.mSaved.visited = true
    think("MESSAGE_COURTYARD_FIRST")
  end
end
