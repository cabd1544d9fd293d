/*
 * Pixel operations on images of 32-bit 0xAARRGGBB pixels, built on two row walkers. ForEachRow
 * locks one frame's image, clamps a frame-relative rectangle to the frame and its texture, and
 * hands each row to a lambda. ForEachRowPair locks a destination and a source through LockPair,
 * clamps both rectangles together with ClampPair so they keep equal size, and hands row pairs to a
 * lambda. The public copy, alpha, clear, fill and blend operations are only the per-row lambdas
 * given to these walkers. The border operations work on an ImageData directly, with the rectangle
 * clamped to the whole texture.
 */
#include "engine/render/PixelOps.h"

#include "engine/render/ImageData.h"
#include "engine/scene/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ov2 {

namespace {

uint32_t ChannelMask(int channels)
{
    // Builds the AARRGGBB bit mask of a channel set. For example kChannelAlpha | kChannelRed (12)
    // gives 0xFFFF0000, and 0 gives an empty mask.
    uint32_t mask = 0;
    if (channels & kChannelAlpha)
        mask |= 0xFF000000u;
    if (channels & kChannelRed)
        mask |= 0x00FF0000u;
    if (channels & kChannelGreen)
        mask |= 0x0000FF00u;
    if (channels & kChannelBlue)
        mask |= 0x000000FFu;
    return mask;
}

// A rectangle in texture pixels, already clamped to what may be touched.
struct Region {
    int x = 0, y = 0, width = 0, height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }

    // From its corners (already inside an image); empty when they cross.
    static Region Between(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        Region r;
        // Corners that meet or cross (x1 <= x0 or y1 <= y0) leave every field 0, so IsEmpty holds.
        if (x1 > x0 && y1 > y0) {
            r.x = static_cast<int>(x0);
            r.y = static_cast<int>(y0);
            r.width = static_cast<int>(x1 - x0);
            r.height = static_cast<int>(y1 - y0);
        }
        return r;
    }
};

// The part of (x, y, w, h), relative to the frame, that lies inside both the
// frame rectangle and its texture. dx, dy report how far the start moved.
Region ClampToFrame(const ImageFrame& frame, int64_t x, int64_t y, int64_t width, int64_t height,
                    int64_t* dx = nullptr, int64_t* dy = nullptr)
{
    // A frame with no image data yields an empty region, so the walkers touch no pixels.
    const ImageData* data = frame.GetImageData().get();
    if (!data)
        return Region();
    // In 64 bits: callers may pass any int, and shifts add up.
    const int64_t fx = frame.GetX(), fy = frame.GetY();
    // The frame's own rectangle, cut to the texture: negative frame origins clamp to 0 and the far
    // edges to the texture size.
    const int64_t left = std::max<int64_t>(fx, 0);
    const int64_t top = std::max<int64_t>(fy, 0);
    const int64_t right = std::min<int64_t>(fx + frame.GetWidth(), data->GetTextureWidth());
    const int64_t bottom = std::min<int64_t>(fy + frame.GetHeight(), data->GetTextureHeight());
    // The request is shifted into texture space by the frame origin, then cut. For a frame at x
    // 10, width 20, in a texture 25 wide, x = -5 and width 10 give x0 = max(5, 10) = 10 and x1 =
    // min(15, 25) = 15, so the region is x 10, width 5, and *dx = 5.
    const int64_t x0 = std::max(fx + x, left);
    const int64_t y0 = std::max(fy + y, top);
    const int64_t x1 = std::min(fx + x + width, right);
    const int64_t y1 = std::min(fy + y + height, bottom);
    if (dx)
        *dx = x0 - (fx + x);
    if (dy)
        *dy = y0 - (fy + y);
    return Region::Between(x0, y0, x1, y1);
}

Region ClampToTexture(const ImageData& data, int x, int y, int width, int height)
{
    // The far edges are summed in 64 bits so that a large x plus width cannot overflow int before
    // it is cut to the texture size.
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, data.GetTextureWidth());
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, data.GetTextureHeight());
    // Negative origins are moved to 0. The far edge is not moved, so the width shrinks by the same
    // amount.
    return Region::Between(std::max(x, 0), std::max(y, 0), x1, y1);
}

