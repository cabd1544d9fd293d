-- Start-up configuration, run once right after the Lua state is made. The
-- services of the later manifest commands do not exist yet; the demo room
-- is built once the scene tree has been made.

dofile("script/DemoRoom.lua")

-- The scene tree is made by a later command, which publishes it as the
-- global "gameTree": the room is attached to it then.
local globals = getmetatable(_G) or {}
local previousNewIndex = globals.__newindex
globals.__newindex = function(t, key, value)
    if previousNewIndex then
        previousNewIndex(t, key, value)
    else
        rawset(t, key, value)
    end
    if key == "gameTree" and value then
        DemoRoom.attach(value)
    end
end
setmetatable(_G, globals)
