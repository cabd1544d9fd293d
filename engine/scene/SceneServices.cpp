/*
 * One shared instance, built on the first call; every caller gets the same services.
 */
#include "engine/scene/SceneServices.h"

namespace Ov2 {

SceneServices& SceneServices::Get()
{
    static SceneServices services;
    return services;
}

} // namespace Ov2
