-- The demo's scenes: a title screen (a title that arrives letter by letter,
-- an introduction in styled text, a "Play" button) and the room, reached
-- through a fade. The room's content lies on the scene tree below every
-- scene, so the room scene itself only has to make way for it.

DemoScenes = {}

local INTRODUCTION = "[tabs=40,160]" ..
    "[image=candle,demo_objects,right,none]" ..
    "[tab]Night has fallen over [color=#ffd27a,1]Tarnwood[/color]. The study is dark " ..
    "but for one [font=title,gui]candle[/font].[br][br]" ..
    "[tab]Find:[tab][color=#4080ff,1]a key, a book and a cup[/color][br]" ..
    "[tab]Light:[tab]the candle, with a click or the space bar"

-- The options dialog of the current scene, made on first use; its close
-- button takes it out of the scene again.
local optionsMade = false

function DemoScenes.openOptions()
    if not optionsMade then
        optionsMade = true
        scene.createDialog("DIALOG_OPTIONS")
    end
    scene.openDialog("DIALOG_OPTIONS")
    local dialog = scene:child("DIALOG_OPTIONS")
    if dialog then
        dialog.handleCommand = function(self, command)
            if command == "BUTTON_CLOSE" then
                self:removeFromParent()
            end
        end
    end
end

function DemoScenes.create()
    createScene{
        class = "Scene", name = "title",
        sceneComponents = {
            {name = "title_background", draw = "color", width = 1024, height = 768,
             color = {r = 0.05, g = 0.06, b = 0.12}},
            {name = "title_letters", class = "LabelLetters", font = "gui:title", text = "Tarnwood",
             x = 512, y = 120, anchorPoint = "top"},
            {name = "introduction", class = "LabelStyle", font = "text", section = "gui",
             wrapStyle = "wordwrap", width = 620, x = 202, y = 260, text = INTRODUCTION},
            {name = "play", class = "ButtonText", x = 432, y = 640, width = 160, height = 44,
             textColor = 0xe8e0c8, highlightColor = 0xffd27a, pressedColor = 0xc09040, fireKey = {"#0D"},
             label = {class = "Label", font = "gui:text", text = "Play"},
             onClick = function()
                 setTransition("TRANSITION_FADE")
                 gotoScene("room")
             end},
            {name = "options", class = "ButtonText", x = 432, y = 700, width = 160, height = 44,
             textColor = 0xe8e0c8, highlightColor = 0xffd27a, pressedColor = 0xc09040,
             label = {class = "Label", font = "gui:text", text = "Options"},
             onClick = function() DemoScenes.openOptions() end},
        },
    }
    createScene{class = "Scene", name = "room"}
    -- The room is built on the tree's first update, after the scenes node:
    -- bring the scenes back in front of it then.
    local raised = false
    scenes:doOften(function(self)
        if not raised then
            raised = true
            self:bringToFront()
        end
    end)
end
