#include "engine/core/app/ClassRegistration.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"

namespace Ov2 {

void RegisterEngineClasses(ObjectFactory& factory, Blueprint::_Factory::DataManagerSource dataManager)
{
    factory.RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
    factory.RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
    factory.RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
}

} // namespace Ov2
