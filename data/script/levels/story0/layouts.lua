-- The rooms of the story and where each exit leads. The layouts' own
-- scripts (layouts/) add what is special to each.

STORY_ROOMS = {"layoutWorkshop", "layoutCourtyard", "layoutCabinet", "layoutGears"}
storyHintRooms = {"layoutWorkshop", "layoutCourtyard", "layoutCabinet"}

for _, name in ipairs(STORY_ROOMS) do
  local layout = getLayout(name)
  StoryRoom.install(layout)
  -- An object found or put out changes what the shopping list holds.
  function layout:onObjectStateChange()
    showShoppingList()
  end
end

getLayout("layoutWorkshop").mAmbience = "AMBIENCE_WORKSHOP"
getLayout("layoutGears").mAmbience = "AMBIENCE_WORKSHOP"
getLayout("layoutCourtyard").mAmbience = "AMBIENCE_COURTYARD"
getLayout("layoutWorkshop").mMist = true
getLayout("layoutCourtyard").mMist = true

-- Exits: object name, the layout it opens, whether that is a close-up,
-- where its label sits when not on the object's centre (clear of the knob
-- and of the exit arrow; under the back sign, whose own arrow it would cut)
-- and where its arrow sits when not there. The arrow points up at an angle
-- of 0 (radians, clockwise) and glides 90 pixels the way it points while it
-- fades out. The cabinet's comes from its right and the clock's from its
-- left (the oil can lies on its right), each clear of the handles or the
-- dial it points at. The back sign is an arrow itself and shows no other
-- (layouts/layoutGears.lua).
local RIGHT, LEFT = math.pi / 2, -math.pi / 2
STORY_EXITS = {
  layoutWorkshop = {
    {object = "objectCabinet", target = "layoutCabinet", closeUp = true, arrowX = 644, arrowY = 410,
     arrowAngle = LEFT},
    {object = "objectDoor", target = "layoutCourtyard", labelY = 460},
    -- Opened by the workshop's own script once every part is there.
    {object = "objectClock", target = "layoutGears", arrowX = 1372, arrowY = 420, arrowAngle = RIGHT},
  },
  layoutCourtyard = {
    {object = "objectGate", target = "layoutWorkshop", labelY = 460},
  },
  layoutGears = {
    {object = "objectBackSign", target = "layoutWorkshop", labelY = 680},
  },
}
