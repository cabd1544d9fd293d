/*
 * Builds events with their text parameters, reads those parameters back, and converts between
 * event types and their names. Each maker fills a map of names to strings, such as "object" and
 * "state", and wraps it in a shared Event. The name table is indexed by type, so its order must
 * match EventType exactly.
 */
#include "game/Event.h"
#include "game/GameMessage.h"

#include "game/GameServices.h"
#include "game/InventoryData.h"
#include "game/Layout.h"
#include "game/TarnwoodObject.h"

namespace {
// EVENT_COUNT + 1 entries, so NameOf(EVENT_COUNT) has a name; the last entry must stay
// "EVENT_COUNT".
const char* const kEventNames[EVENT_COUNT + 1] = {
    "EVENT_UNDEFINED",
    "EVENT_GAME_INITMODEL",
    "EVENT_GAME_INITVIEW",
    "EVENT_GAME_CLEAN",
    "EVENT_GAME_START",
    "EVENT_GAME_END",
    "EVENT_LEVEL_INITMODEL",
    "EVENT_LEVEL_INITVIEW",
    "EVENT_LEVEL_START",
    "EVENT_LEVEL_WIN",
    "EVENT_LEVEL_END",
    "EVENT_LEVEL_RESTART",
    "EVENT_OBJECT_STATESWITCHED",
    "EVENT_LAYOUT_STATESWITCHED",
    "EVENT_INVENTORY_SCROLLINC",
    "EVENT_INVENTORY_SCROLLDEC",
    "EVENT_INVENTORY_TOGGLE",
    "EVENT_INVENTORY_OPEN",
    "EVENT_INVENTORY_CLOSE",
    "EVENT_VIEW_UPDATE",
    "EVENT_FLIES_UPDATE",
    "EVENT_SHOPPINGLIST_SCROLLINC",
    "EVENT_SHOPPINGLIST_SCROLLDEC",
    "EVENT_INVENTORYVIEW_OBJECT_ADDED",
    "EVENT_INVENTORYVIEW_OBJECT_REMOVED",
    "EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED",
    "EVENT_SHOPPINGLISTVIEW_OBJECT_REMOVED",
    "EVENT_SPARKLE",
    "EVENT_MESSAGE_NEW",
    "EVENT_MESSAGE_CLEAR",
    "EVENT_GOAL_NEW",
    "EVENT_GOAL_ACHIEVED",
    "EVENT_GOAL_SHOW",
    "EVENT_GOAL_HIDE",
    "EVENT_GOAL_CLEAR",
    "EVENT_GOAL_PLAY",
    "EVENT_STORY_START",
    "EVENT_STORY_END",
    "EVENT_SCROLLING_ALLOWED",
    "EVENT_SCROLLING_DISALLOWED",
    "EVENT_COUNT",
};
} // namespace

std::shared_ptr<Event> Event::Create(int type)
{
    return std::make_shared<Event>(type, Parameters());
}

std::shared_ptr<Event> Event::CreateNamed(int type, const std::string& name)
{
    return std::make_shared<Event>(type, Parameters{{"name", name}});
}

std::shared_ptr<Event> Event::CreateGoalOrMessage(int type, const GM& record)
{
    Parameters parameters;
    if (record.type == 0)
        parameters.emplace("goal", record.key);
    else if (record.type == 1)
        parameters.emplace("message", record.key);
    return std::make_shared<Event>(type, std::move(parameters));
}

std::shared_ptr<Event> Event::CreateLayoutStateSwitched(const Layout& layout)
{
    return std::make_shared<Event>(EVENT_LAYOUT_STATESWITCHED, Parameters{{"layout", layout.GetName()}});
}

std::shared_ptr<Event> Event::CreateForObject(int type, const TarnwoodObject& object)
{
    Parameters parameters;
    // "inventory" is set only when GetInventory returns an InventoryData; a null or other
    // inventory is skipped.
    if (auto* inventory = dynamic_cast<InventoryData*>(object.GetInventory()))
        parameters.emplace("inventory", inventory->GetName());
    if (Layout* layout = object.GetLayout())
        parameters.emplace("layout", layout->GetName());
    // emplace never overwrites, but the four keys are distinct, so each one is set once.
    parameters.emplace("object", object.GetID());
    parameters.emplace("state", TarnwoodObject::GetStateName(object.GetState()));
    return std::make_shared<Event>(type, std::move(parameters));
}

std::shared_ptr<Event> Event::CreateForInventory(int type, const std::string& inventoryName)
{
    return std::make_shared<Event>(type, Parameters{{"inventory", inventoryName}});
}

bool Event::HasParameter(const Event& event, const std::string& name)
{
    return event.parameters.count(name) != 0;
}

const std::string& Event::GetParameter(const Event& event, const std::string& name)
{
    // A static empty string lets a missing parameter return a reference that stays valid after the
    // call; a found value stays valid as long as the event does.
    static const std::string empty;
    auto found = event.parameters.find(name);
    return found == event.parameters.end() ? empty : found->second;
}

int Event::IdFromName(const std::string& text)
{
    // A linear scan that stops before EVENT_COUNT, so both "EVENT_COUNT" and unknown text give
    // EVENT_UNDEFINED (0).
    for (int type = 0; type < EVENT_COUNT; ++type) {
        if (text == kEventNames[type])
            return type;
    }
    return EVENT_UNDEFINED;
}

const char* Event::NameOf(int type)
{
    // The range check guards the table: -1 or EVENT_COUNT + 1 give an empty string.
    return type >= 0 && type <= EVENT_COUNT ? kEventNames[type] : "";
}

TarnwoodObject* Event::GetObject(const Event& event)
{
    const GameServices& services = GameServices::Get();
    // Without a findObject service there is no lookup, even when the event names an object.
    if (!HasParameter(event, "object") || !services.findObject)
        return nullptr;
    return services.findObject(GetParameter(event, "object"));
}
