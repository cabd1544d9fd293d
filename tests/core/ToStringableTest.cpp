/*
 * Checks that GetClassName gives the demangled class name with the leading Ov2:: dropped but inner
 * namespaces kept, and that both strings join that name to the object's address as FormatHex
 * writes it.
 */
#include "engine/core/base/ToStringable.h"

#include "engine/core/base/StringUtils.h"

#include <gtest/gtest.h>

namespace Ov2 {
class SampleNode : public ToStringable
{
};
namespace Inner {
class Deep : public ToStringable
{
};
} // namespace Inner
} // namespace Ov2

class OutsideClass : public Ov2::ToStringable
{
};

TEST(ToStringable, ClassNameIsDemangledWithoutEngineNamespace)
{
    Ov2::SampleNode node;
    Ov2::Inner::Deep deep;
    OutsideClass outside;
    // Called through a base reference, the name still comes from the object's actual class.
    const Ov2::ToStringable& asBase = node;
    EXPECT_EQ(asBase.GetClassName(), "SampleNode");
    EXPECT_EQ(deep.GetClassName(), "Inner::Deep");
    EXPECT_EQ(outside.GetClassName(), "OutsideClass");
}

TEST(ToStringable, StringsHoldNameAndAddress)
{
    Ov2::SampleNode node;
    const std::string address = Ov2::FormatHex(static_cast<const Ov2::ToStringable*>(&node));
    EXPECT_EQ(node.ToShortString(), "SampleNode: " + address);
    EXPECT_EQ(node.ToString(), "SampleNode: " + address + "; ");
    EXPECT_EQ(address.compare(0, 2, "0x"), 0);
}
