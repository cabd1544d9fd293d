#include "engine/core/app/ClassRegistration.h"

#include "engine/gui/Button.h"
#include "engine/gui/ButtonText.h"
#include "engine/gui/DialogPainter.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelInput.h"
#include "engine/gui/LabelStyle.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Switch.h"
#include "engine/render/Mask.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/ResourceSection.h"

namespace Ov2 {

void RegisterEngineClasses(const std::shared_ptr<ObjectFactory>& factory,
                           Blueprint::_Factory::DataManagerSource dataManager,
                           ResourceParticle::ManagerSource particleManager)
{
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
    factory->RegisterSharedFactory("Particle", std::make_shared<ResourceParticle::_Factory>(std::move(particleManager)));
    factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
    factory->RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
    factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
    factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
    factory->RegisterFactory("ParticleEffect", std::make_shared<ParticleEffect::_Factory>());
    factory->RegisterFactory("Label", std::make_shared<Label::_Factory>());
    factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
    factory->RegisterSharedFactory("DialogPainter", std::make_shared<DialogPainter::_Factory>());
    // Widgets; "ButtonText" is also a name the game registers.
    factory->RegisterFactory("ButtonText", std::make_shared<ButtonText::_Factory>());
    factory->RegisterFactory("ButtonURL", std::make_shared<ButtonURL::_Factory>());
    factory->RegisterFactory("Switch", std::make_shared<Switch::_Factory>());
    factory->RegisterFactory("Slider", std::make_shared<Slider::_Factory>());
    factory->RegisterFactory("LabelInput", std::make_shared<LabelInput::_Factory>());
    factory->RegisterFactory("LabelStyle", std::make_shared<LabelStyle::_Factory>());
}

} // namespace Ov2
