/*
 * Tests for the property tree. PropertyNode keeps children with unique ids in the order they were
 * added, with an index for lookup. PropertyVector keeps an ordered list that allows repeated ids.
 * PropertyValue stores text and converts it to int, float or bool only when read. Values are built
 * through the From... factories, and a true last flag on FromInt or FromString leaves the type
 * name empty. The tests also pin down how a float is written as text so that writing it, reading
 * it back and writing again gives the same text, and how Clone differs from CopyFrom.
 */
#include "engine/script/Property.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace Ov2;

TEST(PropertyNode, AddingAnExistingIdReplacesTheChildAndMovesItToTheEnd)
{
    PropertyNode node("n", "Thing");
    node.AddValue(PropertyValue::FromString("a", "1", false));
    node.AddValue(PropertyValue::FromString("b", "2", false));
    // The second "a" replaces the first one, which sat at index 0, so the order becomes b then a
    // and only the newest text "3" remains.
    node.AddValue(PropertyValue::FromString("a", "3", false));

    ASSERT_EQ(node.GetChildren().Size(), 2);
    EXPECT_EQ(node.GetChildren()[0]->GetId(), "b");
    EXPECT_EQ(node.GetChildren()[1]->GetId(), "a");
    EXPECT_EQ(node.GetString("a"), "3");

    node.Remove("a");
    EXPECT_FALSE(node.HasChild("a"));
    EXPECT_EQ(node.GetChildren().Size(), 1);
    // Removing an id that is not there changes nothing and raises no error.
    node.Remove("missing");
    EXPECT_EQ(node.GetChildren().Size(), 1);
}

// Replacing and removing find the child through the node's index: a node of
// many children keeps the order, the replacing rule and its index, and so do
// its copies.
TEST(PropertyNode, ReplacingAndRemovingManyChildrenKeepsTheOrderAndTheIndex)
{
    const int count = 50000;
    const auto id = [](int i) { return "k" + std::to_string(i); };
    PropertyNode node("n", "Thing");
    for (int i = 0; i < count; ++i)
        node.AddValue(PropertyValue::FromInt(id(i), i, true));
    // Each replaces a child far from the end; then every other one goes.
    for (int i = count - 1; i >= 0; --i)
        node.AddValue(PropertyValue::FromInt(id(i), -i, true));
    for (int i = 0; i < count; i += 2)
        node.Remove(id(i));

    PropertyNode copy("c", "Thing");
    copy.CopyFrom(node);
    // The copy and the clone are checked exactly like the node: same order, same values and an
    // index of the same size.
    const auto clone = std::static_pointer_cast<PropertyNode>(node.Clone());
    for (const PropertyNode* each : {&node, &copy, clone.get()}) {
        const PropertyList children = each->GetChildren();
        ASSERT_EQ(children.Size(), count / 2);
        EXPECT_EQ(each->GetIndexedChildren().Size(), count / 2);
        for (int k = 0; k < count / 2; ++k) {
            // The replace loop ran from k49999 down to k0, moving each to the end, giving k49999,
            // k49998, …, k0. Removing the even ids leaves the odd ones, so k = 0 gives k49999 and
            // k = 1 gives k49997, each holding its replaced value -i.
            const int i = count - 1 - 2 * k;
            ASSERT_EQ(children[k]->GetId(), id(i));
            EXPECT_EQ(static_cast<const PropertyValue&>(*children[k]).GetInt(), -i);
        }
        // k0 went with the even ids; k1 survives with its replaced value -1.
        EXPECT_FALSE(each->HasChild(id(0)));
        EXPECT_EQ(each->GetValue(id(1))->GetInt(), -1);
    }
    // The copy changes apart from the node.
    copy.Remove(id(1));
    // k3 already exists in the copy, so this replaces it and moves it to the copy's end, while the
    // node keeps its own order with k1 last.
    copy.AddValue(PropertyValue::FromInt(id(3), 3, true));
    EXPECT_EQ(copy.GetChildren().Back()->GetId(), id(3));
    EXPECT_EQ(node.GetValue(id(1))->GetInt(), -1);
    EXPECT_EQ(node.GetChildren().Back()->GetId(), id(1));
    // Clear empties the children list, and HasChildren then reports false.
    node.Clear();
    EXPECT_FALSE(node.HasChildren());
    EXPECT_EQ(node.GetChildren().Size(), 0);
}

