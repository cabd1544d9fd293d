/*
 * Keeps a scene object in one of nine named states and reacts to each switch, in order:
 * visibility, the state-switched event, the room's notice, the group parent's state, image loading
 * or unloading, and clearing the sparkle. Groups, sparkle positions and the exit and POI lists are
 * read on each call from Lua tables: the object's self table and its room's. Script methods are
 * bound into the self table at construction. Save writes the state, the sparkle flag and a Lua
 * string, plus the alpha for any room and the full transform for puzzles. Load clamps each value
 * it reads back and runs the Lua string last.
 */
#include "game/TarnwoodObject.h"

#include "engine/core/base/Quad.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaWrapper.h"
#include "engine/script/Property.h"
#include "engine/script/ResourceManager.h"
#include "game/GameServices.h"
#include "game/GameUtils.h"
#include "game/Layout.h"
#include "game/ObjectLocationData.h"
#include "game/UntrustedLua.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

using namespace Ov2;

namespace {

// Indexed by state value: GetStateByName and GetStateName both map a table index to a state, so
// the order has to match the state constants.
const char* const kStateNames[] = {"INACTIVE", "LOCKED", "HIDDEN", "ACTIVE", "FOUND",
                                   "USED",     "IDLE",   "SELECTED", "DONE"};
constexpr int kStateCount = 9;

bool IsVisibleState(int state)
{
    // Only these three states leave the object visible when it has a room.
    return state == LOCKED || state == ACTIVE || state == IDLE;
}

bool LoadsImage(int state)
{
    // States in which a missing image is loaded from the layout data.
    return state == LOCKED || state == HIDDEN || state == ACTIVE || state == IDLE;
}

bool ReleasesImage(int state)
{
    // States whose image is dropped and whose resource is unloaded.
    return state == FOUND || state == USED || state == DONE;
}

bool ClearsSparkle(int state)
{
    // Every state except LOCKED and ACTIVE ends the sparkle.
    return state != LOCKED && state != ACTIVE;
}

TarnwoodObject* ObjectOfTable(const LuaVar& table)
{
    // Anything that is not a table gives null.
    return table.IsTable() ? table.ToObject<TarnwoodObject>() : nullptr;
}

// The anchor or pivot type that carries its own x and y; 0 to 8 need no coordinates.
constexpr int kCustomPoint = 9;

// The saved anchor or pivot point whose keys begin with prefix, into point:
// false unless its type is one of the ten. A custom point lies within the
// object's box or where the point is now.
bool ReadSavedPoint(const PropertyNode& node, const std::string& prefix, const Sprite& object, AnchorPoint& point)
{
    int type = 0;
    if (!ReadSavedChoice(node, (prefix + "Type").c_str(), type, 0, kCustomPoint))
        return false;
    float x = point.x, y = point.y;
    if (type == kCustomPoint) {
        // Each range always contains the current value, so a point already outside the box is kept
        // rather than pulled in. For a width of 80 and x of 120, the range is 0 to 120.
        ReadSavedFloat(node, (prefix + "X").c_str(), x, std::min(0.0f, x), std::max(object.GetWidth(), x));
        ReadSavedFloat(node, (prefix + "Y").c_str(), y, std::min(0.0f, y), std::max(object.GetHeight(), y));
    }
    point = AnchorPoint(type, x, y);
    return true;
}

} // namespace

TarnwoodObject::TarnwoodObject(const std::string& id) : SpriteExt(0.0f, 0.0f, nullptr), m_ID(id)
{
    BindObjectMethods();
    // A threshold above 0 turns on SpriteExt's pixel hit test for every object.
    SetThreshold(0.2f);
}

TarnwoodObject::~TarnwoodObject()
{
    m_LayoutData.reset();
    m_InventoryData.reset();
}

Layout* TarnwoodObject::GetLayout() const
{
    return static_cast<Layout*>(m_Layout.Lock().Get());
}

void TarnwoodObject::SetLayout(Layout* layout)
{
    m_Layout.Set(layout);
}

int TarnwoodObject::GetStateByName(const std::string& name)
{
    for (int i = 0; i < kStateCount; ++i)
        if (name == kStateNames[i])
            return i;
    // An unknown name gives -1, which matches no state, so the "is" method returns false.
    return -1;
}

std::string TarnwoodObject::GetStateName(int state)
{
    // Out-of-range states give an empty name.
    return state >= 0 && state < kStateCount ? kStateNames[state] : std::string();
}

