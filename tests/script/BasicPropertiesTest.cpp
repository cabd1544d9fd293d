/*
 * Checks that BasicProperties files each typed property into the table of its type, keyed by the
 * property's id, and that a string lookup falls back to a "_WIN" variant. It also checks that
 * RegisterTypes lets an ObjectFactory feed those tables. Each test stores entries through
 * CreateFromProperties or the factory and then reads the tables back directly.
 */
#include "engine/script/BasicProperties.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

using namespace Ov2;

namespace {

void Store(BasicProperties& tables, const std::string& type, const std::string& id, const std::string& text)
{
    tables.CreateFromProperties(PropertyValue::FromTypedText(id, type, text));
}

} // namespace

TEST(BasicProperties, StoresEachTypedValueInItsTable)
{
    BasicProperties tables;
    Store(tables, "Integer", "I", "0x10");
    Store(tables, "Double", "D", "2.25");
    Store(tables, "Float", "F", "1.5");
    Store(tables, "Boolean", "B0", "0");
    Store(tables, "Boolean", "Bf", "false");
    Store(tables, "String", "S", "text");
    // A value of a type that has no table is dropped, so "X" ends up in no table.
    Store(tables, "Sprite", "X", "ignored");
    auto node = std::make_shared<PropertyNode>("N", "Node");
    auto vector = std::make_shared<PropertyVector>("V");
    // Nodes and vectors are still filed by id in the Node and Vector tables, even though the call
    // returns false; a node's type decides this, so a "Sprite" node is not filed.
    EXPECT_FALSE(tables.CreateFromProperties(node));
    EXPECT_FALSE(tables.CreateFromProperties(vector));
    EXPECT_FALSE(tables.CreateFromProperties(std::make_shared<PropertyNode>("Other", "Sprite")));
    EXPECT_FALSE(tables.CreateFromProperties(nullptr));

    // The text "0x10" is read as hexadecimal and stored as 16.
    EXPECT_EQ(tables.Integer()["I"], 16);
    EXPECT_DOUBLE_EQ(tables.Double()["D"], 2.25);
    EXPECT_FLOAT_EQ(tables.Float()["F"], 1.5f);
    EXPECT_TRUE(tables.Boolean()["B0"]);
    EXPECT_FALSE(tables.Boolean()["Bf"]);
    EXPECT_EQ(tables.String()["S"], "text");
    EXPECT_EQ(tables.Node()["N"], node);
    EXPECT_EQ(tables.Vector()["V"], vector);
    EXPECT_EQ(tables.Node().count("Other"), 0u);
    EXPECT_EQ(tables.String().count("X"), 0u);

    Store(tables, "Integer", "I", "7");
    EXPECT_EQ(tables.Integer()["I"], 7); // the last definition wins

    EXPECT_EQ(tables.Integer()["ABSENT"], 0); // absent keys read as zero
    // The read above inserted the key, just as a standard map's subscript does.
    EXPECT_EQ(tables.Integer().count("ABSENT"), 1u);
}

TEST(BasicProperties, LooksTextsUpWithThePlatformVariant)
{
    BasicProperties tables;
    Store(tables, "String", "A", "x");
    Store(tables, "String", "B_WIN", "y");
    Store(tables, "String", "D", "plain");
    Store(tables, "String", "D_WIN", "variant");

    // The exact key comes first: "D" gives "plain" even though "D_WIN" exists. "B" has only
    // "B_WIN", so getString falls back to it, while hasString checks only the exact key.
    EXPECT_EQ(tables.getString("A"), "x");
    EXPECT_TRUE(tables.hasString("A"));
    EXPECT_EQ(tables.getString("B"), "y");
    EXPECT_FALSE(tables.hasString("B"));
    EXPECT_EQ(tables.getString("D"), "plain");

    // When both keys miss, getString returns an empty text and leaves an empty "C_WIN" entry
    // behind; "C" itself stays absent.
    EXPECT_EQ(tables.getString("C"), "");
    EXPECT_TRUE(tables.hasString("C_WIN"));
    EXPECT_FALSE(tables.hasString("C"));
}

TEST(BasicProperties, RegistersItselfForTheTableTypes)
{
    ObjectFactory factory;
    auto tables = std::make_shared<BasicProperties>();
    // Once registered, the factory sends the value types and the Node and Vector types into these
    // shared tables; CreateNode then yields no node and raises no message box.
    BasicProperties::RegisterTypes(factory, tables);
    test::BoxCatcher boxes;

    for (const char* type : {"Integer", "Double", "Float", "Boolean", "String"})
        EXPECT_FALSE(factory.CreateNode(PropertyValue::FromTypedText("K", type, "1")));
    EXPECT_FALSE(factory.CreateNode(std::make_shared<PropertyNode>("K", "Node")));
    EXPECT_FALSE(factory.CreateNode(std::make_shared<PropertyVector>("K")));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(tables->Integer()["K"], 1);
    EXPECT_EQ(tables->String()["K"], "1");
    EXPECT_TRUE(tables->Node()["K"]);
    EXPECT_TRUE(tables->Vector()["K"]);
}
