#pragma once
// The property tree: every data file, layout and saved state is held as a
// tree of text values, vectors and nodes.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/KeyedHash.h"
#include "engine/core/base/OvVector.h"
#include "engine/core/base/ToStringable.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Ov2 {

class DataManager;
class ObjectFactory;
class PropertyNode;
class PropertyValue;
class PropertyVector;

class AbstractProperty : public BaseObject, public ToStringable
{
public:
    enum Kind
    {
        kComment = 1,
        kValue = 2,
        kVector = 3,
        kNode = 4,
    };

    // Trees nest this many levels deep at most, a store being the first:
    // files nested deeper are not read, and setups that would make a tree
    // deeper are not applied, so that walking a tree never exhausts the stack.
    static constexpr int kMaxNesting = 1000;

    AbstractProperty(int kind, const std::string& type, const std::string& id);
    ~AbstractProperty() override;

    // A deep copy as a new object.
    virtual std::shared_ptr<AbstractProperty> Clone() const = 0;
    // Copies kind, type and id; subclasses copy their content, sharing child
    // objects. The other property must be of the same class.
    virtual void CopyFrom(const AbstractProperty& other);
    // Merges the data manager's setups named by "setup" children into the
    // nodes of this subtree.
    void ApplySetups(const DataManager& dataManager);

    int GetKind() const { return m_Kind; }
    const std::string& GetType() const { return m_Type; }
    // Objects that save themselves into a node name its type after their class.
    void SetType(const std::string& type) { m_Type = type; }
    const std::string& GetId() const { return m_Id; }

    bool IsComment() const { return m_Kind == kComment; }
    bool IsValue() const { return m_Kind == kValue; }
    bool IsVector() const { return m_Kind == kVector; }
    bool IsNode() const { return m_Kind == kNode; }

    // Whether target is this property or lies below it.
    bool Reaches(const AbstractProperty* target) const;

protected:
    struct SetupVisit
    {
        // Subtrees whose setups are all applied; a subtree shared by several
        // nodes is walked once.
        std::unordered_set<const AbstractProperty*> complete;
        // The level of the property being visited, the walk's start being 1.
        int depth = 0;
    };
    // Applies the setups of this subtree; false when a node of it names an
    // unknown setup and its children were left alone.
    virtual bool ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit) = 0;

private:
    friend class PropertyNode;
    friend class PropertyVector;
    bool VisitSetups(const DataManager& dataManager, SetupVisit& visit);

protected:

    int m_Kind;
    std::string m_Type;
    std::string m_Id;
};

using PropertyPtr = std::shared_ptr<AbstractProperty>;
using PropertyList = OvVector<PropertyPtr>;

// A value (or a comment): the text with a type label. Untyped values (empty
// type) are what XML attributes become.
class PropertyValue : public AbstractProperty
{
public:
    PropertyValue(const std::string& id, const std::string& type, const std::string& text);

    static std::shared_ptr<PropertyValue> FromInt(const std::string& id, int value, bool untyped);
    static std::shared_ptr<PropertyValue> FromTypedInt(const std::string& id, const std::string& type, int value);
    static std::shared_ptr<PropertyValue> FromTypedText(const std::string& id, const std::string& type,
                                                        const std::string& text);
    // Untyped: six decimals, trimmed; the text reads back as a value whose
    // text it is (NaN and the infinities are written as finite values).
    static std::shared_ptr<PropertyValue> FromFloat(const std::string& id, float value);
    static std::shared_ptr<PropertyValue> FromString(const std::string& id, const std::string& text, bool untyped);
    static std::shared_ptr<PropertyValue> FromComment(const std::string& text);

    std::shared_ptr<AbstractProperty> Clone() const override;
    void CopyFrom(const AbstractProperty& other) override;
    bool ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit) override;
    std::string ToString() const override;

    const std::string& GetString() const { return m_Text; }
    // True unless the text is empty or exactly "false".
    bool GetBool() const;
    int GetInt() const;
    // 0 when the text does not begin with a number.
    float GetFloat() const;
    double ToDouble() const;

