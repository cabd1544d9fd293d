#pragma once

#include "engine/core/base/Color.h"
#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/Rectangle.h"
#include "engine/scene/AnchorPoint.h"

#include <cstdint>
#include <memory>

namespace Ov2 {

class ImageFrame;
class LuaVar;

// The drawing state of a sprite (and of the drawing context): colour, blend
// and draw modes, flips, texture sub-rectangle, the current image frame and
// the transform parameters with the cached matrix built from them. A
// sprite's position is where its anchor point sits; rotation, scale and
// skew turn around its pivot point.
class GraphicsSettings
{
public:
    enum Flags : uint32_t
    {
        ColorChildren = 0x200,
        AlphaChildren = 0x400,
        UseAlpha = 0x2000,
        RoundPos = 0x8000,
        DefaultFlags = AlphaChildren | UseAlpha
    };
    enum Flip
    {
        FlipHorizontal = 1,
        FlipVertical = 2
    };
    enum DrawMode
    {
        DrawImage = 0,
        DrawColor = 1,
        DrawLines = 2
    };

    static const char* const s_BlendModeNames[]; // "blend" .. "buffer", null-terminated
    static const char* const s_DrawModeNames[];  // "image", "color", "lines"
    static const char* const s_FlipNames[];      // "none", "horizontal", "vertical", "both"

    GraphicsSettings();
    GraphicsSettings(const GraphicsSettings& other);
    GraphicsSettings& operator=(const GraphicsSettings&) = delete;
    virtual ~GraphicsSettings();

    virtual void Copy(const GraphicsSettings& other);
    virtual void Reset();
    virtual void SetupFromLua(const LuaVar& table);
    virtual void SaveToLua(LuaVar& table);

    virtual void SetColorRGB(const Color& color);
    virtual void SetColor32(uint32_t argb);
    virtual void SetColor(const Color& color);
    virtual void SetAlpha(float alpha);
    virtual void SetTileRect(const RectangleF& rect);
    virtual void SetFlipHorizontal(bool flip);
    virtual void SetFlipVertical(bool flip);
    virtual void SetBlendMode(int mode);
    virtual std::shared_ptr<ImageFrame> GetImageFrame() const { return m_ImageFrame; }
    // The frame's size; 0 without a frame. A sprite's own GetWidth and GetHeight
    // (its quad's size) hide these.
    int GetWidth() const;
    int GetHeight() const;
    virtual void UpdateMatrix();
    virtual bool HasTransform();
    virtual bool ApplyDrawTransform(Matrix3x3& m);
    virtual float GetX() const { return 0.0f; }
    virtual float GetY() const { return 0.0f; }
    virtual void SetSkewX(float value);
    virtual void SetSkewY(float value);
    virtual void SetScaleX(float value);
    virtual void SetScaleY(float value);
    virtual void SetRotation(float radians);
    virtual void SetScale(float value);
    virtual void SetAnchorPoint(int type);
    virtual void SetAnchorPoint(const AnchorPoint& point);
    virtual void SetAnchorPoint(float x, float y);
    virtual void SetPivotPoint(int type);
    virtual void SetPivotPoint(const AnchorPoint& point);
    virtual void SetPivotPoint(float x, float y);
    virtual bool PivotFollowsAnchor() const { return m_PivotFollowsAnchor; }
    virtual void SetPivotFollowsAnchor(bool follows) { m_PivotFollowsAnchor = follows; }

    void SetImageFrame(const std::shared_ptr<ImageFrame>& frame);
    void MarkMatrixDirty() { m_MatrixDirty = true; }

    float GetSkewX() const { return m_SkewX; }
    float GetSkewY() const { return m_SkewY; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetRotation() const { return m_Rotation; }
    const AnchorPoint& GetAnchorPoint() const { return m_Anchor; }
    const AnchorPoint& GetPivotPoint() const { return m_Pivot; }
    // The cached matrices; current after UpdateMatrix. The inverse is only
    // made when asked for (hit tests), not on every change.
    const Matrix3x3& GetMatrix() const { return m_Matrix; }
    const Matrix3x3& GetInverseMatrix() const;
    const Color& GetColor() const { return m_Color; }
    float GetAlpha() const { return m_Color.GetAlpha(); }
    const RectangleF& GetTileRect() const { return m_TileRect; }
    int GetFlip() const { return m_Flip; }
    int GetBlendMode() const { return m_BlendMode; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlag(uint32_t flag, bool on);
    int GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int mode) { m_DrawMode = mode; }

protected:
    AnchorPoint& AnchorRef() { return m_Anchor; }
    AnchorPoint& PivotRef() { return m_Pivot; }

private:
    void CopyState(const GraphicsSettings& other);

    float m_SkewX = 0.0f;
    float m_SkewY = 0.0f;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Rotation = 0.0f;
    AnchorPoint m_Anchor;
    AnchorPoint m_Pivot;
    bool m_PivotFollowsAnchor = true;
    Matrix3x3 m_Matrix;
    mutable Matrix3x3 m_InverseMatrix;
    mutable bool m_InverseDirty = false;
    bool m_HasTransform = false;
    bool m_MatrixDirty = true;
    Color m_Color;
    RectangleF m_TileRect{0.0f, 0.0f, 1.0f, 1.0f};
    int m_Flip = 0;
    int m_BlendMode = 0;
    std::shared_ptr<ImageFrame> m_ImageFrame;
    uint32_t m_Flags = DefaultFlags;
    int m_DrawMode = DrawImage;
};

} // namespace Ov2