TEST(PropertyVector, KeepsElementsOfTheSameIdAndAnswersNullOutOfRange)
{
    PropertyVector vector("v");
    vector.AddValue(PropertyValue::FromString("x", "1", true));
    vector.AddValue(PropertyValue::FromString("x", "2", true));
    // The node goes in at index 2, after the two "x" values, and GetNode returns that same
    // pointer.
    auto node = vector.AddNode("n", "Sprite");
    // AddBool takes no id; it stores the type "Boolean" and the text "true".
    vector.AddBool(true);

    ASSERT_EQ(vector.GetCount(), 4);
    EXPECT_EQ(vector.Get(0)->GetId(), "x");
    EXPECT_EQ(vector.Get(1)->ToString(), "2");
    EXPECT_EQ(vector.GetNode(2), node);
    EXPECT_EQ(vector.GetNode(0), nullptr);
    // Both a negative index and one equal to the count answer null instead of failing.
    EXPECT_EQ(vector.Get(-1), nullptr);
    EXPECT_EQ(vector.Get(4), nullptr);
    EXPECT_EQ(vector.GetNode(4), nullptr);
    EXPECT_EQ(vector.Get(3)->GetType(), "Boolean");
    EXPECT_EQ(vector.Get(3)->ToString(), "true");
}

TEST(PropertyNode, LookupsByKindAreNullForAbsentChildrenAndOtherKinds)
{
    PropertyNode node("n", "Thing");
    node.AddValue(PropertyValue::FromString("text", "hello", false));
    node.AddNode("child", "Sprite");
    node.AddVector("list");

    EXPECT_NE(node.GetValue("text"), nullptr);
    // Each typed getter answers null when the child exists but is of another kind, as GetValue
    // does for the node "child" here.
    EXPECT_EQ(node.GetValue("child"), nullptr);
    EXPECT_NE(node.GetNode("child"), nullptr);
    EXPECT_EQ(node.GetNode("list"), nullptr);
    EXPECT_NE(node.GetVector("list"), nullptr);
    EXPECT_EQ(node.GetVector("text"), nullptr);
    EXPECT_EQ(node.GetChild("missing"), nullptr);
    EXPECT_EQ(node.FindChild("missing"), nullptr);
    // FindChild answers a raw pointer to the same object that GetChild hands out shared.
    EXPECT_EQ(node.FindChild("child"), node.GetChild("child").get());
    EXPECT_TRUE(node.HasChild("Text") == false); // ids compare with case

    // A required value that a damaged file lacks reads as empty, never crashes.
    EXPECT_EQ(node.GetString("missing"), "");
    // A child that is a node rather than a value also reads as empty text.
    EXPECT_EQ(node.GetString("child"), "");
}

TEST(PropertyNode, GetBoolIsTrueForEveryTextButEmptyAndFalse)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"0", true}, {"False", true}, {"no", true}, {"", false}, {"false", false}};
    for (const auto& c : cases)
    {
        PropertyNode node("n", "Thing");
        node.AddValue(PropertyValue::FromString("flag", c.text, true));
        EXPECT_EQ(node.GetBool("flag"), c.expected) << c.text;
        EXPECT_EQ(node.GetValue("flag")->GetBool(), c.expected) << c.text;
    }
    PropertyNode empty("n", "Thing");
    // An absent child reads as false.
    EXPECT_FALSE(empty.GetBool("flag"));
}

