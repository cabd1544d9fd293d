// The engine's class names, registered with the object factory at start-up.
#pragma once

#include "engine/render/ResourceParticle.h"
#include "engine/script/DataManager.h"

#include <memory>

namespace Ov2 {

class ObjectFactory;

// Registers the names whose classes need no service; "Blueprint" finds its
// data manager through dataManager at each creation, "Particle" its particle
// manager through particleManager at each load. The factory must be held by
// a shared pointer.
void RegisterEngineClasses(const std::shared_ptr<ObjectFactory>& factory,
                           Blueprint::_Factory::DataManagerSource dataManager,
                           ResourceParticle::ManagerSource particleManager);

} // namespace Ov2
