#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/RefCount.h"
#include "engine/core/base/Task.h"

#include <memory>

namespace Ov2 {

class GameNode;
class Graphics;
class Renderer;

// Draws the scene tree into the back buffer once per frame through the
// renderer's screen drawing context and presents the frame.
class TaskRender : public iTask, public BaseObject {
public:
    TaskRender(const std::weak_ptr<Renderer>& renderer, const SmartPtr<GameNode>& sceneTree);
    ~TaskRender() override;

    void Update(int elapsedMs) override;

    // Draws a node and, depth first, its visible subtree.
    static void DrawNode(GameNode& node, Graphics& context);

private:
    SmartPtr<GameNode> m_SceneTree;
    std::weak_ptr<Renderer> m_Renderer;
};

} // namespace Ov2