TEST(PropertyNode, GetEnumMatchesExactlyOrGivesTheDefault)
{
    // The name table ends with a null pointer; GetEnum returns the index of the matching name, so
    // "right" gives 2.
    static const char* const names[] = {"left", "center", "right", nullptr};
    PropertyNode node("n", "Thing");
    node.AddValue(PropertyValue::FromString("align", "right", true));
    node.AddValue(PropertyValue::FromString("upper", "Right", true));
    EXPECT_EQ(node.GetEnum("align", names, -1), 2);
    // Matching is case-sensitive, so "Right" falls back to the given default.
    EXPECT_EQ(node.GetEnum("upper", names, -1), -1);
    EXPECT_EQ(node.GetEnum("missing", names, 7), 7);
}

TEST(PropertyValue, ConvertsItsTextWhenRead)
{
    // Each row gives the expected int and float reading. "0x1F" reads as 31 both ways, but "#ff"
    // gives 255 as an int and 0 as a float. A number followed by other text keeps its leading
    // number, so "1.25e2" is 1 as an int but 125 as a float, and "3px" is 3.
    const struct
    {
        const char* text;
        int asInt;
        float asFloat;
    } cases[] = {{"", 0, 0.0f},       {"42", 42, 42.0f},   {"-7", -7, -7.0f}, {"0x1F", 31, 31.0f},
                 {"#ff", 255, 0.0f},   {"2.5", 2, 2.5f},    {"abc", 0, 0.0f},  {"1.25e2", 1, 125.0f},
                 {"3px", 3, 3.0f}};
    for (const auto& c : cases)
    {
        PropertyValue value("v", "", c.text);
        EXPECT_EQ(value.GetInt(), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(value.GetFloat(), c.asFloat) << c.text;
        EXPECT_DOUBLE_EQ(value.ToDouble(), static_cast<double>(c.asFloat)) << c.text;
    }
}

TEST(PropertyValue, ConstructorsSetTypeAndText)
{
    auto typedInt = PropertyValue::FromInt("i", -3, false);
    EXPECT_EQ(typedInt->GetType(), "Integer");
    EXPECT_EQ(typedInt->GetString(), "-3");
    // Passing true as the last argument leaves the type empty; false gives the typed name,
    // "Integer" here and "String" below.
    EXPECT_EQ(PropertyValue::FromInt("i", 5, true)->GetType(), "");
    EXPECT_EQ(PropertyValue::FromTypedInt("i", "Double", 8)->GetType(), "Double");
    EXPECT_EQ(PropertyValue::FromTypedText("t", "Float", "1.5")->GetFloat(), 1.5f);
    EXPECT_EQ(PropertyValue::FromString("s", "x", false)->GetType(), "String");
    EXPECT_EQ(PropertyValue::FromString("s", "x", true)->GetType(), "");

    // Floats are written without trailing zeros, so 2.0 becomes "2".
    EXPECT_EQ(PropertyValue::FromFloat("f", 1.5f)->GetString(), "1.5");
    EXPECT_EQ(PropertyValue::FromFloat("f", 2.0f)->GetString(), "2");
    EXPECT_EQ(PropertyValue::FromFloat("f", -0.25f)->GetString(), "-0.25");
    EXPECT_EQ(PropertyValue::FromFloat("f", 2.0f)->GetType(), "");

    auto comment = PropertyValue::FromComment("note");
    EXPECT_TRUE(comment->IsComment());
    EXPECT_EQ(comment->GetId(), "note");
    // The clone of a comment is a plain value: it keeps the id, its text is that id, and it has no
    // type.
    auto clone = comment->Clone();
    EXPECT_TRUE(clone->IsValue());
    EXPECT_EQ(clone->GetId(), "note");
    EXPECT_EQ(clone->GetType(), "");
    EXPECT_EQ(clone->ToString(), "note");
}

// The text written for a float reads back as a finite value whose text is
// that same text: both zeros and everything that prints as zero are "0",
// NaN is 0 and an infinity the largest float of its sign.
TEST(PropertyValue, AFloatsTextReadsBackAsAValueWithThatText)
{
    // The decimal text of FLT_MAX, written in full without an exponent.
    const std::string largest = "340282346638528859811704183484516925440";
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {-0.0000001f, "0"},
        {-0.00000049f, "0"},
        {0.00000049f, "0"},
        {-0.0000006f, "-0.000001"},
        {std::numeric_limits<float>::denorm_min(), "0"},
        {-std::numeric_limits<float>::min(), "0"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.333333"},
        {std::nextafter(8.0f, 16.0f), "8.000001"},
        {std::nextafter(16.0f, 0.0f), "15.999999"},
        {1023.99994f, "1023.999939"},
        {16777217.0f, "16777216"},
        {1e10f, "10000000000"},
        {FLT_MAX, largest},
        {-FLT_MAX, "-" + largest},
        {std::numeric_limits<float>::infinity(), largest},
        {-std::numeric_limits<float>::infinity(), "-" + largest},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {-std::numeric_limits<float>::quiet_NaN(), "0"},
    };
    // Each listed value must print exactly as expected and then survive one read and rewrite
    // unchanged. The expected texts keep at most six decimals, so -0.00000049 rounds to zero and
    // loses its sign, while -0.0000006 rounds to -0.000001.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = PropertyValue::FromFloat("f", c.value)->GetString();
        EXPECT_EQ(text, c.text);
        const float read = PropertyValue::FromTypedText("f", "", text)->GetFloat();
        EXPECT_EQ(PropertyValue::FromFloat("f", read)->GetString(), text);
    }
    // Floats of every size and sign, spread over all their bit patterns.
    for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 65537) {
        const uint32_t pattern = static_cast<uint32_t>(bits);
        float value;
        // memcpy reinterprets the bits as a float without the aliasing problems of a pointer cast.
        std::memcpy(&value, &pattern, sizeof value);
        const std::string text = PropertyValue::FromFloat("f", value)->GetString();
        const float read = PropertyValue::FromTypedText("f", "", text)->GetFloat();
        ASSERT_TRUE(std::isfinite(read)) << text;
        // std::hexfloat prints the exact original value when the texts disagree.
        ASSERT_EQ(PropertyValue::FromFloat("f", read)->GetString(), text) << std::hexfloat << value;
    }
}

