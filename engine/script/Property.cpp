/*
 * Builds and queries the property trees: a value holds text, a vector holds non-null elements in
 * order, and a node holds children by id through an index map into an order array whose removed
 * slots stay null until compacted. ApplySetups walks a tree, and each node with a "setup" value
 * takes in the children of the setup that the DataManager finds by that name. It shares those
 * children rather than copying them, so a shared subtree is walked once, and Reaches and LevelsOf
 * keep the merge free of cycles and within kMaxNesting levels. Clone copies a whole tree, while
 * CopyFrom shares the other's children.
 */
#include "engine/script/Property.h"

#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/script/DataManager.h"
#include "engine/script/ObjectFactory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Ov2 {

namespace {

// A static empty string, so GetString can return a reference that outlives the call when no value
// is found.
const std::string kEmpty;

// The children of a node or the elements of a vector; none for a value.
PropertyList ChildrenOf(const AbstractProperty* property)
{
    // Returned by value, so a walk over the list is not disturbed by children added or removed
    // meanwhile.
    if (property->IsNode())
        return static_cast<const PropertyNode*>(property)->GetChildren();
    if (property->IsVector())
        return static_cast<const PropertyVector*>(property)->GetElements();
    return PropertyList();
}

// Depth-first search below from; each shared subtree is entered once.
bool ReachesFrom(const AbstractProperty* from, const AbstractProperty* target,
                 std::unordered_set<const AbstractProperty*>& seen)
{
    // The target is checked before the seen set, so it is found even when it was entered on
    // another path; seen also ends the walk on a cyclic tree.
    if (from == target)
        return true;
    if (!seen.insert(from).second)
        return false;
    for (const PropertyPtr& child : ChildrenOf(from))
        if (child && ReachesFrom(child.get(), target, seen))
            return true;
    return false;
}

// Levels of the subtree of from, itself included, where from lies at the
// given level; each shared subtree is measured once. Below kMaxNesting levels
// measuring stops: the total is too deep then whatever lies further down.
int LevelsOf(const AbstractProperty* from, int level, std::unordered_map<const AbstractProperty*, int>& measured)
{
    // Past kMaxNesting a subtree counts as one level, since the caller's sum already exceeds the
    // limit then. Example: a node with one leaf child, within the limit, gives 1 for the leaf and
    // 2 for itself.
    if (level > AbstractProperty::kMaxNesting)
        return 1;
    auto found = measured.find(from);
    if (found != measured.end())
        return found->second;
    int below = 0;
    for (const PropertyPtr& child : ChildrenOf(from))
        if (child)
            below = std::max(below, LevelsOf(child.get(), level + 1, measured));
    return measured[from] = below + 1;
}

} // namespace

// --- AbstractProperty -------------------------------------------------------

AbstractProperty::AbstractProperty(int kind, const std::string& type, const std::string& id)
    : m_Kind(kind), m_Type(type), m_Id(id)
{
}

AbstractProperty::~AbstractProperty() = default;

void AbstractProperty::CopyFrom(const AbstractProperty& other)
{
    m_Kind = other.m_Kind;
    m_Type = other.m_Type;
    m_Id = other.m_Id;
}

void AbstractProperty::ApplySetups(const DataManager& dataManager)
{
    SetupVisit visit;
    VisitSetups(dataManager, visit);
}

bool AbstractProperty::VisitSetups(const DataManager& dataManager, SetupVisit& visit)
{
    // complete holds subtrees already walked, so a setup subtree hung under several nodes is
    // walked once.
    if (visit.complete.count(this))
        return true;
    // Setups keep trees within kMaxNesting levels; a subtree shared at
    // several depths may still lie deeper on some path, which is not walked.
    if (visit.depth >= kMaxNesting)
        return true;
    // depth counts the levels above the children that ApplySetupsBelow handles, and
    // ApplySetupsBelow measures added setup parts against it.
    ++visit.depth;
    const bool applied = ApplySetupsBelow(dataManager, visit);
    --visit.depth;
    // A subtree whose setups failed is not marked complete, so another path that reaches it walks
    // it again.
    if (!applied)
        return false;
    visit.complete.insert(this);
    return true;
}

