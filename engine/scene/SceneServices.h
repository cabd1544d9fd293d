#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Ov2 {

class GameNode;
class Image;
class ImageFrame;
class LuaState;
class MaskData;
class Modifier;
class ModifierGroup;
class ObjectFactory;
class ParticleLibrary;
class iPlayableSound;
class Sprite;

// What nodes need of the animation tree.
class iSceneAnimator
{
public:
    virtual ~iSceneAnimator() = default;
    // Cancels every modifier that targets the node (it goes away, or a
    // script asked for it).
    virtual void OnNodeRemoved(GameNode* node) = 0;
    // Starts an endless frame animation over all frames of the sprite's
    // image and adds it to the tree; direction 0 forward, 1 backward, -1 the
    // modifier's default.
    virtual std::shared_ptr<Modifier> StartFrameAnimation(Sprite& sprite, int frameTime, int direction) = 0;
    virtual void CancelModifier(const std::shared_ptr<Modifier>& modifier) = 0;
};

// The services that scene nodes reach. The application fills them in as it
// creates the services; tests fill in what they need. Every member may be
// empty: nodes then do without (no self tables, no images, ...).
struct SceneServices
{
    std::weak_ptr<LuaState> luaState;
    std::weak_ptr<ObjectFactory> objectFactory;
    std::weak_ptr<iSceneAnimator> animationTree;

    // Image by resource name: "section:item", or an item searched in every section.
    std::function<std::shared_ptr<Image>(const std::string& name)> getImage;
    // Image by section and item name.
    std::function<std::shared_ptr<Image>(const std::string& section, const std::string& name)> getSectionImage;
    // Mask data of a mask resource by section and item name.
    std::function<std::shared_ptr<MaskData>(const std::string& section, const std::string& name)> getMask;
    // A byte mask (8 bits per pixel) of the alpha channel of a frame.
    std::function<std::shared_ptr<MaskData>(const ImageFrame& frame)> readFrameAlpha;
    // The modifier group of the current scene (none without a scene); the
    // script animation builder opens its animations in it.
    std::function<std::shared_ptr<ModifierGroup>()> getCurrentSceneGroup;
    // Sound resource by section and item name.
    std::function<std::shared_ptr<iPlayableSound>(const std::string& section, const std::string& name)> getSound;
    // Particle library of a particle resource by section and item name.
    std::function<std::shared_ptr<ParticleLibrary>(const std::string& section, const std::string& name)>
        getParticleLibrary;
    // Text of a text-table key; empty when the table has none.
    std::function<std::string(const std::string& key)> getText;
    // Whether the text table has the key (its text may be empty).
    std::function<bool(const std::string& key)> hasText;

    static SceneServices& Get();
};

} // namespace Ov2
