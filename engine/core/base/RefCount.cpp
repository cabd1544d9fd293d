/*
 * Frees a weak counter when its last holder lets go.
 */
#include "engine/core/base/RefCount.h"

namespace Ov2 {

void ReleaseWeakCounter(WeakCounter* counter)
{
    if (counter && --counter->count == 0)
        delete counter;
}

} // namespace Ov2
