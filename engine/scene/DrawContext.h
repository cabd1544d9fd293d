#pragma once

#include <memory>

namespace Ov2 {

class GraphicsSettings;
class Quad;

// What a node's Draw needs of the drawing context; the renderer's drawing
// context implements it.
class iDrawContext
{
public:
    virtual ~iDrawContext() = default;

    // Takes over a node's drawing state and position; clears the
    // changed-by-a-node mark.
    virtual void TakeNodeState(const GraphicsSettings& state, float x, float y) = 0;
    // The quad to draw into; a quad that is not owned is never reshaped.
    virtual void SetCurrentQuad(const std::shared_ptr<Quad>& quad, bool owned) = 0;
    // Draws the current primitive.
    virtual void Draw() = 0;
    // Marks the context as changed by a node, so that its next user resets it.
    virtual void SetChangedByNode() = 0;
};

} // namespace Ov2
