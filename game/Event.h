#pragma once
// The game's one message type: what happened and the names of what it
// happened to. Events are made by the makers below and posted to the
// EventManager; receivers only read them.

#include "engine/core/base/BaseObject.h"

#include <map>
#include <memory>
#include <string>

class Layout;
class TarnwoodObject;

enum EventType
{
    EVENT_UNDEFINED,
    EVENT_GAME_INITMODEL,
    EVENT_GAME_INITVIEW,
    EVENT_GAME_CLEAN,
    EVENT_GAME_START,
    EVENT_GAME_END,
    EVENT_LEVEL_INITMODEL,
    EVENT_LEVEL_INITVIEW,
    EVENT_LEVEL_START,
    EVENT_LEVEL_WIN,
    EVENT_LEVEL_END,
    EVENT_LEVEL_RESTART,
    EVENT_OBJECT_STATESWITCHED,
    EVENT_LAYOUT_STATESWITCHED,
    EVENT_INVENTORY_SCROLLINC,
    EVENT_INVENTORY_SCROLLDEC,
    EVENT_INVENTORY_TOGGLE,
    EVENT_INVENTORY_OPEN,
    EVENT_INVENTORY_CLOSE,
    EVENT_VIEW_UPDATE,
    EVENT_FLIES_UPDATE,
    EVENT_SHOPPINGLIST_SCROLLINC,
    EVENT_SHOPPINGLIST_SCROLLDEC,
    EVENT_INVENTORYVIEW_OBJECT_ADDED,
    EVENT_INVENTORYVIEW_OBJECT_REMOVED,
    EVENT_SHOPPINGLISTVIEW_OBJECT_ADDED,
    EVENT_SHOPPINGLISTVIEW_OBJECT_REMOVED,
    EVENT_SPARKLE,
    EVENT_MESSAGE_NEW,
    EVENT_MESSAGE_CLEAR,
    EVENT_GOAL_NEW,
    EVENT_GOAL_ACHIEVED,
    EVENT_GOAL_SHOW,
    EVENT_GOAL_HIDE,
    EVENT_GOAL_CLEAR,
    EVENT_GOAL_PLAY,
    EVENT_STORY_START,
    EVENT_STORY_END,
    EVENT_SCROLLING_ALLOWED,
    EVENT_SCROLLING_DISALLOWED,
    EVENT_COUNT
};

struct GM;

class Event : public Ov2::BaseObject
{
public:
    using Parameters = std::map<std::string, std::string>;

    Event(int type, Parameters parameters) : type(type), parameters(std::move(parameters)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    static std::shared_ptr<Event> Create(int type);
    // "name" = the text.
    static std::shared_ptr<Event> CreateNamed(int type, const std::string& name);
    // "goal" (record type 0) or "message" (type 1) = the record's key; no
    // parameter for another type.
    static std::shared_ptr<Event> CreateGoalOrMessage(int type, const GM& record);
    // Always EVENT_LAYOUT_STATESWITCHED with "layout" = the layout's name.
    static std::shared_ptr<Event> CreateLayoutStateSwitched(const Layout& layout);
    // "inventory" and "layout" when the object has them, "object", "state".
    static std::shared_ptr<Event> CreateForObject(int type, const TarnwoodObject& object);
    // "inventory" = the inventory's name.
    static std::shared_ptr<Event> CreateForInventory(int type, const std::string& inventoryName);

    static bool HasParameter(const Event& event, const std::string& name);
    // The parameter's text; empty when the event does not carry it.
    static const std::string& GetParameter(const Event& event, const std::string& name);
    // The type whose whole name equals the text (case matters); 0 otherwise.
    // "EVENT_COUNT" is not a type.
    static int IdFromName(const std::string& text);
    // The name of a type; empty outside 0 to EVENT_COUNT.
    static const char* NameOf(int type);

    // The current level's object named by "object"; null when the event, the
    // level or the object is missing.
    static TarnwoodObject* GetObject(const Event& event);

    int GetType() const { return type; }
    const Parameters& GetParameters() const { return parameters; }

    const int type;
    const Parameters parameters;
};
