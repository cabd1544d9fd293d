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

-- Exits: object name, the layout it opens, whether that is a close-up, and
-- where its label sits when not on the object's centre (clear of the knob
-- and of the exit arrow; under the back sign, whose own arrow it would cut).
STORY_EXITS = {
  layoutWorkshop = {
    {object = "objectCabinet", target = "layoutCabinet", closeUp = true},
    {object = "objectDoor", target = "layoutCourtyard", labelY = 460},
    -- Opened by the workshop's own script once every part is there.
    {object = "objectClock", target = "layoutGears"},
  },
  layoutCourtyard = {
    {object = "objectGate", target = "layoutWorkshop", labelY = 460},
  },
  layoutGears = {
    {object = "objectBackSign", target = "layoutWorkshop", labelY = 680},
  },
}