// Two regions of equal size: the source and destination of a copy, shrunk
// together until both lie inside their frames.
bool ClampPair(const ImageFrame& src, int64_t sx, int64_t sy, const ImageFrame& dst, int64_t dx, int64_t dy,
               int64_t width, int64_t height, Region& s, Region& d)
{
    // Clamps one side and moves both origins by the shift that took.
    auto clampSide = [&](const ImageFrame& frame, bool source, Region& out) {
        // Each shift is applied to both origins so the source and destination stay aligned pixel
        // for pixel, and the size shrinks to what survived the clamp.
        int64_t shiftX = 0, shiftY = 0;
        out = source ? ClampToFrame(frame, sx, sy, width, height, &shiftX, &shiftY)
                     : ClampToFrame(frame, dx, dy, width, height, &shiftX, &shiftY);
        sx += shiftX;
        dx += shiftX;
        sy += shiftY;
        dy += shiftY;
        width = out.width;
        height = out.height;
        return !out.IsEmpty();
    };
    // Clamping the destination moves the source origin and shrinks the size, which leaves the
    // source region from the first pass stale. The second pass recomputes it from the moved
    // origin. Either side coming out empty ends the copy.
    for (int pass = 0; pass < 2; ++pass) {
        if (!clampSide(src, true, s) || !clampSide(dst, false, d))
            return false;
    }
    // The walkers use s only for its origin and d for the size, so the two regions must agree.
    return s.width == d.width && s.height == d.height;
}

// Locks a writable image and, when different, a second one read-only.
class LockPair {
public:
    LockPair(ImageData* write, ImageData* read, bool readIsWrite)
    {
        // Nothing is held unless the writable lock succeeds, and Ok stays false.
        if (!write || !read || !write->Lock(false))
            return;
        m_Write = write;
        // When readIsWrite is set, the source is locked with the same argument as the destination
        // instead of read-only.
        if (!read->Lock(readIsWrite ? false : true)) {
            // If the second lock fails, the first is undone so that no lock outlives the failed
            // constructor.
            m_Write->Unlock();
            m_Write = nullptr;
            return;
        }
        m_Read = read;
    }
    ~LockPair()
    {
        // Unlocks in the reverse order of locking. Unlock results are not reported to the caller.
        if (m_Read)
            m_Read->Unlock();
        if (m_Write)
            m_Write->Unlock();
    }
    bool Ok() const { return m_Write && m_Read; }

private:
    ImageData* m_Write = nullptr;
    ImageData* m_Read = nullptr;
};

inline uint32_t* Row(ImageData& data, int x, int y)
{
    return data.PixelAddress(x, y);
}

inline uint32_t BlendChannels(uint32_t dst, uint32_t src, int weight)
{
    // Alpha is kept from the destination. Only blue, green and red (shifts 0, 8, 16) are mixed.
    uint32_t out = dst & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int cd = static_cast<int>((dst >> shift) & 0xFF);
        const int cs = static_cast<int>((src >> shift) & 0xFF);
        // Linear mix with weight out of 256: cd 0, cs 200 and weight 128 give 0 + (200 * 128 >> 8)
        // = 100.
        const int c = cd + (((cs - cd) * weight) >> 8);
        out |= static_cast<uint32_t>(std::clamp(c, 0, 255)) << shift;
    }
    return out;
}

// Locks both images, clamps the copy of (width, height) from (sourceX,
// sourceY) to (destinationX, destinationY) to both frames and hands each row
// to rowOp(from, to, width). False only when an image cannot be locked.
template <typename RowOp>
bool ForEachRowPair(ImageFrame& source, int sourceX, int sourceY, ImageFrame& destination, int destinationX,
                    int destinationY, int width, int height, bool readIsWrite, RowOp rowOp)
{
    ImageData* dstData = destination.GetImageData().get();
    ImageData* srcData = source.GetImageData().get();
    LockPair locks(dstData, srcData, readIsWrite);
    if (!locks.Ok())
        return false;
    // A copy that clamps to nothing still counts as success. False is returned only for a failed
    // lock.
    Region s, d;
    if (!ClampPair(source, sourceX, sourceY, destination, destinationX, destinationY, width, height, s, d))
        return true;
    for (int row = 0; row < d.height; ++row) {
        const uint32_t* from = Row(*srcData, s.x, s.y + row);
        uint32_t* to = Row(*dstData, d.x, d.y + row);
        // A null row address stops the walk, leaving the rows already done written.
        if (!from || !to)
            break;
        rowOp(from, to, d.width);
    }
    return true;
}