void TarnwoodObject::SetLayoutData(const std::shared_ptr<ObjectLocationData>& record)
{
    // The object stores its own copy of the record, so later edits to the shared record do not
    // reach it.
    m_LayoutData = record ? std::make_shared<ObjectLocationData>(*record) : nullptr;
}

void TarnwoodObject::SetInventoryData(const std::shared_ptr<ObjectLocationData>& record)
{
    m_InventoryData = record ? std::make_shared<ObjectLocationData>(*record) : nullptr;
}

// ---------------------------------------------------------------------------
// States

bool TarnwoodObject::QualifiesForEvent() const
{
    // Only inventory objects, fireflies, group parts and groups post the state-switched event.
    return m_InventoryData || IsFirefly() || IsPartOfGroup() || IsGroup();
}

void TarnwoodObject::Post(const char* type)
{
    const GameServices& services = GameServices::Get();
    // With no event hook set, nothing is posted.
    if (services.postObjectEvent)
        services.postObjectEvent(type, *this);
}

void TarnwoodObject::RemoveLevelSparkle()
{
    const GameServices& services = GameServices::Get();
    if (services.removeSparkle)
        services.removeSparkle(m_ID);
}

void TarnwoodObject::SwitchState(int state)
{
    // Every step below may run scripts that drop the last other reference.
    SmartPtr<GameNode> keep(this);
    // The unsigned cast sends negative values out of range too: -1 becomes a huge value that is
    // not below 9.
    const bool inRange = static_cast<unsigned>(state) < static_cast<unsigned>(kStateCount);
    // The room is held for the length of the switch because layout callbacks and parent switches
    // can run scripts.
    SmartPtr<GameNode> layoutHold = m_Layout.Lock();
    Layout* layout = static_cast<Layout*>(layoutHold.Get());
    const bool loading = GameServices::Loading();
    if (inRange) {
        const int old = m_State;
        m_StatePrevious = m_State;
        m_State = state;
        // Visibility follows the state only for objects in a room.
        if (layout)
            SetVisible(IsVisibleState(state));
        if (QualifiesForEvent())
            Post("EVENT_OBJECT_STATESWITCHED");
        // The room is not told about switches made while a saved game loads.
        if (!loading && layout)
            layout->OnObjectStateChange(this, old, state);

        // A part pulls its parent along. Any active part makes the parent ACTIVE; otherwise, once
        // the collected parts number at least the parent's child count (above 0), the parent
        // becomes FOUND. The recursive call is skipped when the parent is already in that state.
        if (TarnwoodObject* parent = GetGroupParent(); parent && IsPartOfGroup()) {
            SmartPtr<GameNode> parentHold(parent);
            if (parent->CountActiveChildren() > 0) {
                if (parent->GetState() != ACTIVE)
                    parent->SwitchState(ACTIVE);
            } else if (parent->GetGroupChildCount() > 0 &&
                       parent->CountCollectedChildren() >= parent->GetGroupChildCount()) {
                if (parent->GetState() != FOUND)
                    parent->SwitchState(FOUND);
            }
        }
    }
    // An out-of-range state changes nothing but still reaches this image check.
    if (!inRange || LoadsImage(state)) {
        // An image is loaded only outside loading, in a room past NONE and CONSTRUCTED, when none
        // is set and layout data exists.
        if (!loading && layout && layout->GetLayoutState() != Layout::NONE &&
            layout->GetLayoutState() != Layout::CONSTRUCTED && !GetImage() && m_LayoutData)
            SetImage(m_LayoutData->GetImage());
    }
    if (!inRange)
        return;
    // The sprite drops the image before the resource is unloaded by its image and section names.
    if (ReleasesImage(state) && layout) {
        SetImage(nullptr);
        std::shared_ptr<ResourceManager> resources = GameServices::Get().resources.lock();
        if (resources && m_LayoutData)
            resources->UnloadResource(m_LayoutData->image, m_LayoutData->section);
    }
    if (ClearsSparkle(state)) {
        m_Sparkled = false;
        RemoveLevelSparkle();
    }
}

// ---------------------------------------------------------------------------
// Sparkle

void TarnwoodObject::Sparkle()
{
    m_Sparkled = true;
    // The flag is set before the event is posted.
    Post("EVENT_SPARKLE");
}

void TarnwoodObject::SparkleFinish()
{
    m_Sparkled = false;
    RemoveLevelSparkle();
}

LuaVar TarnwoodObject::LayoutTable() const
{
    Layout* layout = GetLayout();
    return layout ? layout->GetLuaSelf() : LuaVar();
}