bool AbstractProperty::Reaches(const AbstractProperty* target) const
{
    std::unordered_set<const AbstractProperty*> seen;
    return ReachesFrom(this, target, seen);
}

// --- PropertyValue ----------------------------------------------------------

PropertyValue::PropertyValue(const std::string& id, const std::string& type, const std::string& text)
    : AbstractProperty(kValue, type, id), m_Text(text)
{
}

std::shared_ptr<PropertyValue> PropertyValue::FromInt(const std::string& id, int value, bool untyped)
{
    // Untyped gives the value an empty type; otherwise it is typed Integer.
    return std::make_shared<PropertyValue>(id, untyped ? std::string() : std::string("Integer"),
                                           StringFormat("%d", value));
}

std::shared_ptr<PropertyValue> PropertyValue::FromTypedInt(const std::string& id, const std::string& type,
                                                           int value)
{
    return std::make_shared<PropertyValue>(id, type, StringFormat("%d", value));
}

std::shared_ptr<PropertyValue> PropertyValue::FromTypedText(const std::string& id, const std::string& type,
                                                            const std::string& text)
{
    return std::make_shared<PropertyValue>(id, type, text);
}

std::shared_ptr<PropertyValue> PropertyValue::FromFloat(const std::string& id, float value)
{
    // The text reads back finite, as the game's readers take it: NaN is
    // written as 0 and an infinity as the largest float of its sign.
    if (std::isnan(value))
        value = 0.0f;
    else if (std::isinf(value))
        value = std::copysign(FLT_MAX, value);
    return std::make_shared<PropertyValue>(id, std::string(), DoubleToString(value, -1, true));
}

std::shared_ptr<PropertyValue> PropertyValue::FromString(const std::string& id, const std::string& text,
                                                         bool untyped)
{
    return std::make_shared<PropertyValue>(id, untyped ? std::string() : std::string("String"), text);
}

std::shared_ptr<PropertyValue> PropertyValue::FromComment(const std::string& text)
{
    // A comment keeps its text as its id too; its kind is set after construction because the value
    // constructor makes a plain value.
    auto value = std::make_shared<PropertyValue>(text, std::string(), text);
    value->m_Kind = kComment;
    return value;
}

std::shared_ptr<AbstractProperty> PropertyValue::Clone() const
{
    return std::make_shared<PropertyValue>(m_Id, m_Type, m_Text);
}

void PropertyValue::CopyFrom(const AbstractProperty& other)
{
    AbstractProperty::CopyFrom(other);
    // Kind, type and id come from other whatever its class; the text comes only when other is a
    // value.
    if (auto value = dynamic_cast<const PropertyValue*>(&other))
        m_Text = value->m_Text;
}

bool PropertyValue::ApplySetupsBelow(const DataManager&, SetupVisit&)
{
    return true;
}

std::string PropertyValue::ToString() const
{
    return m_Text;
}

bool PropertyValue::GetBool() const
{
    // Any text but the empty one and "false" reads true, so "0" and "no" are true.
    return !m_Text.empty() && m_Text != "false";
}

int PropertyValue::GetInt() const
{
    return ParseInt(m_Text);
}

float PropertyValue::GetFloat() const
{
    return static_cast<float>(ParseDouble(m_Text));
}

double PropertyValue::ToDouble() const
{
    return ParseDouble(m_Text);
}

// --- PropertyVector ---------------------------------------------------------

PropertyVector::PropertyVector(const std::string& id) : AbstractProperty(kVector, "Vector", id)
{
}

std::shared_ptr<AbstractProperty> PropertyVector::Clone() const
{
    // Elements are cloned one by one; Add refuses null, so every element can be cloned.
    auto copy = std::make_shared<PropertyVector>(m_Id);
    for (const PropertyPtr& element : m_Elements)
        copy->Add(element->Clone());
    return copy;
}

