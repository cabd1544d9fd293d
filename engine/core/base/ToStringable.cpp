/*
 * Builds debug text from the dynamic type's name and the object's address.
 */
#include "engine/core/base/ToStringable.h"

#include "engine/core/base/StringUtils.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace Ov2 {

std::string ToStringable::ToString() const
{
    return StringFormat("%s: %s; ", GetClassName().c_str(), FormatHex(this).c_str());
}

std::string ToStringable::ToShortString() const
{
    return StringFormat("%s: %s", GetClassName().c_str(), FormatHex(this).c_str());
}

std::string ToStringable::GetClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    static const std::string prefix = "Ov2::";
    // Only one leading "Ov2::" is removed, so "Ov2::Ui::Button" becomes "Ui::Button".
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

} // namespace Ov2