float TarnwoodObject::GetSparkleX()
{
    // The room's "mProps" table is keyed by this object's self table. A numeric "sparkleX" there
    // overrides the center.
    LuaVar props = LayoutTable().Get("mProps");
    if (props.IsTable()) {
        LuaVar entry = props[GetLuaSelf()].Value();
        if (entry.IsTable() && entry.Get("sparkleX").IsNumber())
            return static_cast<float>(entry.Get("sparkleX").ToNumber());
    }
    return CenterX();
}

float TarnwoodObject::GetSparkleY()
{
    LuaVar props = LayoutTable().Get("mProps");
    if (props.IsTable()) {
        LuaVar entry = props[GetLuaSelf()].Value();
        if (entry.IsTable() && entry.Get("sparkleY").IsNumber())
            return static_cast<float>(entry.Get("sparkleY").ToNumber());
    }
    return CenterY();
}

// ---------------------------------------------------------------------------
// Groups

TarnwoodObject* TarnwoodObject::GetGroupParent() const
{
    // The parent is whatever object the self table's "groupParent" field holds.
    return ObjectOfTable(const_cast<TarnwoodObject*>(this)->GetLuaSelf().Get("groupParent"));
}

std::string TarnwoodObject::GetGroupRootName() const
{
    TarnwoodObject* parent = GetGroupParent();
    return parent ? parent->GetID() : m_ID;
}

bool TarnwoodObject::IsPartOfGroup() const
{
    // An object counts as a part when its root ID differs from its own. A parent with the same ID,
    // or no parent, means it is not a part.
    return GetGroupRootName() != m_ID;
}

int TarnwoodObject::GetGroupChildCount() const
{
    LuaVar children = const_cast<TarnwoodObject*>(this)->GetLuaSelf().Get("groupChildren");
    // The count is the table's sequence length, while GetGroupChildren walks every entry and keeps
    // only objects.
    return children.IsTable() ? children.Length() : 0;
}

std::vector<TarnwoodObject*> TarnwoodObject::GetGroupChildren() const
{
    std::vector<TarnwoodObject*> parts;
    LuaVar children = const_cast<TarnwoodObject*>(this)->GetLuaSelf().Get("groupChildren");
    if (!children.IsTable())
        return parts;
    for (LuaTableIterator it = children.Begin(); it != children.End(); ++it)
        if (TarnwoodObject* child = ObjectOfTable(it.Value()))
            parts.push_back(child);
    return parts;
}

int TarnwoodObject::CountChildrenIn(int state) const
{
    const std::vector<TarnwoodObject*> parts = GetGroupChildren();
    // Counts the group's children whose state equals the given one.
    return static_cast<int>(
        std::count_if(parts.begin(), parts.end(), [state](TarnwoodObject* part) { return part->GetState() == state; }));
}

bool TarnwoodObject::IsShownAsGroupInInventory() const
{
    LuaVar flag = const_cast<TarnwoodObject*>(this)->GetLuaSelf().Get("showAsGroupInInventory");
    // Only a real boolean true counts; any other value reads as false.
    return flag.IsBoolean() && flag.ToBool();
}

bool TarnwoodObject::IsShownAsGroupInShoppingList() const
{
    LuaVar flag = const_cast<TarnwoodObject*>(this)->GetLuaSelf().Get("showAsGroupInShoppingList");
    return flag.IsBoolean() && flag.ToBool();
}

Sprite* TarnwoodObject::GetInventorySprite()
{
    const GameServices& services = GameServices::Get();
    // The slot sprite comes from the game services hook, or null when the hook is unset.
    return services.getSlotSprite ? services.getSlotSprite(*this, InventoryModel::Inventory) : nullptr;
}

Label* TarnwoodObject::GetInventoryCountLabel()
{
    const GameServices& services = GameServices::Get();
    return services.getSlotCountLabel ? services.getSlotCountLabel(*this) : nullptr;
}

Sprite* TarnwoodObject::GetShoppingListSprite()
{
    const GameServices& services = GameServices::Get();
    return services.getSlotSprite ? services.getSlotSprite(*this, InventoryModel::ShoppingList) : nullptr;
}

// ---------------------------------------------------------------------------
// Inside tests

bool TarnwoodObject::isInsideStrict(float x, float y)
{
    // An object outside the scene tree is never hit.
    if (!GetParent())
        return false;
    if (!GetImage())
        return Sprite::IsInside(x, y);
    // With an image, only an exact pixel hit counts.
    return HitTest(Sprite::GlobalToLocal(x, y)) == Hit;
}

