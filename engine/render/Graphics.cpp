/*
 * Collects 2D primitives into batches in the renderer's shared vertex and index buffers between
 * Begin and End, then draws them to a render target. Contexts can nest. ActiveContexts lists them,
 * only the outermost Begin locks the buffers with discard, and inner contexts write behind the
 * outer one's data. Drawing passes through the matrix, colour and clip stacks, then DrawFan or
 * ReserveBatch, which record VertexBufferSlice batches and BatchArea bounds side by side. At End,
 * RegroupBatches reorders movable batches with the same state while the buffers are still locked,
 * and Flush merges neighbouring batches into renderer draw calls. ReserveBatch can draw and
 * restart the buffers early when they fill and only one context is active.
 */
#include "engine/render/Graphics.h"

#include "engine/render/GeometryBuffer.h"
#include "engine/render/ImageData.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Image.h"

#include <algorithm>
#include <cmath>

namespace Ov2 {

namespace {

// The contexts between Begin and End, innermost last (main thread only).
std::vector<Graphics*>& ActiveContexts()
{
    // Shared by all contexts. End pops this context, and the destructor removes it if End was
    // never reached.
    static std::vector<Graphics*> contexts;
    return contexts;
}

constexpr int kImageMask = kVertexColor | kVertexAlpha | kVertexU | kVertexV; // 0x3C
constexpr int kColorMask = kVertexColor | kVertexAlpha;                       // 0x0C
// Begin widens the root clip by this much on each side of the target rectangle.
constexpr float kRootClipMargin = 1024.0f;
// How many groups back a primitive may move, and the gap its area must keep
// to everything it moves ahead of.
constexpr int kRegroupLookBack = 16;
// Areas within this distance of each other count as touching. For example, a at x 0 with width 10
// and b at x 10.5 give 10.5 < 11, so they are near.
constexpr float kRegroupGap = 1.0f;

Color Modulate(const Color& a, const Color& b)
{
    // Component-wise product. For example, alpha 0.5 times alpha 0.5 gives 0.25.
    return Color(a.GetAlpha() * b.GetAlpha(), a.GetRed() * b.GetRed(), a.GetGreen() * b.GetGreen(),
                 a.GetBlue() * b.GetBlue());
}

RectangleF Intersection(const RectangleF& a, const RectangleF& b)
{
    // Disjoint rectangles yield zero width or height at the clamped corner, not a negative size.
    // For example, (0,0,10,10) and (5,5,10,10) give (5,5,5,5).
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return RectangleF(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}

RectangleF Union(const RectangleF& a, const RectangleF& b)
{
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return RectangleF(left, top, right - left, bottom - top);
}

bool NearOrOverlapping(const RectangleF& a, const RectangleF& b)
{
    return a.x < b.x + b.width + kRegroupGap && b.x < a.x + a.width + kRegroupGap &&
           a.y < b.y + b.height + kRegroupGap && b.y < a.y + a.height + kRegroupGap;
}

bool SameDrawState(const VertexBufferSlice& a, const VertexBufferSlice& b)
{
    // The same three fields Flush requires to merge two triangle batches.
    return a.texture == b.texture && a.blendMode == b.blendMode && a.blending == b.blending;
}

// b directly behind a in both buffers.
bool Follows(const VertexBufferSlice& b, const VertexBufferSlice& a)
{
    return b.vertexBuffer == a.vertexBuffer && b.indexBuffer == a.indexBuffer &&
           b.firstVertex == a.firstVertex + a.vertexCount && b.firstIndex == a.firstIndex + a.indexCount;
}

// The triangle fan over count vertices from first.
void WriteFanIndices(uint16_t* out, unsigned first, unsigned count)
{
    // Each triangle shares the first vertex. For example, first 8 and count 4 write (8,9,10) and
    // (8,10,11), which is 3 * (count - 2) indices.
    const uint16_t b = static_cast<uint16_t>(first);
    for (unsigned k = 0; k + 2 < count; ++k) {
        *out++ = b;
        *out++ = static_cast<uint16_t>(b + k + 1);
        *out++ = static_cast<uint16_t>(b + k + 2);
    }
}

} // namespace

// Twenty batch and area records are allocated up front. The single clip polygon is the root, which
// Begin resizes and PopClip never removes.
Graphics::Graphics(const std::shared_ptr<Renderer>& renderer, const std::shared_ptr<iRenderTarget>& target)
    : m_Target(target), m_Renderer(renderer), m_Batches(20), m_Areas(20)
{
    m_ClipStack.emplace_back();
}

Graphics::~Graphics()
{
    auto& active = ActiveContexts();
    active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

size_t Graphics::GetActiveCount()
{
    return ActiveContexts().size();
}

void Graphics::Copy(const GraphicsSettings& other)
{
    // Unlike Reset, this takes the other settings' position as its own.
    TakeNodeState(other, other.GetX(), other.GetY());
}

void Graphics::Reset()
{
    GraphicsSettings::Reset();
    m_X = m_Y = 0.0f;
    m_ChangedByNode = false;
}

void Graphics::TakeNodeState(const GraphicsSettings& state, float x, float y)
{
    GraphicsSettings::Copy(state);
    m_X = x;
    m_Y = y;
    m_ChangedByNode = false;
}

void Graphics::SetCurrentQuad(const std::shared_ptr<Quad>& quad, bool owned)
{
    m_CurrentQuad = quad;
    m_QuadOwned = owned;
}

// A failed lock on either buffer marks the device lost. Later code checks IsDeviceLost and GetData
// before touching the buffers.
void Graphics::LockBuffers(bool discard)
{
    if (!m_Renderer)
        return;
    auto vb = m_Renderer->GetVertexBuffer();
    auto ib = m_Renderer->GetIndexBuffer();
    if (!vb || !vb->LockBuffer(discard) || !ib || !ib->LockBuffer(discard))
        m_Renderer->MarkDeviceLost();
}

void Graphics::UnlockBuffers()
{
    if (!m_Renderer)
        return;
    auto vb = m_Renderer->GetVertexBuffer();
    auto ib = m_Renderer->GetIndexBuffer();
    if (!vb || !vb->Unlock() || !ib || !ib->Unlock())
        m_Renderer->MarkDeviceLost();
}

bool Graphics::Begin()
{
    auto& active = ActiveContexts();
    // Only the outermost context discards. A nested one finds the buffers already locked and
    // appends after the used counts left by the outer context.
    if (active.empty())
        LockBuffers(true);
    m_BatchCount = 0;
    active.push_back(this);
    if (m_Target) {
        // The target rectangle is placed at the negated target offset. Without a target, the
        // previous rectangle is kept.
        m_TargetRect = RectangleF(static_cast<float>(-m_Target->GetOffsetX()), static_cast<float>(-m_Target->GetOffsetY()),
                                  static_cast<float>(m_Target->GetTargetWidth()),
                                  static_cast<float>(m_Target->GetTargetHeight()));
    }
    RectangleF root = m_TargetRect;
    // The margin's sign follows the size so the rectangle always grows. For example, an 800 x 600
    // target at offset 0 gives a root of (-1024, -1024, 2848, 2648).
    const float growX = root.width < 0 ? -kRootClipMargin : kRootClipMargin;
    const float growY = root.height < 0 ? -kRootClipMargin : kRootClipMargin;
    root.x -= growX;
    root.y -= growY;
    root.width += 2 * growX;
    root.height += 2 * growY;
    m_ClipStack.front().SetRect(root);
    return true;
}

bool Graphics::DrawBatches()
{
    // Nothing is drawn without batches, a target, a renderer, or a ready target.
    if (m_BatchCount <= 0 || !m_Target || !m_Renderer || !m_Target->IsReady())
        return false;
    m_Renderer->SetRenderTarget(m_Target);
    m_Renderer->BeginScene();
    m_Target->BeginDraw();
    Flush();
    const bool drawn = m_Renderer->EndScene();
    // EndDraw runs only when EndScene reports success, and that same result is returned.
    if (drawn)
        m_Target->EndDraw();
    // The records are reused; they keep no image alive meanwhile.
    for (int i = 0; i < m_BatchCount; ++i)
        m_Batches[i].texture.reset();
    return drawn;
}

bool Graphics::End()
{
    // Regrouping writes into the buffers, so it must run before UnlockBuffers. GetData is null
    // once they are unlocked.
    RegroupBatches();
    UnlockBuffers();
    bool drawn = DrawBatches();
    // Batches drawn earlier by ReserveBatch's early flush count as drawn even if this final pass
    // drew nothing.
    drawn = drawn || m_FlushedEarly;
    m_FlushedEarly = false;
    m_BatchCount = 0;
    auto& active = ActiveContexts();
    if (!active.empty() && active.back() == this)
        active.pop_back();
    else
        active.erase(std::remove(active.begin(), active.end(), this), active.end());
    if (!m_Renderer)
        return drawn;
    if (!active.empty()) {
        // The outer context goes on behind its earlier primitives; only a
        // lost device starts the buffers afresh.
        LockBuffers(m_Renderer->IsDeviceLost());
    } else {
        m_Renderer->SetRenderTarget(m_Renderer->GetDefaultTarget());
    }
    return drawn;
}

void Graphics::Flush()
{
    // Walks the batches in order. Each run of mergeable neighbours becomes one DrawBatch call, and
    // i jumps past the run.
    for (int i = 0; i < m_BatchCount;) {
        VertexBufferSlice merged = m_Batches[i];
        int next = i + 1;
        for (; next < m_BatchCount; ++next) {
            const VertexBufferSlice& b = m_Batches[next];
            if (b.vertexBuffer != merged.vertexBuffer || b.indexBuffer != merged.indexBuffer || b.kind != merged.kind)
                break;
            // A nested context may have written between two batches of ours.
            if (b.firstVertex != merged.firstVertex + merged.vertexCount ||
                (b.indexCount > 0 && b.firstIndex != merged.firstIndex + merged.indexCount))
                break;
            // Clears carry no vertices. Consecutive clears at the same buffer position merge only
            // when their colour matches.
            if (merged.kind == VertexBufferSlice::kClear) {
                if (b.color != merged.color)
                    break;
            } else if (b.texture != merged.texture || b.blendMode != merged.blendMode ||
                       b.blending != merged.blending || b.form != VertexBufferSlice::kList ||
                       merged.form != VertexBufferSlice::kList) {
                break;
            }
            merged.vertexCount += b.vertexCount;
            merged.indexCount += b.indexCount;
        }
        m_Renderer->DrawBatch(merged);
        i = next;
    }
}

void Graphics::RegroupBatches()
{
    VertexBuffer* vb = m_Renderer ? m_Renderer->GetVertexBuffer().get() : nullptr;
    IndexBuffer* ib = m_Renderer ? m_Renderer->GetIndexBuffer().get() : nullptr;
    // Needs both buffers locked, so their data is readable, and a device that is not lost.
    if (!vb || !ib || !vb->GetData() || !ib->GetData() || m_Renderer->IsDeviceLost())
        return;
    // Runs of movable batches that lie one behind the other in the buffers;
    // anything else (clears, lines, batches filled by others, a nested
    // context's primitives) stays where it is and ends a run.
    for (int first = 0; first < m_BatchCount;) {
        if (!m_Areas[first].movable) {
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < m_BatchCount && m_Areas[end].movable && Follows(m_Batches[end], m_Batches[end - 1]))
            ++end;
        // With two batches, the second can only join the latest group, so nothing would move.
        // Three is the smallest run worth regrouping.
        if (end - first > 2)
            RegroupSegment(first, end);
        first = end;
    }
}

void Graphics::RegroupSegment(int first, int end)
{
    // Each batch joins the latest group of its state unless a group drawn
    // after that one comes near its area; otherwise it starts a new group.
    m_Groups.clear();
    // Links each batch to the next batch of its group, indexed relative to first. -1 ends a group.
    m_NextInGroup.assign(static_cast<size_t>(end - first), -1);
    bool moved = false;
    for (int i = first; i < end; ++i) {
        const RectangleF& bounds = m_Areas[i].bounds;
        int target = -1;
        // Searches back at most 16 groups. A nearby group of different state met first stops the
        // search, so a batch never moves ahead of something it could overlap.
        for (int g = static_cast<int>(m_Groups.size()) - 1, steps = 0; g >= 0 && steps < kRegroupLookBack;
             --g, ++steps) {
            if (SameDrawState(m_Batches[m_Groups[g].head], m_Batches[i])) {
                target = g;
                break;
            }
            if (NearOrOverlapping(m_Groups[g].area, bounds))
                break;
        }
        if (target < 0) {
            m_Groups.push_back({i, i, bounds});
            continue;
        }
        BatchGroup& group = m_Groups[target];
        m_NextInGroup[group.tail - first] = i;
        group.tail = i;
        group.area = Union(group.area, bounds);
        // A batch joining the latest group keeps its draw order. Only joining an older group
        // requires rewriting the buffers.
        moved = moved || target != static_cast<int>(m_Groups.size()) - 1;
    }
    if (!moved)
        return;

    // Lay the groups out one after the other in the segment's own place in
    // both buffers; vertices move whole, indices follow them.
    VertexBuffer& vb = *m_Batches[first].vertexBuffer;
    IndexBuffer& ib = *m_Batches[first].indexBuffer;
    auto* vertices = reinterpret_cast<Vertex*>(vb.GetData());
    auto* indices = reinterpret_cast<uint16_t*>(ib.GetData());
    const unsigned vertexStart = m_Batches[first].firstVertex;
    const unsigned vertexEnd = m_Batches[end - 1].firstVertex + m_Batches[end - 1].vertexCount;
    const unsigned indexStart = m_Batches[first].firstIndex;
    const unsigned indexEnd = m_Batches[end - 1].firstIndex + m_Batches[end - 1].indexCount;
    // The segment is contiguous in both buffers and the groups hold the same batches, so rewriting
    // in place from these copies fits exactly.
    m_MovedVertices.assign(vertices + vertexStart, vertices + vertexEnd);
    m_MovedIndices.assign(indices + indexStart, indices + indexEnd);
    m_MovedBatches.clear();
    m_MovedAreas.clear();
    unsigned nextVertex = vertexStart, nextIndex = indexStart;
    for (const BatchGroup& group : m_Groups) {
        for (int i = group.head; i >= 0; i = m_NextInGroup[i - first]) {
            VertexBufferSlice batch = std::move(m_Batches[i]);
            std::copy_n(m_MovedVertices.begin() + (batch.firstVertex - vertexStart), batch.vertexCount,
                        vertices + nextVertex);
            // A run's indices keep their fans, shifted with its vertices.
            const auto* from = m_MovedIndices.data() + (batch.firstIndex - indexStart);
            for (unsigned k = 0; k < batch.indexCount; ++k)
                indices[nextIndex + k] = static_cast<uint16_t>(from[k] - batch.firstVertex + nextVertex);
            batch.firstVertex = nextVertex;
            batch.firstIndex = nextIndex;
            nextVertex += batch.vertexCount;
            nextIndex += batch.indexCount;
            m_MovedBatches.push_back(std::move(batch));
            m_MovedAreas.push_back(m_Areas[i]);
        }
    }
    // The reordered records replace the segment in both arrays, keeping batches and areas
    // index-aligned.
    std::move(m_MovedBatches.begin(), m_MovedBatches.end(), m_Batches.begin() + first);
    std::copy(m_MovedAreas.begin(), m_MovedAreas.end(), m_Areas.begin() + first);
    m_MovedBatches.clear();
}

VertexBufferSlice& Graphics::NextBatchRecord()
{
    // Grows in steps of 100 past the current count, keeping m_Areas the same length as m_Batches.
    if (m_BatchCount >= static_cast<int>(m_Batches.size())) {
        m_Batches.resize(static_cast<size_t>(m_BatchCount) + 100);
        m_Areas.resize(m_Batches.size());
    }
    // The record and its area are reset but not counted. Callers increment m_BatchCount, so an
    // unused record is simply reused next time.
    m_Areas[m_BatchCount] = BatchArea();
    VertexBufferSlice& batch = m_Batches[m_BatchCount];
    batch = VertexBufferSlice();
    return batch;
}

VertexBufferSlice& Graphics::ReserveBatch(int vertices, int indices)
{
    VertexBufferSlice& batch = NextBatchRecord();
    VertexBuffer* vb = m_Renderer ? m_Renderer->GetVertexBuffer().get() : nullptr;
    IndexBuffer* ib = m_Renderer ? m_Renderer->GetIndexBuffer().get() : nullptr;
    // Vertices may fill the buffer exactly, but indices must leave at least one slot free.
    auto fits = [&] {
        if (vertices > 0 && (!vb || !vb->IsLocked() || vb->GetUsed() + vertices > vb->GetCapacity()))
            return false;
        if (indices > 0 && (!ib || !ib->IsLocked() || ib->GetUsed() + indices >= ib->GetCapacity()))
            return false;
        return true;
    };
    if (!fits()) {
        // A full buffer is drawn out and started afresh when this context is
        // the only one drawing (a nested one would cut into the outer's
        // batches) and the primitive fits an empty buffer.
        const auto& active = ActiveContexts();
        const bool alone = active.size() == 1 && active.back() == this;
        // On refusal the caller gets an uncounted blank record with a null vertexBuffer, which it
        // must check before writing.
        if (!alone || m_BatchCount == 0 || !vb || !ib || !vb->IsLocked() || !ib->IsLocked() ||
            vertices > vb->GetCapacity() || indices >= ib->GetCapacity())
            return batch;
        RegroupBatches();
        UnlockBuffers();
        // The same sequence as End, without popping the context. The buffers are then relocked
        // with discard so the new primitive starts at zero.
        m_FlushedEarly = DrawBatches() || m_FlushedEarly;
        m_BatchCount = 0;
        LockBuffers(true);
        if (!fits())
            return NextBatchRecord();
    }
    // Called again because the flush may have reset m_BatchCount. At an unchanged count it returns
    // the same, freshly cleared slot.
    VertexBufferSlice& fresh = NextBatchRecord();
    if (vertices > 0) {
        fresh.firstVertex = static_cast<unsigned>(vb->GetUsed());
        fresh.vertexCount = static_cast<unsigned>(vertices);
        vb->SetUsed(vb->GetUsed() + vertices);
        fresh.vertexBuffer = vb;
    }
    if (indices > 0) {
        fresh.firstIndex = static_cast<unsigned>(ib->GetUsed());
        fresh.indexCount = static_cast<unsigned>(indices);
        ib->SetUsed(ib->GetUsed() + indices);
        fresh.indexBuffer = ib;
    }
    ++m_BatchCount;
    return fresh;
}

void Graphics::WriteVertex(Vertex* out, const VertexPoint& p) const
{
    out->x = p.x - kPixelCentreOffset;
    out->y = p.y - kPixelCentreOffset;
    out->z = 0.0f;
    out->color = p.color.ToARGB();
    out->u = p.u;
    out->v = p.v;
}

VertexBufferSlice* Graphics::GrowRun(int vertices, int indices, const ImageData* texture, bool blending)
{
    // Extends only the latest batch, and only if it is movable, that is, written by DrawFan.
    if (m_BatchCount == 0 || !m_Areas[m_BatchCount - 1].movable)
        return nullptr;
    VertexBufferSlice& run = m_Batches[m_BatchCount - 1];
    VertexBuffer* vb = m_Renderer->GetVertexBuffer().get();
    IndexBuffer* ib = m_Renderer->GetIndexBuffer().get();
    // Only at the end of both buffers: a nested context may have written behind the run.
    if (run.texture.get() != texture || run.blendMode != GetBlendMode() || run.blending != blending ||
        run.vertexBuffer != vb || run.indexBuffer != ib || !vb->IsLocked() || !ib->IsLocked() ||
        static_cast<unsigned>(vb->GetUsed()) != run.firstVertex + run.vertexCount ||
        static_cast<unsigned>(ib->GetUsed()) != run.firstIndex + run.indexCount ||
        vb->GetUsed() + vertices > vb->GetCapacity() || ib->GetUsed() + indices >= ib->GetCapacity())
        return nullptr;
    // Growing the used counts reserves the new vertices and indices directly behind the run.
    vb->SetUsed(vb->GetUsed() + vertices);
    ib->SetUsed(ib->GetUsed() + indices);
    run.vertexCount += static_cast<unsigned>(vertices);
    run.indexCount += static_cast<unsigned>(indices);
    return &run;
}

template <class Points>
void Graphics::DrawFan(const Points& points, int count, const RectangleF& bounds,
                       const std::shared_ptr<ImageData>& texture, bool blending)
{
    // A fan of count points needs count - 2 triangles. For example, a quad's 4 points need 6
    // indices.
    const int indexCount = 3 * (count - 2);
    VertexBufferSlice* run = GrowRun(count, indexCount, texture.get(), blending);
    if (run) {
        BatchArea& area = m_Areas[m_BatchCount - 1];
        area.bounds = Union(area.bounds, bounds);
    } else {
        run = &ReserveBatch(count, indexCount);
        if (!run->vertexBuffer || !run->indexBuffer)
            return;
        run->texture = texture;
        run->blendMode = GetBlendMode();
        run->blending = blending;
        run->kind = VertexBufferSlice::kTriangles;
        run->form = VertexBufferSlice::kList;
        // Fan batches are movable, so RegroupBatches may reorder them.
        m_Areas[m_BatchCount - 1] = {bounds, true};
    }
    // The new primitive occupies the last count vertices and indexCount indices of the batch,
    // whether it was grown or freshly reserved.
    const unsigned firstVertex = run->firstVertex + run->vertexCount - static_cast<unsigned>(count);
    const unsigned firstIndex = run->firstIndex + run->indexCount - static_cast<unsigned>(indexCount);
    auto* vertices = reinterpret_cast<Vertex*>(run->vertexBuffer->GetData()) + firstVertex;
    for (int i = 0; i < count; ++i)
        WriteVertex(vertices + i, points[i]);
    WriteFanIndices(reinterpret_cast<uint16_t*>(run->indexBuffer->GetData()) + firstIndex, firstVertex,
                    static_cast<unsigned>(count));
}

void Graphics::DrawQuad(const Quad& quad, const std::shared_ptr<ImageData>& texture, bool blending)
{
    const RectangleF& bounds = quad.GetBoundingRect();
    // Quads with zero or negative width or height are skipped.
    if (bounds.width > 0 && bounds.height > 0)
        DrawFan(quad, 4, bounds, texture, blending);
}

void Graphics::DrawPolygon(const PolygonF& polygon, const std::shared_ptr<ImageData>& texture, bool blending)
{
    const int n = polygon.GetPointCount();
    if (n >= 3)
        DrawFan(polygon, n, polygon.GetBoundingRect(), texture, blending);
}

void Graphics::DrawClipped(const Quad& quad, int clipState, const std::shared_ptr<ImageData>& texture, bool blending,
                           int mask)
{
    const PolygonF& clip = m_ClipStack.back();
    // The clip state decides the shape drawn: the quad as is, the clip polygon with attributes
    // interpolated from the quad by mask, or their intersection. Any other state draws nothing.
    switch (clipState) {
    case kClipInside:
        DrawQuad(quad, texture, blending);
        break;
    case kClipContains:
        m_ScratchPolygon = clip;
        InterpolateFromQuad(m_ScratchPolygon, quad, mask);
        DrawPolygon(m_ScratchPolygon, texture, blending);
        break;
    case kClipCrossing:
        // Two axis-aligned rectangles are intersected by mapping a sub-rectangle, avoiding general
        // polygon clipping.
        if (quad.IsAxisAlignedRect() && clip.IsAxisAlignedRect()) {
            Quad part;
            Quad::MapSubRect(part, clip.GetBoundingRect(), quad, mask);
            DrawQuad(part, texture, blending);
        } else {
            m_ScratchPolygon.Clear();
            ClipPolygonByQuad(clip, quad, m_ScratchPolygon, mask);
            DrawPolygon(m_ScratchPolygon, texture, blending);
        }
        break;
    default:
        break;
    }
}

bool Graphics::ApplyDrawTransform(Matrix3x3& m)
{
    bool changed = false;
    if (!m_MatrixStack.empty()) {
        // The matrix-stack top replaces m. The settings' transform is applied after it.
        m = m_MatrixStack.back();
        changed = true;
    }
    if (GraphicsSettings::ApplyDrawTransform(m))
        changed = true;
    if (GetFlags() & RoundPos) {
        // Rounds translation to whole units, with halves going down. For example, 2.5 becomes 2
        // and 2.51 becomes 3.
        m.m02 = std::ceil(m.m02 - 0.5f);
        m.m12 = std::ceil(m.m12 - 0.5f);
    }
    return changed;
}

bool Graphics::TransformedQuad()
{
    if (!m_CurrentQuad) {
        m_ScratchQuad.Clear();
        return false;
    }
    // Works on a copy, so the caller's quad is never transformed in place.
    m_ScratchQuad = *m_CurrentQuad;
    Matrix3x3 m;
    if (ApplyDrawTransform(m)) {
        // A pure translation moves the points instead of multiplying each one.
        if (m.m00 == 1.0f && m.m11 == 1.0f && m.m01 == 0.0f && m.m10 == 0.0f)
            m_ScratchQuad.Translate(m.m02, m.m12);
        else
            m_ScratchQuad.Transform(m);
    }
    return true;
}

void Graphics::Draw()
{
    switch (GetDrawMode()) {
    case DrawColor: DrawFilled(); break;
    case DrawLines: DrawOutline(); break;
    default: DrawImage(); break;
    }
}

void Graphics::DrawImage()
{
    const Color color = CurrentColor();
    const std::shared_ptr<ImageFrame> frame = GetImageFrame();
    // Fully transparent colour, a frame without image data, or an empty quad draws nothing.
    if (color.GetAlpha() == 0.0f || !frame || !frame->GetImageData() || !m_CurrentQuad || m_CurrentQuad->IsEmpty())
        return;
    TransformedQuad();
    // Culled against the target rectangle before the clip test.
    if (!m_ScratchQuad.GetBoundingRect().Intersects(m_TargetRect))
        return;
    const int clipState = GetClipState(m_ScratchQuad, m_ClipStack.back());
    if (clipState == kClipDisjoint)
        return;

    const bool fullWidth = frame->CoversTextureWidth(), fullHeight = frame->CoversTextureHeight();
    const RectangleF& tile = GetTileRect();
    const bool flipX = (GetFlip() & FlipHorizontal) != 0, flipY = (GetFlip() & FlipVertical) != 0;
    // A tile of (0,0,1,1) is the default. It needs texture coordinates only if the frame covers
    // part of its texture or is flipped.
    const bool defaultTile = tile.x == 0.0f && tile.y == 0.0f && tile.width == 1.0f && tile.height == 1.0f;
    if (!defaultTile) {
        if (fullWidth && fullHeight)
            m_ScratchQuad.SetTextureRect(tile, flipX, flipY);
        else
            m_ScratchQuad.SetTextureRect(RectangleF(frame->GetU() + tile.x * frame->GetUSize(),
                                                    frame->GetV() + tile.y * frame->GetVSize(),
                                                    frame->GetUSize() * tile.width, frame->GetVSize() * tile.height),
                                         flipX, flipY);
    } else if (!fullWidth || !fullHeight || flipX || flipY) {
        m_ScratchQuad.SetTextureRect(RectangleF(frame->GetU(), frame->GetV(), frame->GetUSize(), frame->GetVSize()),
                                     flipX, flipY);
    }
    m_ScratchQuad.MultiplyColor(color);

    const std::shared_ptr<ImageData>& texture = frame->GetImageData();
    bool blending;
    // Partial alpha always blends. Otherwise the blend mode decides, either from the texture's
    // alpha, never, or from the UseAlpha flag.
    if (color.GetAlpha() < 1.0f)
        blending = true;
    else if (GetBlendMode() == kBlendNormal || GetBlendMode() == kBlendCopy)
        blending = texture->HasAlpha();
    else if (GetBlendMode() == kBlendBuffer)
        blending = false;
    else
        blending = (GetFlags() & UseAlpha) != 0;
    DrawClipped(m_ScratchQuad, clipState, texture, blending, kImageMask);
}

void Graphics::DrawFilled()
{
    if (!m_CurrentQuad || m_CurrentQuad->IsEmpty())
        return;
    TransformedQuad();
    const int clipState = GetClipState(m_ScratchQuad, m_ClipStack.back());
    if (clipState == kClipDisjoint)
        return;
    m_ScratchQuad.MultiplyColor(CurrentColor());
    // Colour fills always blend and use only the colour attributes under clipping.
    DrawClipped(m_ScratchQuad, clipState, nullptr, true, kColorMask);
}

void Graphics::FillRect(const RectangleF& rect)
{
    m_ScratchQuad = Quad(rect);
    Matrix3x3 m;
    if (ApplyDrawTransform(m))
        m_ScratchQuad.Transform(m);
    if (m_ScratchQuad.IsEmpty())
        return;
    const int clipState = GetClipState(m_ScratchQuad, m_ClipStack.back());
    if (clipState == kClipDisjoint)
        return;
    // SetColor replaces the rectangle's colours with the current colour, where DrawFilled
    // multiplies them.
    m_ScratchQuad.SetColor(CurrentColor());
    DrawClipped(m_ScratchQuad, clipState, nullptr, true, kColorMask);
}

void Graphics::DrawOutline()
{
    if (!m_CurrentQuad || m_CurrentQuad->IsEmpty())
        return;
    TransformedQuad();
    OffsetQuadEdges(m_ScratchQuad);
    // Five vertices and no indices. The fifth repeats corner 0 to close the outline, and the batch
    // is not movable.
    VertexBufferSlice& batch = ReserveBatch(5, 0);
    if (!batch.vertexBuffer)
        return;
    batch.kind = VertexBufferSlice::kLines;
    batch.form = VertexBufferSlice::kStrip;
    batch.blendMode = GetBlendMode();
    batch.blending = true;
    const uint32_t color = CurrentColor().ToARGB();
    auto* vertices = reinterpret_cast<Vertex*>(batch.vertexBuffer->GetData()) + batch.firstVertex;
    for (int i = 0; i < 5; ++i) {
        const VertexPoint& p = m_ScratchQuad[i % 4];
        vertices[i] = {p.x, p.y, 0.0f, color, 0.0f, 0.0f};
    }
}

void Graphics::ClearTarget()
{
    VertexBuffer* vb = m_Renderer ? m_Renderer->GetVertexBuffer().get() : nullptr;
    // A clear takes no buffer space. It records the current vertex position only so Flush can
    // compare neighbouring batches.
    if (!vb || vb->GetUsed() > vb->GetCapacity())
        return;
    VertexBufferSlice& batch = NextBatchRecord();
    ++m_BatchCount;
    batch.kind = VertexBufferSlice::kClear;
    batch.color = CurrentColor();
    batch.firstVertex = static_cast<unsigned>(vb->GetUsed());
    batch.vertexBuffer = vb;
}

void Graphics::SetClipRect(const RectangleF& rect)
{
    // Sets the current quad, not the clip stack. An owned quad is reused in place, while a shared
    // one is replaced by a new owned quad.
    if (m_QuadOwned && m_CurrentQuad) {
        m_CurrentQuad->SetRect(rect);
    } else {
        m_CurrentQuad = std::make_shared<Quad>(rect);
        m_QuadOwned = true;
    }
    m_CurrentQuad->SetTextureRect(RectangleF(0.0f, 0.0f, 1.0f, 1.0f), false, false);
}

void Graphics::PushClip(const Quad& quad)
{
    m_ScratchQuad = quad;
    // Only the matrix stack applies to clip quads, not the settings' transform or position.
    if (!m_MatrixStack.empty())
        m_ScratchQuad.Transform(m_MatrixStack.back());
    const PolygonF& top = m_ClipStack.back();
    switch (GetClipState(m_ScratchQuad, top)) {
    case kClipInside:
        m_ClipStack.emplace_back(m_ScratchQuad);
        break;
    case kClipContains:
        // The pushed polygon is a copy of the current clip, so PopClip can remove it without
        // touching the one below.
        m_ClipStack.push_back(PolygonF(top));
        break;
    case kClipCrossing:
        if (top.IsAxisAlignedRect() && m_ScratchQuad.IsAxisAlignedRect()) {
            PolygonF part;
            part.SetRect(Intersection(top.GetBoundingRect(), m_ScratchQuad.GetBoundingRect()));
            m_ClipStack.push_back(part);
        } else {
            PolygonF part;
            ClipPolygonByQuad(top, m_ScratchQuad, part, 0);
            m_ClipStack.push_back(part);
        }
        break;
    default:
        // A disjoint quad pushes an empty polygon.
        m_ClipStack.emplace_back();
        break;
    }
}

void Graphics::PopClip()
{
    // The root clip stays.
    if (m_ClipStack.size() > 1)
        m_ClipStack.pop_back();
}

void Graphics::PushMatrix(const Matrix3x3& m)
{
    if (m_MatrixStack.empty())
        m_MatrixStack.push_back(m);
    else
        m_MatrixStack.push_back(Matrix3x3(m_MatrixStack.back(), m));
}

void Graphics::PushTranslation(float x, float y)
{
    Matrix3x3 m;
    m.m02 = x;
    m.m12 = y;
    PushMatrix(m);
}

void Graphics::PopMatrix()
{
    if (!m_MatrixStack.empty())
        m_MatrixStack.pop_back();
}

void Graphics::PushColor(const Color& color)
{
    // Colours accumulate down the stack. For example, PushAlpha(0.5) twice leaves an alpha of
    // 0.25.
    m_ColorStack.push_back(m_ColorStack.empty() ? color : Modulate(color, m_ColorStack.back()));
}

void Graphics::PushColorRGB(float red, float green, float blue)
{
    if (m_ColorStack.empty()) {
        m_ColorStack.emplace_back(1.0f, red, green, blue);
        return;
    }
    const Color& top = m_ColorStack.back();
    // Multiplies only the colour channels and keeps the top's alpha.
    m_ColorStack.emplace_back(top.GetAlpha(), top.GetRed() * red, top.GetGreen() * green, top.GetBlue() * blue);
}

void Graphics::PushAlpha(float alpha)
{
    if (m_ColorStack.empty()) {
        m_ColorStack.emplace_back(alpha, 1.0f, 1.0f, 1.0f);
        return;
    }
    const Color& top = m_ColorStack.back();
    // Multiplies only alpha and keeps the top's colour channels.
    m_ColorStack.emplace_back(top.GetAlpha() * alpha, top.GetRed(), top.GetGreen(), top.GetBlue());
}

void Graphics::PopColor()
{
    if (!m_ColorStack.empty())
        m_ColorStack.pop_back();
}

Color Graphics::CurrentColor() const
{
    // The settings' colour is multiplied by the colour-stack top, if there is one.
    return m_ColorStack.empty() ? GetColor() : Modulate(GetColor(), m_ColorStack.back());
}

} // namespace Ov2
