-- The rooms of the story and where each exit leads. The layouts' own
-- scripts (layouts/) add what is special to each.

storyHintRooms = {"layoutWorkshop", "layoutCourtyard", "layoutCabinet"}

for _, name in ipairs({"layoutWorkshop", "layoutCourtyard", "layoutCabinet", "layoutGears"}) do
  StoryRoom.install(getLayout(name))
end

getLayout("layoutWorkshop").mAmbience = "AMBIENCE_WORKSHOP"
getLayout("layoutGears").mAmbience = "AMBIENCE_WORKSHOP"
getLayout("layoutCourtyard").mAmbience = "AMBIENCE_COURTYARD"
getLayout("layoutWorkshop").mMist = true
getLayout("layoutCourtyard").mMist = true

-- Exits: object name, the layout it opens, whether that is a close-up.
STORY_EXITS = {
  layoutWorkshop = {
    {object = "objectCabinet", target = "layoutCabinet", closeUp = true},
    {object = "objectDoor", target = "layoutCourtyard"},
    -- Opened by the workshop's own script once every part is there.
    {object = "objectClock", target = "layoutGears"},
  },
  layoutCourtyard = {
    {object = "objectGate", target = "layoutWorkshop"},
  },
  layoutGears = {
    {object = "objectBackSign", target = "layoutWorkshop"},
  },
}
