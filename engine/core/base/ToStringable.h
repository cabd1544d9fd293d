#pragma once

#include <string>

namespace Ov2 {

// Debugging mixin: class name and address, extended by subclasses.
class ToStringable
{
public:
    virtual ~ToStringable() = default;

    // "<class name>: 0x<address>; "
    virtual std::string ToString() const;
    // "<class name>: 0x<address>"
    virtual std::string ToShortString() const;

    // Demangled name of the dynamic type without a leading "Ov2::".
    std::string GetClassName() const;
};

} // namespace Ov2
