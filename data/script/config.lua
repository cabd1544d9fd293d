-- Start-up configuration, run once right after the Lua state is made. The
-- services of the later manifest commands do not exist yet; the demo room
-- is built once the scene tree has been made.

dofile("script/DemoRoom.lua")

-- The scene tree and the scene manager are made by later commands, which
-- publish the globals "gameTree" and "scenes": the room is attached then,
-- and the game's scenes are drawn in front of it.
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
        -- The room is built on the tree's first update, after the scenes
        -- node: bring the scenes back in front of it then.
        local raised = false
        value:doOften(function(self)
            if not raised then
                raised = true
                self:bringToFront()
            end
        end)
    end
end
setmetatable(_G, globals)