bool TarnwoodObject::isInsideLoose(float x, float y)
{
    // The box test comes first, and the pixel search runs only inside it.
    if (!GetParent() || !Sprite::IsInside(x, y))
        return false;
    if (!GetImage())
        return true;
    const PointF local = Sprite::GlobalToLocal(x, y);
    const int lx = static_cast<int>(local.x);
    const int ly = static_cast<int>(local.y);
    const float width = GetWidth();
    const float height = GetHeight();
    // Searches the 9 by 9 pixels from -4 to +4 around the point and takes the first hit. At local
    // (2, 10), x runs from -2 to 6, and -2 and -1 are skipped.
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j) {
            const int px = lx + i - 4;
            const int py = ly + j - 4;
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            if (HitTest(PointF(static_cast<float>(px), static_cast<float>(py))) == Hit)
                return true;
        }
    }
    return false;
}

bool TarnwoodObject::IsListedIn(const char* list)
{
    LuaVar table = LayoutTable().Get(list);
    // The object is listed when the room's table holds a non-nil value under its self table.
    return table.IsTable() && !table[GetLuaSelf()].Value().IsNil();
}

bool TarnwoodObject::IsExit()
{
    return IsListedIn("mExits");
}

bool TarnwoodObject::IsPOI()
{
    return IsListedIn("mPOIs");
}

// ---------------------------------------------------------------------------
// Script methods

void TarnwoodObject::BindObjectMethods()
{
    LuaVar& self = GetLuaSelf();
    // Without a self table, the object gets no script methods.
    if (!self.IsTable())
        return;
    using O = TarnwoodObject*;
    // The helper binds one yes-or-no test under a name.
    auto flag = [&self](const char* name, std::function<bool(O)> test) { self[name].SetFunction(std::move(test)); };
    self["getState"].SetFunction(std::function<int(O)>([](O o) { return o->GetState(); }));
    self["getStatePrev"].SetFunction(std::function<int(O)>([](O o) { return o->GetStatePrevious(); }));
    self["getStateString"].SetFunction(std::function<std::string(O)>([](O o) { return GetStateName(o->GetState()); }));
    self["getStateStringPrev"].SetFunction(
        std::function<std::string(O)>([](O o) { return GetStateName(o->GetStatePrevious()); }));
    self["getLayout"].SetFunction(std::function<Layout*(O)>([](O o) { return o->GetLayout(); }));
    self["getID"].SetFunction(std::function<std::string(O)>([](O o) { return o->GetID(); }));
    self["getImageName"].SetFunction(std::function<std::string(O)>(
        [](O o) { return o->GetLayoutData() ? o->GetLayoutData()->image : std::string(); }));
    self["getSectionName"].SetFunction(std::function<std::string(O)>(
        [](O o) { return o->GetLayoutData() ? o->GetLayoutData()->section : std::string(); }));
    self["switchState"].SetFunction(std::function<void(O, int)>([](O o, int s) { o->SwitchState(s); }));
    // "ss" is the same call as "switchState".
    self["ss"].SetFunction(std::function<void(O, int)>([](O o, int s) { o->SwitchState(s); }));
    self["is"].SetFunction(std::function<bool(O, std::string)>(
        [](O o, std::string name) { return GetStateByName(name) == o->GetState(); }));
    static const char* const kTests[] = {"isInactive", "isActive", "isFound", "isLocked", "isUsed",
                                         "isSelected", "isDone",   "isHidden", "isIdle"};
    static const int kTestStates[] = {INACTIVE, ACTIVE, FOUND, LOCKED, USED, SELECTED, DONE, HIDDEN, IDLE};
    // The names and states pair up by index, nine each, so both arrays must keep the same order.
    for (int i = 0; i < 9; ++i) {
        const int state = kTestStates[i];
        flag(kTests[i], [state](O o) { return o->GetState() == state; });
    }
    flag("isBlur", [](O o) { return o->IsBlur(); });
    flag("isFirefly", [](O o) { return o->IsFirefly(); });
    flag("isExit", [](O o) { return o->IsExit(); });
    flag("isPOI", [](O o) { return o->IsPOI(); });
    flag("isSparkled", [](O o) { return o->IsSparkled(); });
    // An object is clickable only in LOCKED or ACTIVE.
    flag("isClickable", [](O o) { return o->GetState() == LOCKED || o->GetState() == ACTIVE; });
    self["isInsideStrict"].SetFunction(
        std::function<bool(O, float, float)>([](O o, float x, float y) { return o->isInsideStrict(x, y); }));
    self["isInsideLoose"].SetFunction(
        std::function<bool(O, float, float)>([](O o, float x, float y) { return o->isInsideLoose(x, y); }));
    self["sparkle"].SetFunction(std::function<void(O)>([](O o) { o->Sparkle(); }));
    self["sparkleFinish"].SetFunction(std::function<void(O)>([](O o) { o->SparkleFinish(); }));
    flag("isGroup", [](O o) { return o->IsGroup(); });
    flag("isPartOfGroup", [](O o) { return o->IsPartOfGroup(); });
    flag("hasLayoutData", [](O o) { return o->GetLayoutData() != nullptr; });
    flag("hasInventoryData", [](O o) { return o->GetInventoryData() != nullptr; });
}

