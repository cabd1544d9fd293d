#pragma once

#include <memory>

namespace Ov2 {

class Graphics;
class Renderer;

// A surface that can be drawn into: the back buffer or a render-target image.
class iRenderTarget {
public:
    virtual ~iRenderTarget() = default;

    // Called before the batches are drawn into the target, and after a
    // successful end of the scene on it.
    virtual void BeginDraw() {}
    virtual void EndDraw() {}
    virtual void ReleaseTargetSurface() {}
    virtual void RestoreTargetSurface() {}
    virtual bool IsReady() { return true; }
    // A drawing context bound to this target and its renderer.
    virtual std::shared_ptr<Graphics> CreateGraphics() = 0;

    int GetTargetWidth() const { return m_TargetWidth; }
    int GetTargetHeight() const { return m_TargetHeight; }
    int GetOffsetX() const { return m_OffsetX; }
    int GetOffsetY() const { return m_OffsetY; }
    void SetOffset(int x, int y)
    {
        m_OffsetX = x;
        m_OffsetY = y;
    }
    std::shared_ptr<Renderer> GetRenderer() const { return m_Renderer.lock(); }

protected:
    int m_TargetWidth = 0;
    int m_TargetHeight = 0;
    int m_OffsetX = 0;
    int m_OffsetY = 0;
    std::weak_ptr<Renderer> m_Renderer;
};

} // namespace Ov2
