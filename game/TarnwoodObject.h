#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/scene/ObjectRef.h"
#include "game/SpriteExt.h"

#include <memory>
#include <string>
#include <vector>

namespace Ov2 {
class Label;
class PropertyNode;
} // namespace Ov2

class Layout;
class ObjectLocationData;

enum TarnwoodObjectState
{
    INACTIVE = 0,
    LOCKED = 1,
    HIDDEN = 2,
    ACTIVE = 3,
    FOUND = 4,
    USED = 5,
    IDLE = 6,
    SELECTED = 7,
    DONE = 8
};

// The game's scene object: an id, its layout, its records and one of nine
// states with a few fixed rules (visibility, image, sparkle, event, script
// callback, group rule).
class TarnwoodObject : public SpriteExt
{
public:
    explicit TarnwoodObject(const std::string& id);
    ~TarnwoodObject() override;

    // A full switch; a state outside 0 to 8 only runs the image load rule.
    void SwitchState(int state);

    int GetState() const { return m_State; }
    int GetStatePrevious() const { return m_StatePrevious; }
    void SetStatePrevious(int state) { m_StatePrevious = state; }
    bool IsSparkled() const { return m_Sparkled; }
    const std::string& GetID() const { return m_ID; }
    // The layout while it lives, else null.
    Layout* GetLayout() const;
    void SetLayout(Layout* layout);
    Ov2::BaseObject* GetInventory() const { return m_Inventory.GetLiveObject(); }
    void SetInventory(Ov2::BaseObject* model) { m_Inventory.Set(model); }
    Ov2::BaseObject* GetShoppingList() const { return m_ShoppingList.GetLiveObject(); }
    void SetShoppingList(Ov2::BaseObject* model) { m_ShoppingList.Set(model); }

    // Value of a state name (exact), -1 for none; the name of 0 to 8, else empty.
    static int GetStateByName(const std::string& name);
    static std::string GetStateName(int state);

    // Copies of the records.
    void SetLayoutData(const std::shared_ptr<ObjectLocationData>& record);
    void SetInventoryData(const std::shared_ptr<ObjectLocationData>& record);
    const std::shared_ptr<ObjectLocationData>& GetLayoutData() const { return m_LayoutData; }
    const std::shared_ptr<ObjectLocationData>& GetInventoryData() const { return m_InventoryData; }

    void Sparkle();
    void SparkleFinish();
    float GetSparkleX();
    float GetSparkleY();

    // Groups, from the script fields "groupParent" and "groupChildren".
    TarnwoodObject* GetGroupParent() const;
    std::string GetGroupRootName() const;
    bool IsPartOfGroup() const;
    bool IsGroup() const { return GetGroupChildCount() > 0; }
    int GetGroupChildCount() const;
    // The group's parts, in the script's order.
    std::vector<TarnwoodObject*> GetGroupChildren() const;
    int CountActiveChildren() const { return CountChildrenIn(ACTIVE); }
    int CountFoundChildren() const { return CountChildrenIn(FOUND); }
    int CountUsedChildren() const { return CountChildrenIn(USED); }
    int CountCollectedChildren() const { return CountFoundChildren() + CountUsedChildren(); }
    bool IsShownAsGroupInInventory() const;
    bool IsShownAsGroupInShoppingList() const;

    // The inventory slot views that show the object; null when none does.
    Ov2::Sprite* GetInventorySprite();
    Ov2::Label* GetInventoryCountLabel();
    Ov2::Sprite* GetShoppingListSprite();

    // Inside tests in root coordinates.
    virtual bool isInsideStrict(float x, float y);
    virtual bool isInsideLoose(float x, float y);

    // Name tests of the scripts.
    bool IsBlur() const { return m_ID.find("BLUR") != std::string::npos; }
    bool IsFirefly() const { return m_ID.compare(0, 7, "FIREFLY") == 0; }
    bool IsExit();
    bool IsPOI();

    // Saved games.
    static void Save(Ov2::PropertyNode& node, TarnwoodObject& object);
    static void Load(const Ov2::PropertyNode& node, TarnwoodObject& object);
    static std::string LuaSerialize(TarnwoodObject& object);

private:
    void BindObjectMethods();
    int CountChildrenIn(int state) const;
    bool QualifiesForEvent() const;
    void Post(const char* type);
    void RemoveLevelSparkle();
    // Whether the layout table's list (keyed by object tables) has this object.
    bool IsListedIn(const char* list);
    Ov2::LuaVar LayoutTable() const;

    std::string m_ID;
    Ov2::WeakPtr<Ov2::GameNode> m_Layout;
    Ov2::ObjectRef m_Inventory;
    Ov2::ObjectRef m_ShoppingList;
    std::shared_ptr<ObjectLocationData> m_InventoryData;
    std::shared_ptr<ObjectLocationData> m_LayoutData;
    int m_State = LOCKED;
    int m_StatePrevious = -1;
    bool m_Sparkled = false;
};

// Runs a saved script text through the restricted runner; returns the text.
std::string RunLuaString(const std::string& text);
// The story scripts' "luaSerialize" of the node's script table when the
// node's name starts with prefix; empty otherwise or without a text result.
std::string LuaSerializeNode(Ov2::GameNode& node, const char* prefix);