// ---------------------------------------------------------------------------
// Saved games

std::string RunLuaString(const std::string& text)
{
    // Empty text or no Lua state runs nothing. The text comes back unchanged either way.
    if (!text.empty())
        if (std::shared_ptr<LuaState> state = SceneServices::Get().luaState.lock())
            RunUntrustedLua(*state, text, "=luaString");
    return text;
}

std::string LuaSerializeNode(GameNode& node, const char* prefix)
{
    // Only nodes whose name begins with prefix are serialized; any other name gives an empty
    // string.
    if (node.GetName().compare(0, std::strlen(prefix), prefix) != 0)
        return std::string();
    std::shared_ptr<LuaState> state = SceneServices::Get().luaState.lock();
    if (!state)
        return std::string();
    LuaVar function = state->Global("luaSerialize").Value();
    if (!function.IsFunction())
        return std::string();
    LuaVar result = function.Call(node.GetLuaSelf());
    // A result from "luaSerialize" that is not a string gives an empty string.
    return result.IsString() ? result.ToString() : std::string();
}

std::string TarnwoodObject::LuaSerialize(TarnwoodObject& object)
{
    return LuaSerializeNode(object, "object");
}

void TarnwoodObject::Save(PropertyNode& node, TarnwoodObject& object)
{
    Layout* layout = object.GetLayout();
    // Puzzle rooms save the full placement. Other rooms save only alpha, and objects without a
    // room save neither.
    if (layout && layout->isPuzzle()) {
        GameNode* parent = object.GetParent();
        node.AddValue(PropertyValue::FromString("parent", parent ? parent->GetName() : std::string(), true));
        node.AddValue(PropertyValue::FromFloat("x", object.GetX()));
        node.AddValue(PropertyValue::FromFloat("y", object.GetY()));
        node.AddValue(PropertyValue::FromFloat("rotation", object.GetRotation()));
        const Color& color = object.GetColor();
        node.AddValue(PropertyValue::FromFloat("colorA", color.GetAlpha()));
        node.AddValue(PropertyValue::FromFloat("colorR", color.GetRed()));
        node.AddValue(PropertyValue::FromFloat("colorG", color.GetGreen()));
        node.AddValue(PropertyValue::FromFloat("colorB", color.GetBlue()));
        node.AddValue(PropertyValue::FromInt("anchorPointType", object.GetAnchorPoint().type, true));
        node.AddValue(PropertyValue::FromFloat("anchorPointX", object.GetAnchorPoint().x));
        node.AddValue(PropertyValue::FromFloat("anchorPointY", object.GetAnchorPoint().y));
        node.AddValue(PropertyValue::FromInt("pivotPointType", object.GetPivotPoint().type, true));
        node.AddValue(PropertyValue::FromFloat("pivotPointX", object.GetPivotPoint().x));
        node.AddValue(PropertyValue::FromFloat("pivotPointY", object.GetPivotPoint().y));
        node.AddValue(PropertyValue::FromInt("currentFrame", object.GetFrame(), true));
        node.AddBool("visible", object.IsVisible(), true);
    } else if (layout) {
        node.AddValue(PropertyValue::FromFloat("colorA", object.GetColor().GetAlpha()));
    }
    // Every object saves its states, its Lua string and its sparkle flag.
    node.AddValue(PropertyValue::FromInt("stateCurrent", object.GetState(), true));
    node.AddValue(PropertyValue::FromInt("statePrevious", object.GetStatePrevious(), true));
    node.AddValue(PropertyValue::FromString("luaString", LuaSerialize(object), true));
    node.AddBool("sparkled", object.IsSparkled(), true);
}

