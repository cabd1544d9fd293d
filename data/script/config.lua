-- Start-up configuration, run once right after the Lua state is made. The
-- services of the later manifest commands do not exist yet; the demo room
-- is built once the scene tree has been made.

dofile("script/DemoRoom.lua")
dofile("script/DemoScenes.lua")

-- The scene tree and the scene manager are made by later commands, which
-- publish the globals "gameTree" and "scenes": the room is attached and the
-- scenes are made then.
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
    elseif key == "scenes" and value then
        -- The scene manager publishes "scenes" once its functions exist.
        DemoScenes.create()
    end
end
setmetatable(_G, globals)