void PropertyVector::CopyFrom(const AbstractProperty& other)
{
    AbstractProperty::CopyFrom(other);
    // The elements are shared with other, not cloned; copying from itself leaves them as they are.
    if (auto vector = dynamic_cast<const PropertyVector*>(&other))
        if (vector != this)
            m_Elements = vector->m_Elements;
}

bool PropertyVector::ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit)
{
    // A copy: a setup may add to a node of this vector, never to the vector.
    const PropertyList elements = m_Elements;
    bool all = true;
    // Each element is visited even after one fails, since the visit comes before && all; the
    // result is false when any failed.
    for (const PropertyPtr& element : elements)
        all = element->VisitSetups(dataManager, visit) && all;
    return all;
}

PropertyPtr PropertyVector::Add(const PropertyPtr& property)
{
    // Null is not stored, so every element is non-null; the argument is returned either way.
    if (property)
        m_Elements.PushBack(property);
    return property;
}

std::shared_ptr<PropertyVector> PropertyVector::AddVector(const std::string& id)
{
    auto vector = std::make_shared<PropertyVector>(id);
    Add(vector);
    return vector;
}

std::shared_ptr<PropertyNode> PropertyVector::AddNode(const std::string& id, const std::string& type)
{
    auto node = std::make_shared<PropertyNode>(id, type);
    Add(node);
    return node;
}

std::shared_ptr<PropertyValue> PropertyVector::AddValue(const std::shared_ptr<PropertyValue>& value)
{
    Add(value);
    return value;
}

std::shared_ptr<PropertyValue> PropertyVector::AddBool(bool flag)
{
    return AddValue(std::make_shared<PropertyValue>(std::string(), "Boolean", flag ? "true" : "false"));
}

void PropertyVector::Clear()
{
    m_Elements.Clear();
}

PropertyPtr PropertyVector::Get(int index) const
{
    // An index outside the elements gives null rather than failing.
    if (index < 0 || index >= m_Elements.Size())
        return nullptr;
    return m_Elements[index];
}

std::shared_ptr<PropertyNode> PropertyVector::GetNode(int index) const
{
    PropertyPtr element = Get(index);
    if (!element || !element->IsNode())
        return nullptr;
    return std::static_pointer_cast<PropertyNode>(element);
}

// --- PropertyNode -----------------------------------------------------------

PropertyNode::PropertyNode(const std::string& id, const std::string& type) : AbstractProperty(kNode, type, id)
{
}

std::shared_ptr<AbstractProperty> PropertyNode::Clone() const
{
    // GetChildren yields every non-null slot, also one no longer indexed, such as the setup value
    // after ApplySetups; the copy's Add indexes each again, and of two with one id the later
    // remains.
    auto copy = std::make_shared<PropertyNode>(m_Id, m_Type);
    for (const PropertyPtr& child : GetChildren())
        copy->Add(child->Clone());
    return copy;
}

void PropertyNode::CopyFrom(const AbstractProperty& other)
{
    AbstractProperty::CopyFrom(other);
    if (auto node = dynamic_cast<const PropertyNode*>(&other))
    {
        // Index and order are copied together, so the other's slot numbers stay valid; the
        // children are shared, not cloned.
        if (node != this)
        {
            m_Index = node->m_Index;
            m_Order = node->m_Order;
            m_Removed = node->m_Removed;
        }
    }
}