TEST(PropertyNode, CloneCopiesDeeplyWhileCopyFromShares)
{
    PropertyNode original("n", "Sprite");
    auto child = original.AddNode("child", "Label");
    child->AddValue(PropertyValue::FromString("text", "a", false));
    original.AddVector("list")->AddValue(PropertyValue::FromInt("", 1, false));

    // Clone copies the id and type and deep-copies the children before the later change to child,
    // so it still reads "a".
    auto clone = std::static_pointer_cast<PropertyNode>(original.Clone());
    PropertyNode shared("other", "Other");
    // CopyFrom takes the id as well, and the children it takes are the same objects, so the later
    // change to child shows through.
    shared.CopyFrom(original);
    child->AddValue(PropertyValue::FromString("text", "b", false));

    EXPECT_EQ(clone->GetId(), "n");
    EXPECT_EQ(clone->GetType(), "Sprite");
    EXPECT_EQ(clone->GetNode("child")->GetString("text"), "a");
    EXPECT_EQ(clone->GetVector("list")->GetCount(), 1);
    EXPECT_NE(clone->GetNode("child"), child);

    EXPECT_EQ(shared.GetId(), "n");
    EXPECT_EQ(shared.GetNode("child"), child);
    EXPECT_EQ(shared.GetNode("child")->GetString("text"), "b");

    // Copying a node from itself keeps its two children instead of clearing them.
    shared.CopyFrom(shared);
    EXPECT_EQ(shared.GetChildren().Size(), 2);
}
