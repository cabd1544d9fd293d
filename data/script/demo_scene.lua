-- The demo's moving scene: the room with a few objects, each animated
-- through the sprite animation builder.
--
-- buildDemoScene(parent) builds the sprites under parent (the scene tree
-- when none is given) and starts their animations in the current scene's
-- animation group, so it runs once a scene is current. It returns the room.

local function place(parent, description)
    return parent:newChildSprite(description)
end

function buildDemoScene(parent)
    parent = parent or gameTree
    local room = place(parent, {name = "demoRoom"})
    place(room, {name = "roomLeft", image = "demo_room:room_left"})
    place(room, {name = "roomRight", image = "demo_room:room_right", x = 512})

    -- The candle with its flickering flame and a glow that breathes.
    local glow = place(room, {name = "candleGlow", image = "demo_objects:candle_glow",
                              x = 760, y = 390, anchorPoint = "center", alpha = 0.6,
                              color = {red = 1, green = 0.8, blue = 0.4}})
    place(room, {name = "candle", image = "demo_objects:candle", x = 760, y = 600, anchorPoint = "bottom"})
    local flame = place(room, {name = "flame", image = "demo_objects:flame",
                               x = 760, y = 436, anchorPoint = "bottom"})
    flame:beginAnimation("demoFlame")
    flame:addSequentialAnimation(1, {startFrame = 0, loops = "forever", frameTime = 90, type = "pingpong"})
    glow:beginAnimation("demoGlow")
    glow:addSequentialAnimation(1, {blink = {startAlpha = 0.45, endAlpha = 0.8, fadeIn = 900, fadeOut = 1100}})

    -- The book fades in, then rises and settles back, together with a
    -- slight turn; the sequence goes on after the longer of the two.
    local book = place(room, {name = "book", image = "demo_objects:book",
                              x = 300, y = 560, anchorPoint = "center", alpha = 0})
    book:beginAnimation("demoBook")
    book:addSequentialAnimation(1, {alpha = 1, duration = 1200, style = "easeIn"})
    book:beginSimultaneousAnimation()
    book:addSequentialAnimation(2, {dy = -24, duration = 600, style = "easeOut"})
    book:addSequentialAnimation(3, {drotation = -8, duration = 900, style = "easeInOut"})
    book:endSimultaneousAnimation()
    book:addSequentialAnimation(4, {dy = 24, drotation = 8, duration = 600, style = "easeIn"})

    -- The cup sways back and forth without end.
    local cup = place(room, {name = "cup", image = "demo_objects:cup", x = 520, y = 610, anchorPoint = "bottom"})
    local function sway()
        cup:beginAnimation("demoCup")
        cup:addSequentialAnimation(1, {rotation = 6, duration = 700, style = "easeInOut"})
        cup:addSequentialAnimation(2, {rotation = -6, duration = 1400, style = "easeInOut"})
        cup:addSequentialAnimation(3, {rotation = 0, duration = 700, style = "easeInOut"})
        cup:addSequentialAnimation(4, {call = sway})
    end
    sway()

    -- A firefly beats its wings and circles the room on a smoothed path.
    local firefly = place(room, {name = "firefly", image = "demo_effects:firefly",
                                 x = 200, y = 200, anchorPoint = "center"})
    firefly:beginAnimation("demoFireflyWings")
    firefly:addSequentialAnimation(1, {startFrame = 0, loops = "forever", frameTime = 50})
    firefly:beginAnimation("demoFireflyFlight")
    firefly:addSequentialAnimation(1, {
        path = {{200, 200}, {520, 140}, {840, 230}, {780, 380}, {460, 300}, {180, 360}},
        closed = true, smooth = 12, pathLoops = 0, duration = 9000})
    return room
end
