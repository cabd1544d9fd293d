#pragma once

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/Matrix3x3.h"
#include "engine/core/base/Polygon.h"
#include "engine/core/base/Quad.h"
#include "engine/core/base/Rectangle.h"
#include "engine/render/GeometryBuffer.h"
#include "engine/render/VertexBufferSlice.h"
#include "engine/scene/DrawContext.h"
#include "engine/scene/GraphicsSettings.h"

#include <memory>
#include <vector>

namespace Ov2 {

class ImageData;
class iRenderTarget;
class Renderer;

// The immediate-mode drawing context of one render target. Between Begin and
// End callers set the drawing state, push clips, transforms and colours and
// draw; every primitive is clipped in software and written into the
// renderer's one vertex and one index buffer. Consecutive quads and polygons
// of the same texture and blending grow one batch record (a run); anything
// else starts a new one. End merges consecutive compatible batches into draw
// calls; before that, a run whose area overlaps none of the primitives drawn
// between it and an earlier one of the same texture and blending moves up
// behind that one, so interleaved textures still batch and the picture stays
// the same. Contexts nest: one that begins while another draws appends behind
// it in the shared buffers.
class Graphics : public GraphicsSettings, public BaseObject, public iDrawContext {
public:
    // Written vertices sit this far up and left, on pixel centres.
    static constexpr float kPixelCentreOffset = 0.5f;

    Graphics(const std::shared_ptr<Renderer>& renderer, const std::shared_ptr<iRenderTarget>& target);
    ~Graphics() override;

    // Drawing state: takes the other's position along and clears the
    // changed-by-node mark, as TakeNodeState does.
    void Copy(const GraphicsSettings& other) override;
    void Reset() override;
    bool ApplyDrawTransform(Matrix3x3& m) override;
    float GetX() const override { return m_X; }
    float GetY() const override { return m_Y; }

    // iDrawContext
    void TakeNodeState(const GraphicsSettings& state, float x, float y) override;
    void SetCurrentQuad(const std::shared_ptr<Quad>& quad, bool owned) override;
    void Draw() override;
    void SetChangedByNode() override { m_ChangedByNode = true; }

    bool Begin();
    bool End();

    // The current quad becomes an axis-aligned rectangle with unit texture
    // coordinates; a lent quad is replaced, never reshaped.
    void SetClipRect(const RectangleF& rect);
    void FillRect(const RectangleF& rect);
    // The polygon as one triangle fan with its vertex colours and the
    // context's blend mode; positions are target pixels, not clipped here.
    // Fewer than 3 points draw nothing.
    void DrawPolygon(const PolygonF& polygon, const std::shared_ptr<ImageData>& texture, bool blending);
    void DrawOutline();
    void ClearTarget();

    void PushClip(const Quad& quad);
    void PopClip();
    void PushMatrix(const Matrix3x3& m);
    // Replaces the current transform until the pop (not multiplied).
    void PushAbsoluteMatrix(const Matrix3x3& m) { m_MatrixStack.push_back(m); }
    void PushTranslation(float x, float y);
    void PopMatrix();
    void PushColor(const Color& color);
    void PushColorRGB(float red, float green, float blue);
    void PushAlpha(float alpha);
    void PopColor();
    Color CurrentColor() const;

    // Reserves room for a primitive; the batch has no buffers when it did not fit.
    VertexBufferSlice& ReserveBatch(int vertices, int indices);

    const std::shared_ptr<Renderer>& GetRenderer() const { return m_Renderer; }
    const std::shared_ptr<iRenderTarget>& GetTarget() const { return m_Target; }
    const std::shared_ptr<Quad>& GetCurrentQuad() const { return m_CurrentQuad; }
    bool IsChangedByNode() const { return m_ChangedByNode; }
    size_t GetClipDepth() const { return m_ClipStack.size(); }
    const PolygonF& GetClipPolygon() const { return m_ClipStack.back(); }
    size_t GetMatrixDepth() const { return m_MatrixStack.size(); }
    size_t GetColorDepth() const { return m_ColorStack.size(); }
    int GetBatchCount() const { return m_BatchCount; }
    const VertexBufferSlice& GetBatch(int index) const { return m_Batches[index]; }
    const RectangleF& GetTargetRect() const { return m_TargetRect; }

    // The number of contexts between Begin and End.
    static size_t GetActiveCount();

private:
    bool TransformedQuad();
    void DrawQuad(const Quad& quad, const std::shared_ptr<ImageData>& texture, bool blending);
    // The last batch grown by a fan of that size when it is a run in the same
    // state at the end of both buffers with room left; null otherwise.
    VertexBufferSlice* GrowRun(int vertices, int indices, const ImageData* texture, bool blending);
    // Writes the points as one triangle fan (a quad is a fan of four).
    template <class Points>
    void DrawFan(const Points& points, int count, const RectangleF& bounds, const std::shared_ptr<ImageData>& texture,
                 bool blending);
    void DrawClipped(const Quad& quad, int clipState, const std::shared_ptr<ImageData>& texture, bool blending,
                     int mask);
    void DrawImage();
    void DrawFilled();
    void Flush();
    // Moves primitives next to earlier ones of the same state where nothing
    // drawn in between overlaps them; needs the buffers locked.
    void RegroupBatches();
    void RegroupSegment(int first, int end);
    VertexBufferSlice& NextBatchRecord();
    // Draws the recorded batches into the target; true when the scene ended well.
    bool DrawBatches();
    void LockBuffers(bool discard);
    void UnlockBuffers();
    void WriteVertex(Vertex* out, const VertexPoint& p) const;

    std::shared_ptr<iRenderTarget> m_Target;
    std::shared_ptr<Renderer> m_Renderer;
    std::vector<PolygonF> m_ClipStack;
    std::vector<Matrix3x3> m_MatrixStack;
    std::vector<Color> m_ColorStack;
    RectangleF m_TargetRect;
    PolygonF m_ScratchPolygon;
    Quad m_ScratchQuad;
    std::shared_ptr<Quad> m_CurrentQuad;
    bool m_QuadOwned = false;
    std::vector<VertexBufferSlice> m_Batches;
    // Per batch: the area its primitives cover, and whether it is a run of
    // triangle fans written here (quads and polygons) that may move.
    struct BatchArea {
        RectangleF bounds;
        bool movable = false;
    };
    std::vector<BatchArea> m_Areas;
    int m_BatchCount = 0;
    // Scratch of RegroupBatches, kept to avoid allocating every frame.
    struct BatchGroup {
        int head, tail;
        RectangleF area;
    };
    std::vector<BatchGroup> m_Groups;
    std::vector<int> m_NextInGroup;
    std::vector<Vertex> m_MovedVertices;
    std::vector<uint16_t> m_MovedIndices;
    std::vector<VertexBufferSlice> m_MovedBatches;
    std::vector<BatchArea> m_MovedAreas;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    bool m_ChangedByNode = false;
    // Batches were drawn out early in this Begin/End because the buffers were full.
    bool m_FlushedEarly = false;
};

} // namespace Ov2
