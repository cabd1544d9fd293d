/*
 * Holds the one GuiServices, made on the first call to Get.
 */
#include "engine/gui/GuiServices.h"

namespace Ov2 {

GuiServices& GuiServices::Get()
{
    static GuiServices services;
    return services;
}

} // namespace Ov2