private:
    std::string m_Text;
};

// An ordered list of properties; ids need not be unique.
class PropertyVector : public AbstractProperty
{
public:
    explicit PropertyVector(const std::string& id);

    std::shared_ptr<AbstractProperty> Clone() const override;
    void CopyFrom(const AbstractProperty& other) override;
    bool ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit) override;

    PropertyPtr Add(const PropertyPtr& property);
    std::shared_ptr<PropertyVector> AddVector(const std::string& id);
    std::shared_ptr<PropertyNode> AddNode(const std::string& id, const std::string& type);
    std::shared_ptr<PropertyValue> AddValue(const std::shared_ptr<PropertyValue>& value);
    std::shared_ptr<PropertyValue> AddBool(bool flag);
    void Clear();

    int GetCount() const { return m_Elements.Size(); }
    const PropertyList& GetElements() const { return m_Elements; }
    // Null when the index is out of range (or the element is not a node).
    PropertyPtr Get(int index) const;
    std::shared_ptr<PropertyNode> GetNode(int index) const;

private:
    PropertyList m_Elements;
};

// A node: children by unique id, kept in the order they were added. Its type
// is the XML tag it came from.
class PropertyNode : public AbstractProperty
{
public:
    PropertyNode(const std::string& id, const std::string& type);

    std::shared_ptr<AbstractProperty> Clone() const override;
    void CopyFrom(const AbstractProperty& other) override;
    bool ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit) override;

    // Replaces a child of the same id, which moves to the end of the order.
    PropertyPtr Add(const PropertyPtr& property);
    std::shared_ptr<PropertyVector> AddVector(const std::string& id);
    std::shared_ptr<PropertyNode> AddNode(const std::string& id, const std::string& type);
    std::shared_ptr<PropertyValue> AddValue(const std::shared_ptr<PropertyValue>& value);
    std::shared_ptr<PropertyValue> AddBool(const std::string& id, bool flag, bool untyped);
    void Remove(const std::string& id);
    void Clear();

    PropertyPtr GetChild(const std::string& id) const;
    std::shared_ptr<PropertyValue> GetValue(const std::string& id) const;
    std::shared_ptr<PropertyNode> GetNode(const std::string& id) const;
    std::shared_ptr<PropertyVector> GetVector(const std::string& id) const;
    AbstractProperty* FindChild(const std::string& id) const;
    bool HasChild(const std::string& id) const;

    // The text of the named value; the empty text when it is absent or not a
    // value.
    const std::string& GetString(const std::string& id) const;
    // False when absent, empty or exactly "false"; true otherwise.
    bool GetBool(const std::string& id) const;
    // The position of the named value's text in a null-terminated list of
    // names, or the default.
    int GetEnum(const std::string& id, const char* const* names, int defaultValue) const;

    // The children in the order they were added (a child taken out of the
    // index by ApplySetups stays here).
    PropertyList GetChildren() const;
    bool HasChildren() const { return m_Order.Size() > m_Removed; }
    // The children that the index holds, in the order they were added.
    PropertyList GetIndexedChildren() const;

    // Creates an object from every child that is not a comment and releases
    // it at once: checks that every entry names a known class.
    void InstantiateChildren(ObjectFactory& factory) const;

private:
    bool IsIndexed(int32_t slot) const;
    // Closes the gaps that removed children left in the order.
    void Compact();

    // The place in m_Order of each child by id. A removed child leaves a null
    // there until more than half of the places are gaps, so that replacing
    // and removing never walk the whole order. Ids come from files of any
    // origin: no file can choose ids that share a bucket.
    std::unordered_map<std::string, int32_t, KeyedHash> m_Index;
    PropertyList m_Order;
    int32_t m_Removed = 0;
};

} // namespace Ov2
