/*
 * Paints the game's dialog frame in software into one pixel frame. Setup reads the engine
 * painter's keys, two side insets and optional header and footer images. PaintPixels clears the
 * alpha of the whole frame, cuts the centre out of the middle of its piece, tiles the four sides,
 * then blends the corners and the decorations over them. The nine pieces are indexed row by row:
 * 0, 2, 6 and 8 are the corners, 1 and 7 the top and bottom, 3 and 5 the left and right, 4 the
 * centre; a missing piece counts as zero wide and high.
 */
#include "dialogs/TarnwoodPainter.h"

#include "engine/core/base/StringUtils.h"
#include "engine/render/PixelOps.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/Property.h"

#include <algorithm>

using namespace Ov2;

namespace {

// Only a present key overwrites out, so an absent one keeps the default or an earlier value.
void ReadInt(const PropertyNode& node, const char* id, int& out)
{
    if (node.GetValue(id))
        out = ParseInt(node.GetString(id));
}

// "HEADER" or "FOOTER": its offset and the first frame of its image.
void ReadDecoration(const PropertyNode& painter, const char* id, std::shared_ptr<ImageFrame>& image, int& offsetY)
{
    const std::shared_ptr<PropertyNode> node = painter.GetNode(id);
    if (!node)
        return;
    ReadInt(*node, "offset_y", offsetY);
    // The offset is read even when the node names no image.
    if (!node->GetValue("image"))
        return;
    const auto& getSectionImage = SceneServices::Get().getSectionImage;
    const std::shared_ptr<Image> loaded =
        getSectionImage ? getSectionImage(node->GetString("section"), node->GetString("image")) : nullptr;
    // A missing section-image service or resource sets the decoration to null, replacing any
    // earlier image.
    image = loaded ? loaded->GetFirstFrame() : nullptr;
}

int Width(const std::shared_ptr<ImageFrame>& piece)
{
    return piece ? piece->GetWidth() : 0;
}

int Height(const std::shared_ptr<ImageFrame>& piece)
{
    return piece ? piece->GetHeight() : 0;
}

// Blends the source rectangle onto the target, after clipping it to the
// source's pixels and the target's; the target's alpha becomes the source's
// (copy) or the larger of the two.
void PlaceClipped(ImageFrame& source, int sourceX, int sourceY, int width, int height, ImageFrame& target,
                  int targetX, int targetY, bool copyAlpha)
{
    auto clip = [&](int& from, int& to, int& size, int fromLimit, int toLimit) {
        // Both rectangles move in by the same skip so they stay aligned, then the size is capped
        // at both limits: from -3, to 5, size 10, fromLimit 6 and toLimit 20 give skip 3, from 0,
        // to 8, size min(7, 6, 12) = 6.
        const int skip = std::max({0, -from, -to});
        from += skip;
        to += skip;
        size -= skip;
        size = std::min({size, fromLimit - from, toLimit - to});
    };
    clip(sourceX, targetX, width, source.GetWidth(), target.GetWidth());
    clip(sourceY, targetY, height, source.GetHeight(), target.GetHeight());
    // A rectangle that is clipped away entirely, or one whose size was already negative, draws
    // nothing.
    if (width <= 0 || height <= 0)
        return;
    BlendImageRect(source, sourceX, sourceY, width, height, target, targetX, targetY, 1.0f);
    // The centre copies its alpha into the cleared frame; corners and decorations keep the larger
    // alpha, so their transparent pixels do not erase the sides beneath them.
    if (copyAlpha)
        CopyImageChannels(target, source, kChannelAlpha, sourceX, sourceY, width, height, targetX, targetY);
    else
        MaxImageAlpha(source, sourceX, sourceY, target, width, height, targetX, targetY);
}

} // namespace

const char* const TarnwoodPainter::kTypeName = "TarnwoodPainter";

TarnwoodPainter::~TarnwoodPainter()
{
    m_HeaderImage.reset();
    m_FooterImage.reset();
}