// Locks the frame's image, clamps (x, y, width, height) to the frame and
// hands each row to rowOp(pixels, width). False when the image cannot be
// locked or unlocked.
template <typename RowOp>
bool ForEachRow(ImageFrame& frame, int x, int y, int width, int height, RowOp rowOp)
{
    ImageData* data = frame.GetImageData().get();
    // On a failed lock nothing is unlocked. After a successful lock, the result is that of Unlock,
    // even when the clamped rectangle is empty.
    if (!data || !data->Lock(false))
        return false;
    const Region r = ClampToFrame(frame, x, y, width, height);
    for (int row = 0; row < r.height && r.width > 0; ++row) {
        uint32_t* p = Row(*data, r.x, r.y + row);
        if (!p)
            break;
        rowOp(p, r.width);
    }
    return data->Unlock();
}

} // namespace

bool CopyImageChannels(ImageFrame& destination, ImageFrame& source, int channels, int sourceX, int sourceY,
                       int width, int height, int destinationX, int destinationY)
{
    const uint32_t mask = ChannelMask(channels);
    // Copies only the masked bits from the source and keeps the rest of each destination pixel.
    return ForEachRowPair(source, sourceX, sourceY, destination, destinationX, destinationY, width, height, false,
                          [mask](const uint32_t* from, uint32_t* to, int count) {
                              for (int col = 0; col < count; ++col)
                                  to[col] = (to[col] & ~mask) | (from[col] & mask);
                          });
}

bool MaxImageAlpha(ImageFrame& source, ImageFrame& destination, int width, int height, int destinationX,
                   int destinationY)
{
    // Reads from the source's top-left corner.
    return MaxImageAlpha(source, 0, 0, destination, width, height, destinationX, destinationY);
}

bool MaxImageAlpha(ImageFrame& source, int sourceX, int sourceY, ImageFrame& destination, int width, int height,
                   int destinationX, int destinationY)
{
    return ForEachRowPair(source, sourceX, sourceY, destination, destinationX, destinationY, width, height, false,
                          [](const uint32_t* from, uint32_t* to, int count) {
                              for (int col = 0; col < count; ++col) {
                                  // Compares alpha bytes only. A higher source alpha replaces the
                                  // destination's alpha, and the destination's colour is kept.
                                  if ((from[col] >> 24) > (to[col] >> 24))
                                      to[col] = (to[col] & 0x00FFFFFFu) | (from[col] & 0xFF000000u);
                              }
                          });
}

bool ClearImageChannels(ImageFrame& frame, int x, int y, int width, int height, int channels)
{
    // Clears the selected channels to zero and leaves the others as they were.
    const uint32_t keep = ~ChannelMask(channels);
    return ForEachRow(frame, x, y, width, height, [keep](uint32_t* p, int count) {
        for (int col = 0; col < count; ++col)
            p[col] &= keep;
    });
}

bool FillImageRect(ImageFrame& frame, int x, int y, int width, int height, uint32_t value)
{
    return ForEachRow(frame, x, y, width, height,
                      [value](uint32_t* p, int count) { std::fill(p, p + count, value); });
}

bool BlendImageRect(ImageFrame& source, int sourceX, int sourceY, int width, int height, ImageFrame& destination,
                    int destinationX, int destinationY, float opacity)
{
    // Zero opacity returns at once without locking either image.
    if (opacity == 0.0f)
        return true;
    // Out-of-range opacity is pinned, for example 1.5 to 1.0.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    // Pixel pairs take their weight from w255, scaled by source alpha out of 256. The odd last
    // pixel takes it from v256.
    const int w255 = static_cast<int>(std::lround(opacity * 255.0f));
    const int v256 = static_cast<int>(std::lround(opacity * 256.0f));
    return ForEachRowPair(
        source, sourceX, sourceY, destination, destinationX, destinationY, width, height, true,
        [w255, v256](const uint32_t* from, uint32_t* to, int count) {
            int col = 0;
            for (; col + 1 < count; col += 2) {
                // At full opacity an opaque pixel gets weight 255 * 255 / 256 = 254. That is the
                // value the shortcut below tests for.
                const int w0 = w255 * static_cast<int>(from[col] >> 24) / 256;
                const int w1 = w255 * static_cast<int>(from[col + 1] >> 24) / 256;
                // A pair with both weights 0 leaves the destination untouched.
                if (w0 == 0 && w1 == 0)
                    continue;
                // Both pixels at weight 254 take the source colour outright and keep the
                // destination alpha.
                if (w0 == 254 && w1 == 254) {
                    to[col] = (to[col] & 0xFF000000u) | (from[col] & 0x00FFFFFFu);
                    to[col + 1] = (to[col + 1] & 0xFF000000u) | (from[col + 1] & 0x00FFFFFFu);
                    continue;
                }
                to[col] = BlendChannels(to[col], from[col], w0);
                to[col + 1] = BlendChannels(to[col + 1], from[col + 1], w1);
            }
            if (col < count) {
                // The odd last pixel of a row.
                const int w = v256 * static_cast<int>(from[col] >> 24);
                // Here the weight is v256 * alpha / 256. At opacity 1 and alpha 255 that is 65280
                // / 256 = 255, and products of 255 or less skip the pixel.
                if (w > 255)
                    to[col] = BlendChannels(to[col], from[col], w / 256);
            }
        });
}