bool PropertyNode::ApplySetupsBelow(const DataManager& dataManager, SetupVisit& visit)
{
    // The setup value is read and dropped from the index while its slot in the order stays, so it
    // is applied once, is no longer found by id and is left out of the indexed children, though
    // GetChildren still yields it.
    auto found = m_Index.find("setup");
    if (found != m_Index.end())
    {
        const AbstractProperty& setupName = *m_Order[found->second];
        const std::string name = setupName.IsValue() ? static_cast<const PropertyValue&>(setupName).GetString()
                                                     : std::string();
        m_Index.erase(found);
        if (!name.empty())
        {
            const PropertyNode* setup = dataManager.FindSetup(name);
            // An unknown setup fails this node without visiting its children; the setup name is
            // already gone from the index.
            if (!setup)
                return false;
            bool tooDeep = false;
            // The setup's children are added themselves, not copies, so one setup subtree may hang
            // under many nodes; a child the node already has by that id keeps the node's own.
            for (const PropertyPtr& child : setup->GetIndexedChildren())
            {
                // A setup that contains this node (or names itself) would
                // make the tree cyclic.
                if (HasChild(child->GetId()) || child->Reaches(this))
                    continue;
                std::unordered_map<const AbstractProperty*, int> measured;
                // This node lies at visit.depth and the child one level deeper; with the node at
                // depth 3 and a child subtree of 2 levels, the sum 5 must not exceed kMaxNesting,
                // else that child is left out and the setup is named in the log.
                if (visit.depth + LevelsOf(child.get(), visit.depth + 1, measured) > kMaxNesting)
                    tooDeep = true;
                else
                    Add(child);
            }
            if (tooDeep)
                LogPrintf("The setup '%s' of '%s' nests too deeply: its parts that would lie deeper than %d "
                          "levels are left out.\n",
                          name.c_str(), m_Id.c_str(), kMaxNesting);
        }
    }
    bool all = true;
    // Children taken from the setup are walked too, so setups they name are applied in turn.
    for (const PropertyPtr& child : GetIndexedChildren())
        all = child->VisitSetups(dataManager, visit) && all;
    return all;
}

PropertyPtr PropertyNode::Add(const PropertyPtr& property)
{
    if (!property)
        return property;
    // A child with the same id is replaced and the new one goes last: with children a, b, adding
    // another a gives the order [null, b, a] and the index entry a→2.
    Remove(property->GetId());
    m_Index[property->GetId()] = m_Order.Size();
    m_Order.PushBack(property);
    return property;
}

std::shared_ptr<PropertyVector> PropertyNode::AddVector(const std::string& id)
{
    auto vector = std::make_shared<PropertyVector>(id);
    Add(vector);
    return vector;
}

std::shared_ptr<PropertyNode> PropertyNode::AddNode(const std::string& id, const std::string& type)
{
    auto node = std::make_shared<PropertyNode>(id, type);
    Add(node);
    return node;
}

std::shared_ptr<PropertyValue> PropertyNode::AddValue(const std::shared_ptr<PropertyValue>& value)
{
    Add(value);
    return value;
}

std::shared_ptr<PropertyValue> PropertyNode::AddBool(const std::string& id, bool flag, bool untyped)
{
    return AddValue(std::make_shared<PropertyValue>(id, untyped ? std::string() : std::string("Boolean"),
                                                    flag ? "true" : "false"));
}

void PropertyNode::Remove(const std::string& id)
{
    auto found = m_Index.find(id);
    if (found == m_Index.end())
        return;
    m_Order[found->second] = nullptr;
    m_Index.erase(found);
    // Compaction runs once more than half the slots are empty: with 4 slots, the third removal
    // makes 3 > 2.
    if (++m_Removed > m_Order.Size() / 2)
        Compact();
}

void PropertyNode::Compact()
{
    int32_t kept = 0;
    for (int32_t slot = 0; slot < m_Order.Size(); ++slot)
    {
        if (!m_Order[slot])
            continue;
        // Only an index entry pointing at this very slot is renumbered; a slot left unindexed,
        // such as the applied setup value, moves along without an entry.
        auto found = m_Index.find(m_Order[slot]->GetId());
        if (found != m_Index.end() && found->second == slot)
            found->second = kept;
        if (kept != slot)
            m_Order[kept] = std::move(m_Order[slot]);
        ++kept;
    }
    // Drops the vacated tail; no null slot remains, so the removal count restarts at zero.
    m_Order.Erase(m_Order.begin() + kept, m_Order.end());
    m_Removed = 0;
}

