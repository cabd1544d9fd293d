-- The demo room: the room's two halves, the objects to find, a few moving
-- lights and particle effects. It is built on the scene tree's first frame,
-- when the renderer and the resources exist, and moves every frame after that.

DemoRoom = {}

local built = false
local time = 0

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
            -- Particle effects: mist over the floor, embers and smoke over the
            -- candle, and a burst of stars over the key, replayed from move.
            {class = "ParticleEffect", name = "mist", section = "particles", library = "mist",
             x = 512, y = 690, play = true},
            {class = "ParticleEffect", name = "embers", section = "particles", library = "candle",
             emitter = "CANDLE_EMBERS", x = 470, y = 282, play = true},
            {class = "ParticleEffect", name = "smoke", section = "particles", library = "candle",
             emitter = "CANDLE_SMOKE", x = 470, y = 276, play = true},
            {class = "ParticleEffect", name = "sparkle", section = "particles", library = "sparkle",
             x = 805, y = 655, removeWhenFinished = false, play = true},
        },
    }
end

local sparkleEvery = 2500
local nextSparkle = sparkleEvery

-- The flame flickers, the glow breathes, the firefly circles the room and
-- the key sparkles now and then.
local function move(tree, ms)
    time = time + ms
    local sparkle = tree:child("sparkle")
    if sparkle and time >= nextSparkle then
        nextSparkle = time + sparkleEvery
        sparkle:play()
    end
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
