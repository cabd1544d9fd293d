/*
 * Registers the engine's node, resource and data type names with an object factory, pairing each
 * name with a factory object of the matching class. Three of these factories receive dependencies:
 * the section factory gets the object factory it is registered in, the particle factory gets the
 * particle manager source, and the blueprint factory gets the data manager source. All other
 * factories are built with no arguments.
 */
#include "engine/core/app/ClassRegistration.h"

#include "engine/gui/Button.h"
#include "engine/gui/ButtonText.h"
#include "engine/gui/DialogPainter.h"
#include "engine/gui/Label.h"
#include "engine/gui/LabelInput.h"
#include "engine/gui/LabelLetters.h"
#include "engine/gui/LabelStyle.h"
#include "engine/gui/ScrollPanel.h"
#include "engine/gui/Slider.h"
#include "engine/gui/Switch.h"
#include "engine/gui/Tooltip.h"
#include "engine/render/Mask.h"
#include "engine/render/ParticleEffect.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/Sprite.h"
#include "engine/sound/ResourceSound.h"
#include "engine/sound/SoundNode.h"
#include "engine/script/HighScore.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/Player.h"
#include "engine/script/ResourceSection.h"

namespace Ov2 {

// Both sources are taken by value and moved into the particle and blueprint factories, so those
// factories keep them for as long as they live.
void RegisterEngineClasses(const std::shared_ptr<ObjectFactory>& factory,
                           Blueprint::_Factory::DataManagerSource dataManager,
                           ResourceParticle::ManagerSource particleManager)
{
    // The engine's names in their fixed order: shared factories, then nodes.
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    // Mask, sound, stream, dialog painter and modifier frame factories are built with no
    // arguments; they need nothing from the application.
    factory->RegisterSharedFactory("Mask", std::make_shared<Mask::_Factory>());
    factory->RegisterSharedFactory("Sound", std::make_shared<ResourceSound::_Factory>());
    factory->RegisterSharedFactory("Stream", std::make_shared<ResourceStream::_Factory>());
    factory->RegisterSharedFactory("Particle",
                                   std::make_shared<ResourceParticle::_Factory>(std::move(particleManager)));
    factory->RegisterSharedFactory("DialogPainter", std::make_shared<DialogPainter::_Factory>());
    factory->RegisterSharedFactory("ModifierFrame", std::make_shared<ModifierFrame::_Factory>());
    // The high-score entry and player names come from the classes' own kTypeName constants rather
    // than literals here, so the registered name follows the class.
    factory->RegisterSharedFactory(HighScoreEntry::kTypeName, std::make_shared<HighScoreEntry::_Factory>());
    factory->RegisterSharedFactory(Player::kTypeName, std::make_shared<Player::_Factory>());
    // From here on the names go through RegisterFactory instead of RegisterSharedFactory.
    factory->RegisterFactory("Blueprint", std::make_shared<Blueprint::_Factory>(std::move(dataManager)));
    factory->RegisterFactory("GameNode", std::make_shared<GameNode::_Factory>());
    factory->RegisterFactory("SoundNode", std::make_shared<SoundNode::_Factory>());
    factory->RegisterFactory("Sprite", std::make_shared<Sprite::_Factory>());
    factory->RegisterFactory("Button", std::make_shared<Button::_Factory>());
    factory->RegisterFactory("ButtonURL", std::make_shared<ButtonURL::_Factory>());
    factory->RegisterFactory("Label", std::make_shared<Label::_Factory>());
    factory->RegisterFactory("LabelInput", std::make_shared<LabelInput::_Factory>());
    factory->RegisterFactory("LabelStyle", std::make_shared<LabelStyle::_Factory>());
    factory->RegisterFactory("ParticleEffect", std::make_shared<ParticleEffect::_Factory>());
    factory->RegisterFactory("ScrollPanel", std::make_shared<ScrollPanel::_Factory>());
    factory->RegisterFactory("Slider", std::make_shared<Slider::_Factory>());
    factory->RegisterFactory("Switch", std::make_shared<Switch::_Factory>());
    factory->RegisterFactory("ToolTipLabel", std::make_shared<ToolTipLabel::_Factory>());
    // Names the game registers too, so that engine data can use them.
    factory->RegisterFactory("ButtonText", std::make_shared<ButtonText::_Factory>());
    // These two are the last registrations made here.
    factory->RegisterFactory("LabelLetters", std::make_shared<LabelLetters::_Factory>());
}

} // namespace Ov2
