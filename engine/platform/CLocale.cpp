/*
 * Switches the calling thread to one shared "C" locale with uselocale and restores its previous
 * locale when the scope ends.
 */
#include "engine/platform/CLocale.h"

namespace Ov2 {
namespace Platform {
namespace {

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

CLocaleScope::CLocaleScope() : m_Previous(uselocale(CLocale())) {}

CLocaleScope::~CLocaleScope()
{
    uselocale(m_Previous);
}

} // namespace Platform
} // namespace Ov2