void TarnwoodPainter::SetupFromProperties(const PropertyNode* node)
{
    // The base painter reads its keys first; a null node returns after that.
    DialogPainter::SetupFromProperties(node);
    if (!node)
        return;
    ReadInt(*node, "sides_offset_x", m_SidesOffsetX);
    ReadInt(*node, "sides_offset_y", m_SidesOffsetY);
    ReadDecoration(*node, "HEADER", m_HeaderImage, m_HeaderOffsetY);
    ReadDecoration(*node, "FOOTER", m_FooterImage, m_FooterOffsetY);
}

void TarnwoodPainter::PaintPixels(ImageFrame& frame)
{
    const int W = frame.GetWidth(), H = frame.GetHeight();
    std::shared_ptr<ImageFrame> piece[9];
    for (int i = 0; i < 9; ++i)
        piece[i] = GetPiece(i);

    // The inner edges are the side pieces' sizes less the insets, so a positive inset lets the
    // centre run under the sides: a left piece 20 wide with sides_offset_x 6 gives L 14.
    const int L = Width(piece[3]) - m_SidesOffsetX, T = Height(piece[1]) - m_SidesOffsetY;
    const int R = Width(piece[5]) - m_SidesOffsetX, B = Height(piece[7]) - m_SidesOffsetY;
    const int IW = W - R - L, IH = H - B - T;

    // The four bands and the inner rectangle cover the whole frame, so pixels no piece paints stay
    // transparent.
    ClearImageChannels(frame, 0, 0, W, T, kChannelAlpha);
    ClearImageChannels(frame, 0, 0, L, H, kChannelAlpha);
    ClearImageChannels(frame, W - R, 0, R, H, kChannelAlpha);
    ClearImageChannels(frame, 0, H - B, W, B, kChannelAlpha);
    ClearImageChannels(frame, L, T, IW, IH, kChannelAlpha);

    // The centre comes from the middle of its piece: a piece 100 wide with IW 60 starts at x 20; a
    // piece narrower than IW gives a negative start, which PlaceClipped trims while shifting the
    // target so the centre stays centred.
    if (piece[4])
        PlaceClipped(*piece[4], (piece[4]->GetWidth() - IW) / 2, (piece[4]->GetHeight() - IH) / 2, IW, IH, frame,
                     L, T, true);

    auto tile = [&](int index, int x, int y, int width, int height) {
        if (piece[index] && width > 0 && height > 0)
            TileImage(frame, *piece[index], x, y, width, height);
    };
    // The sides span between the corners by the corners' sizes, not by the insets, so they may lie
    // over the edges of the centre.
    tile(1, Width(piece[0]), 0, W - Width(piece[2]) - Width(piece[0]), Height(piece[1]));
    tile(7, Width(piece[6]), H - Height(piece[7]), W - Width(piece[8]) - Width(piece[6]), Height(piece[7]));
    tile(3, 0, Height(piece[0]), Width(piece[3]), H - Height(piece[6]) - Height(piece[0]));
    tile(5, W - Width(piece[5]), Height(piece[2]), Width(piece[5]), H - Height(piece[8]) - Height(piece[2]));

    auto place = [&](const std::shared_ptr<ImageFrame>& image, int x, int y) {
        if (image)
            PlaceClipped(*image, 0, 0, image->GetWidth(), image->GetHeight(), frame, x, y, false);
    };
    // The corners are placed after the sides so they cover the sides' ends.
    place(piece[0], 0, 0);
    place(piece[2], W - Width(piece[2]), 0);
    place(piece[6], 0, H - Height(piece[6]));
    place(piece[8], W - Width(piece[8]), H - Height(piece[8]));
    // The header is centred across the width, offset_y below the top; the footer is centred with
    // offset_y as its gap above the bottom edge.
    place(m_HeaderImage, W / 2 - Width(m_HeaderImage) / 2, m_HeaderOffsetY);
    place(m_FooterImage, W / 2 - Width(m_FooterImage) / 2, H - m_FooterOffsetY - Height(m_FooterImage));
}
