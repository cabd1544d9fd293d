-- The demo room: the room's two halves, the objects to find, a few moving
-- lights and their sounds. It is built on the scene tree's first frame, when the renderer and
-- the resources exist, and moves every frame after that.

DemoRoom = {}

local built = false
local soundsStarted = false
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
            {name = "firefly", image = "demo_effects:firefly", x = 512, y = 300,
             -- Its wings follow it from left to right.
             children = {
                 {class = "SoundNode", name = "wings", sound = "wings", section = "demo_sounds",
                  looped = true, screenPosPanning = true},
             }},
        },
    }
end

-- Sound, when this build has it: the room's ambience, the firefly's wings
-- and the menu music through the game's audio manager. The children made by
-- build are linked once the frame's walk ends, so this runs a frame later.
local function startSounds(tree)
    local firefly = tree:child("firefly")
    if not firefly then
        return
    end
    soundsStarted = true
    if ovx.loopSound then
        ovx.loopSound("demo_sounds:night")
    end
    local wings = firefly:child("wings")
    if wings and wings.play then
        wings:play(true)
    end
    local audio = getAudioManager and getAudioManager()
    if audio then
        audio:crossFadeTrack{tag = "music", definition = "MENU_MUSIC", fadeTime = 2000}
    end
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
        if not soundsStarted then
            startSounds(self)
        end
        move(self, ms)
    end)
end
