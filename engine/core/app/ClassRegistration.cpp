#include "engine/core/app/ClassRegistration.h"

#include "engine/script/ObjectFactory.h"

namespace Ov2 {

void RegisterEngineClasses(ObjectFactory& factory, Blueprint::_Factory::DataManagerSource dataManager)
{
    factory.RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
}

} // namespace Ov2