void PropertyNode::Clear()
{
    m_Index.clear();
    m_Order.Clear();
    m_Removed = 0;
}

PropertyPtr PropertyNode::GetChild(const std::string& id) const
{
    auto found = m_Index.find(id);
    return found == m_Index.end() ? nullptr : m_Order[found->second];
}

std::shared_ptr<PropertyValue> PropertyNode::GetValue(const std::string& id) const
{
    PropertyPtr child = GetChild(id);
    if (!child || !child->IsValue())
        return nullptr;
    return std::static_pointer_cast<PropertyValue>(child);
}

std::shared_ptr<PropertyNode> PropertyNode::GetNode(const std::string& id) const
{
    PropertyPtr child = GetChild(id);
    if (!child || !child->IsNode())
        return nullptr;
    return std::static_pointer_cast<PropertyNode>(child);
}

std::shared_ptr<PropertyVector> PropertyNode::GetVector(const std::string& id) const
{
    PropertyPtr child = GetChild(id);
    if (!child || !child->IsVector())
        return nullptr;
    return std::static_pointer_cast<PropertyVector>(child);
}

AbstractProperty* PropertyNode::FindChild(const std::string& id) const
{
    auto found = m_Index.find(id);
    return found == m_Index.end() ? nullptr : m_Order[found->second].get();
}

bool PropertyNode::HasChild(const std::string& id) const
{
    return m_Index.count(id) != 0;
}

const std::string& PropertyNode::GetString(const std::string& id) const
{
    AbstractProperty* child = FindChild(id);
    if (!child || !child->IsValue())
        return kEmpty;
    return static_cast<PropertyValue*>(child)->GetString();
}

bool PropertyNode::GetBool(const std::string& id) const
{
    AbstractProperty* child = FindChild(id);
    return child && child->IsValue() && static_cast<PropertyValue*>(child)->GetBool();
}

int PropertyNode::GetEnum(const std::string& id, const char* const* names, int defaultValue) const
{
    // names must end with a null entry; the result is the position of the matching text, e.g.
    // "high" in {"low", "high", null} gives 1, while other text, a missing or non-value child or
    // null names give defaultValue.
    AbstractProperty* child = FindChild(id);
    if (!child || !child->IsValue() || !names)
        return defaultValue;
    const std::string& text = static_cast<PropertyValue*>(child)->GetString();
    for (int i = 0; names[i]; ++i)
        if (text == names[i])
            return i;
    return defaultValue;
}

bool PropertyNode::IsIndexed(int32_t slot) const
{
    // A slot is indexed only when its id's index entry points back at it; callers pass only
    // non-null slots, since the child's id is read.
    auto found = m_Index.find(m_Order[slot]->GetId());
    return found != m_Index.end() && found->second == slot;
}

PropertyList PropertyNode::GetChildren() const
{
    PropertyList children;
    // Reserves for the slots Remove emptied; slots left unindexed still count.
    children.Reserve(m_Order.Size() - m_Removed);
    for (const PropertyPtr& child : m_Order)
        if (child)
            children.PushBack(child);
    return children;
}

PropertyList PropertyNode::GetIndexedChildren() const
{
    PropertyList children;
    children.Reserve(static_cast<int32_t>(m_Index.size()));
    for (int32_t slot = 0; slot < m_Order.Size(); ++slot)
        if (m_Order[slot] && IsIndexed(slot))
            children.PushBack(m_Order[slot]);
    return children;
}

void PropertyNode::InstantiateChildren(ObjectFactory& factory) const
{
    // Each object is released at once. Entries of a shared class (a tooltip,
    // a painter) are made by their own factory, not reported as unknown nodes.
    for (const PropertyPtr& child : GetIndexedChildren()) {
        // Comments are skipped, and only indexed children are made, so the applied setup value is
        // not.
        if (child->IsComment())
            continue;
        if (factory.HasSharedFactory(child->GetType()))
            factory.CreateShared(child);
        else
            factory.CreateNode(child);
    }
}

} // namespace Ov2
