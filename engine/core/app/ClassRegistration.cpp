#include "engine/core/app/ClassRegistration.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceSection.h"

namespace Ov2 {

void RegisterEngineClasses(const std::shared_ptr<ObjectFactory>& factory,
                           Blueprint::_Factory::DataManagerSource dataManager)
{
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
    factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
    factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
}

} // namespace Ov2
