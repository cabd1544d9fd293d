#include "engine/core/app/ClassRegistration.h"

#include "engine/render/Mask.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/Sprite.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/ResourceSection.h"

namespace Ov2 {

void RegisterEngineClasses(const std::shared_ptr<ObjectFactory>& factory,
                           Blueprint::_Factory::DataManagerSource dataManager)
{
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
    factory->RegisterSharedFactory("ModifierFrame", std::make_shared<ModifierFrame::_Factory>());
    factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
    factory->RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
    factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
    factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
}

} // namespace Ov2