bool ExtendImageEdges(ImageData& image, int x, int y, int width, int height)
{
    if (!image.Lock(false))
        return false;
    // The rectangle is in texture pixels. An empty clamp writes nothing, but the image is still
    // locked and unlocked.
    const Region r = ClampToTexture(image, x, y, width, height);
    if (!r.IsEmpty()) {
        const int texW = static_cast<int>(image.GetTextureWidth());
        const int texH = static_cast<int>(image.GetTextureHeight());
        // Top and bottom borders are copied first, then left and right. Both loops run only over
        // the rectangle's own span, so the four border corners are never written.
        for (int col = r.x; col < r.x + r.width; ++col) {
            if (r.y - 1 >= 0)
                *image.PixelAddress(col, r.y - 1) = *image.PixelAddress(col, r.y);
            if (r.y + r.height < texH)
                *image.PixelAddress(col, r.y + r.height) = *image.PixelAddress(col, r.y + r.height - 1);
        }
        for (int row = r.y; row < r.y + r.height; ++row) {
            if (r.x - 1 >= 0)
                *image.PixelAddress(r.x - 1, row) = *image.PixelAddress(r.x, row);
            if (r.x + r.width < texW)
                *image.PixelAddress(r.x + r.width, row) = *image.PixelAddress(r.x + r.width - 1, row);
        }
    }
    return image.Unlock();
}

bool BleedTransparentPixels(ImageData& image, int x, int y, int width, int height)
{
    if (!image.Lock(false))
        return false;
    // The small-size test uses the requested size before clamping. A request at most 2 by 2
    // changes nothing.
    if (width <= 2 && height <= 2)
        return image.Unlock();
    const Region r = ClampToTexture(image, x, y, width, height);
    const int texW = static_cast<int>(image.GetTextureWidth());
    const int texH = static_cast<int>(image.GetTextureHeight());
    enum Dir { kLeft, kRight, kAbove, kBelow };
    // With an empty region, right is below left (or bottom below top), so the loops do not run.
    const int left = r.x, right = r.x + r.width - 1, top = r.y, bottom = r.y + r.height - 1;
    for (int py = top; py <= bottom; ++py) {
        for (int px = left; px <= right; ++px) {
            uint32_t* p = image.PixelAddress(px, py);
            // Only pixels with alpha exactly 0 are filled.
            if ((*p >> 24) != 0)
                continue;
            const bool atLeft = px == left, atRight = px == right, atTop = py == top, atBottom = py == bottom;
            Dir order[4];
            int n = 0;
            auto list = [&](std::initializer_list<Dir> dirs) {
                for (Dir d : dirs)
                    order[n++] = d;
            };
            // The neighbour list depends on where the pixel sits in the rectangle. Directions that
            // would leave the rectangle are left out, so colour is taken only from inside it.
            if (atTop && atLeft)
                list({kRight, kBelow});
            else if (atTop && atRight)
                list({kLeft, kBelow});
            else if (atBottom && atRight)
                list({kLeft, kAbove});
            else if (atBottom && atLeft)
                list({kRight, kAbove});
            else if (atTop)
                list({kLeft, kRight, kBelow});
            else if (atBottom)
                list({kLeft, kRight, kAbove});
            else if (atLeft)
                list({kAbove, kRight, kBelow});
            else if (atRight)
                list({kAbove, kLeft, kBelow});
            else
                list({kLeft, kRight, kAbove, kBelow});
            // The first neighbour in the list with non-zero alpha wins. If none has any, the pixel
            // is left unchanged.
            for (int i = 0; i < n; ++i) {
                int nx = px, ny = py;
                switch (order[i]) {
                case kLeft: --nx; break;
                case kRight: ++nx; break;
                case kAbove: --ny; break;
                case kBelow: ++ny; break;
                }
                if (nx < 0 || ny < 0 || nx >= texW || ny >= texH)
                    continue;
                const uint32_t neighbour = *image.PixelAddress(nx, ny);
                if ((neighbour >> 24) != 0) {
                    *p = neighbour & 0x00FFFFFFu;
                    break;
                }
            }
        }
    }
    // Returns the unlock result as the success of the whole pass.
    return image.Unlock();
}

} // namespace Ov2
