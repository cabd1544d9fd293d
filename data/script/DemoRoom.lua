-- The demo room: the room's two halves, the objects to find, a few moving
-- lights, a caption, some text and a button that puts the candle out and
-- lights it again (a click, or the space bar). It is built on the scene
-- tree's first frame, when the renderer and the resources exist, and moves
-- every frame after that.

DemoRoom = {}

local built = false
local time = 0
local lit = true

local PARAGRAPH = "The candle has burnt low and the moon looks in through the window. " ..
    "Somewhere in this room a key, a book and a cup are waiting to be found \226\128\148 " ..
    "look closely, for the shadows are long and the light is soft."

local function build(tree)
    tree:set{
        children = {
            {name = "room_left", image = "demo_room:room_left", x = 0, y = 0},
            {name = "room_right", image = "demo_room:room_right", x = 512, y = 0},
            {name = "moonlight", image = "demo_objects:moonlight", x = 10, y = 372},
            {name = "key", image = "demo_objects:key", x = 780, y = 640},
            {name = "book", image = "demo_objects:book", x = 540, y = 374},
            {name = "cup", image = "demo_objects:cup", x = 180, y = 275},
            {name = "candle", image = "demo_objects:candle", x = 438, y = 306},
            {name = "glow", image = "demo_objects:candle_glow", x = 406, y = 236, alpha = 0.6,
             color = {r = 1, g = 0.7, b = 0.35}, blendMode = "additive"},
            {name = "flame", image = "demo_objects:flame", x = 454, y = 278},
            {name = "firefly", image = "demo_effects:firefly", x = 512, y = 300},
            {name = "caption", class = "Label", font = "gui:title", text = "The Moonlit Study",
             x = 512, y = 14, anchorPoint = "top"},
            {name = "paragraph", class = "Label", font = "gui:text", wrapStyle = "wordwrap",
             maxWidth = 330, x = 620, y = 90, text = PARAGRAPH},
            {name = "hint", class = "Label", font = "gui:text", wrapStyle = "truncate", maxWidth = 330,
             x = 620, y = 250, color = {r = 1, g = 0.85, b = 0.55},
             text = "Hint: the key lies where the moonlight falls on the floorboards near the door"},
            {name = "light_switch", class = "Button", image = "gui:button", x = 870, y = 712,
             fireKey = {"#20"},
             onClick = function()
                 lit = not lit
                 tree:child("glow"):setVisible(lit)
                 tree:child("flame"):setVisible(lit)
             end,
             children = {
                 {name = "light_caption", class = "Label", font = "gui:text", text = "Candle",
                  x = 60, y = 18, anchorPoint = "center"},
             }},
        },
    }
end

-- The flame flickers, the glow breathes and the firefly circles the room.
local function move(tree, ms)
    time = time + ms
    local flame = tree:child("flame")
    if flame and flame:frameCount() > 0 then
        flame:setFrame(math.floor(time / 80) % flame:frameCount())
    end
    local glow = tree:child("glow")
    if glow then
        glow:setAlpha(0.45 + 0.2 * math.sin(time / 300))
    end
    local firefly = tree:child("firefly")
    if firefly then
        local t = time / 1000
        firefly:setX(480 + 300 * math.cos(t * 0.7))
        firefly:setY(300 + 120 * math.sin(t * 1.3))
        if firefly:frameCount() > 0 then
            firefly:setFrame(math.floor(time / 60) % firefly:frameCount())
        end
    end
end

function DemoRoom.attach(tree)
    tree:doOften(function(self, ms)
        if not built then
            built = true
            build(self)
        end
        move(self, ms)
    end)
end
