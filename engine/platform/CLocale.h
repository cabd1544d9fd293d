#pragma once
// Number formatting and parsing in the "C" form, whatever locale the
// process has set.

#include <locale.h>

namespace Ov2 {
namespace Platform {

// Switches the calling thread to the "C" locale for its lifetime.
class CLocaleScope
{
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_Previous;
};

} // namespace Platform
} // namespace Ov2