void TarnwoodObject::Load(const PropertyNode& node, TarnwoodObject& object)
{
    // The object is kept alive while switching states and running Lua.
    SmartPtr<GameNode> keep(&object);
    // A current state outside the nine is no state; a previous one is none (-1).
    int current = object.GetState();
    int previous = -1;
    ReadSavedChoice(node, "stateCurrent", current, 0, kStateCount - 1);
    const bool hasPrevious = node.GetValue("statePrevious") != nullptr;
    ReadSavedChoice(node, "statePrevious", previous, -1, kStateCount - 1);
    // A saved state equal to the current one switches nothing, so its side effects do not run
    // again.
    if (current != object.GetState())
        object.SwitchState(current);
    // The previous state is set after the switch because SwitchState overwrites it with the old
    // state.
    if (hasPrevious)
        object.SetStatePrevious(previous);

    if (node.HasChild("sparkled")) {
        if (node.GetBool("sparkled"))
            object.Sparkle();
        else
            object.m_Sparkled = false;
    }

    // Everything from here on needs a room; without one, only the states, the sparkle and the Lua
    // string load.
    SmartPtr<GameNode> layoutHold = object.m_Layout.Lock();
    if (Layout* layout = static_cast<Layout*>(layoutHold.Get())) {
        if (node.HasChild("parent")) {
            const std::string& name = node.GetString("parent");
            GameNode* parent = object.GetParent();
            if (!parent || name != parent->GetName()) {
                // The new parent is searched for by name inside the room. An unknown name leaves
                // the object where it is.
                GameNode* target = layout->FindChild(name, true);
                // A parent inside the object itself would cut it out of the tree.
                if (target && !GameNode::IsAncestorOf(&object, target))
                    GameNode::AddChild(&object, target);
            }
        }
        // Within the room's box, or where the object is now.
        float x = object.GetX(), y = object.GetY(), rotation = object.GetRotation();
        const bool placed =
            ReadSavedFloat(node, "x", x, std::min(0.0f, x), std::max(layout->GetWidth(), x)) |
            ReadSavedFloat(node, "y", y, std::min(0.0f, y), std::max(layout->GetHeight(), y));
        if (placed)
            object.SetPosition(x, y);
        if (ReadSavedFloat(node, "rotation", rotation, -FLT_MAX, FLT_MAX))
            object.SetRotation(rotation);
        const Color& color = object.GetColor();
        float a = color.GetAlpha(), r = color.GetRed(), g = color.GetGreen(), b = color.GetBlue();
        const bool anyColor =
            ReadSavedFloat(node, "colorA", a, 0.0f, 1.0f) | ReadSavedFloat(node, "colorR", r, 0.0f, 1.0f) |
            ReadSavedFloat(node, "colorG", g, 0.0f, 1.0f) | ReadSavedFloat(node, "colorB", b, 0.0f, 1.0f);
        if (anyColor)
            object.SetColor(Color(a, r, g, b));
        AnchorPoint point = object.GetAnchorPoint();
        if (ReadSavedPoint(node, "anchorPoint", object, point)) {
            // A custom point carries its coordinates; the other types are set by type alone.
            if (point.type == kCustomPoint)
                object.SetAnchorPoint(point);
            else
                object.SetAnchorPoint(point.type);
        }
        point = object.GetPivotPoint();
        if (ReadSavedPoint(node, "pivotPoint", object, point)) {
            if (point.type == kCustomPoint)
                object.SetPivotPoint(point);
            else
                object.SetPivotPoint(point.type);
        }
        int frame = 0;
        // Frame 0 is not restored, and without layout data no frame is.
        if (ReadSavedChoice(node, "currentFrame", frame, 0, INT_MAX) && frame != 0 && object.m_LayoutData) {
            // A frame that the loaded picture lacks names none.
            const std::shared_ptr<Image> image = object.m_LayoutData->GetImage();
            // The frame is set when the image is missing or has no frames, or when the frame lies
            // below the frame count. With 4 frames, 3 is set and 4 is skipped.
            if (!image || image->GetFrameCount() == 0 || frame < image->GetFrameCount()) {
                object.SetImage(image);
                object.SetFrame(frame);
            }
        }
        // Saved visibility comes after SwitchState and overrides the visibility set from the
        // state.
        if (node.HasChild("visible"))
            object.SetVisible(node.GetBool("visible"));
    }
    // The Lua string runs last, after every other value is in place, whether or not the object has
    // a room.
    RunLuaString(node.GetString("luaString"));
}
