#pragma once

#include "engine/core/base/RefCount.h"
#include "engine/scene/Modifier.h"
#include "engine/script/ObjectFactory.h"

#include <memory>

namespace Ov2 {

class LuaVar;
class PropertyNode;
class Sprite;

// Steps a sprite through the frames of its image, forward or backward,
// looping or back and forth (ping-pong).
class ModifierFrame : public Modifier
{
public:
    enum { kForward = 0, kBackward = 1 };

    // Made by class name ("ModifierFrame"), then set up from the description.
    class _Factory : public SharedFactory
    {
    public:
        std::shared_ptr<BaseObject> CreateFromLua(const LuaVar& table) override;
        std::shared_ptr<BaseObject> CreateFromProperties(const PropertyPtr& property) override;
    };

    // Endless, 100 ms per frame, all frames, forward.
    ModifierFrame() = default;

    // Binds the node as sprite and target; a node that is no sprite binds nothing.
    void SetTarget(GameNode* node) override;
    void ClearTarget() override;
    void OnNodeRemoved(GameNode* node) override;
    void Update(int ms) override;
    // Shows the end frame.
    void Finish() override;
    std::string ToString() const override;

    void SetSprite(Sprite* sprite);
    // "loopcount", "frametime" and "framedirection" ("forward", "backward").
    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node);
    void SetupFromLua(const LuaVar& table);

    void SetDirection(int direction) { m_Direction = direction; }
    int GetDirection() const { return m_Direction; }
    int GetLoops() const { return m_Loops; }
    int GetFrameTime() const { return m_FrameTime; }
    int GetStartFrame() const { return m_StartFrame; }
    int GetEndFrame() const { return m_EndFrame; }
    bool IsPingPong() const { return m_PingPong; }

    // All frames of the sprite's image; loops -1 is endless.
    static std::shared_ptr<ModifierFrame> Create(Sprite* sprite, int frameTime, int loops);
    // Start and end -1 mean the first and the last frame.
    static std::shared_ptr<ModifierFrame> Create(Sprite* sprite, int frameTime, int start, int end, int loops,
                                                 int direction, bool pingPong);
    // The same, backward when reverse is set, without ping-pong.
    static std::shared_ptr<ModifierFrame> Create(Sprite* sprite, int frameTime, int start, int end, int loops,
                                                 bool reverse);

private:
    int EndFrame(const Sprite& sprite) const;

    WeakPtr<Sprite> m_Sprite;
    int m_Loops = -1;
    int m_FrameTime = 100;
    int m_StartFrame = -1;
    int m_EndFrame = -1;
    int m_Accumulated = 0;
    int m_Direction = kForward;
    bool m_PingPong = false;
    bool m_First = true;
};

} // namespace Ov2
