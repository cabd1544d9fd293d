/*
 * Paints a nine-piece dialog frame into an image frame: corners, tiled edges, and a centre that is
 * tiled or filled with a colour, each piece loaded by name from one section. Set-up from
 * properties or Lua fills in the image names, the colours and optional insets for the centre;
 * changing the section forces a reload and a repaint. FitWidth and FitHeight round a requested
 * size up to the corners plus whole tiles. Paint draws through Graphics when the frame's data is a
 * render target and through locked pixels otherwise, and clears m_Dirty only when it succeeds.
 */
#include "engine/gui/DialogPainter.h"

#include "engine/core/base/Quad.h"
#include "engine/core/base/StringUtils.h"
#include "engine/gui/ColorKeys.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/PixelOps.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Image.h"
#include "engine/scene/SceneServices.h"
#include "engine/script/LuaVar.h"
#include "engine/script/Property.h"

#include <cmath>

namespace Ov2 {

namespace {

// Indices into the image name list in reading order, so an image's place in the list decides which
// piece it is.
enum Piece { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

} // namespace

DialogPainter::DialogPainter() = default;

DialogPainter::~DialogPainter() = default;

// ---------------------------------------------------------------------------
// Set-up

void DialogPainter::SetSection(const std::string& section)
{
    m_Section = section;
    // GetPiece loads pieces on demand; clearing the flag makes the next lookup reload them from
    // the new section.
    m_PiecesLoaded = false;
    m_Dirty = true;
}

void DialogPainter::SetupFromProperties(const PropertyNode* node)
{
    if (!node)
        return;
    if (node->HasChild("section"))
        SetSection(node->GetString("section"));
    if (const std::shared_ptr<PropertyVector> images = node->GetVector("images")) {
        m_ImageNames.clear();
        for (int i = 0; i < images->GetCount(); ++i) {
            const auto value = std::dynamic_pointer_cast<PropertyValue>(images->Get(i));
            // A given list replaces the old names; an element that is not a value keeps its place
            // as an empty name, which gets no image.
            m_ImageNames.push_back(value ? value->GetString() : std::string());
        }
    }
    if (node->HasChild("clearcolor"))
        m_ClearColor.SetRGB(uint32_t(ParseInt(node->GetString("clearcolor"))));
    if (node->HasChild("centercolor"))
        m_CenterColor.SetRGB(uint32_t(ParseInt(node->GetString("centercolor"))));
    if (node->HasChild("centeralpha"))
        m_CenterColor.SetAlpha(float(ParseDouble(node->GetString("centeralpha"))));
    if (node->HasChild("centerimages"))
        m_CenterImages = node->GetBool("centerimages");
    const char* const insetKeys[] = {"offsetleft", "offsetright", "offsettop", "offsetbottom"};
    bool anyInset = false;
    for (const char* key : insetKeys)
        anyInset = anyInset || node->HasChild(key);
    // Any one offset key switches to explicit insets: all four are read, and CenterArea then stops
    // using the edge piece sizes.
    if (anyInset) {
        m_Insets = std::make_unique<Insets>();
        m_Insets->left = ParseInt(node->GetString("offsetleft"));
        m_Insets->right = ParseInt(node->GetString("offsetright"));
        m_Insets->top = ParseInt(node->GetString("offsettop"));
        m_Insets->bottom = ParseInt(node->GetString("offsetbottom"));
    }
}

void DialogPainter::SetupFromLua(const LuaVar& table)
{
    if (!table.IsTable())
        return;
    std::string text;
    // Only a string section is taken.
    if (table.Get("section").IsString() && table.GetString("section", text))
        SetSection(text);
    const LuaVar images = table.Get("images");
    if (images.IsTable()) {
        m_ImageNames.clear();
        // Lua arrays are read from 1 to their length, and each element becomes text through
        // ToString.
        for (int i = 1; i <= images.Length(); ++i)
            m_ImageNames.push_back(images.GetAt(i).ToString());
    }
    ReadColorRGB(table, "clearcolor|clearColor", m_ClearColor);
    ReadColorRGB(table, "centercolor|centerColor", m_CenterColor);
    float alpha = 0.0f;
    if (table.GetFloat("centeralpha|centerAlpha", alpha))
        m_CenterColor.SetAlpha(alpha);
    table.TryGetBoolField("centerimages|centerImages", m_CenterImages);
    auto readInsets = [this](const LuaVar& from) {
        // Each call replaces any earlier insets with a new set, and keys the table lacks keep that
        // set's defaults.
        m_Insets = std::make_unique<Insets>();
        from.GetInt("offsetleft|offsetLeft", m_Insets->left);
        from.GetInt("offsetright|offsetRight", m_Insets->right);
        from.GetInt("offsettop|offsetTop", m_Insets->top);
        from.GetInt("offsetbottom|offsetBottom", m_Insets->bottom);
    };
    // A bounds table takes precedence; otherwise one '|' lookup over all eight offset names tells
    // whether any is set at the top level.
    const LuaVar bounds = table.Get("bounds");
    if (bounds.IsTable())
        readInsets(bounds);
    else if (!table.Get("offsetleft|offsetLeft|offsetright|offsetRight|offsettop|offsetTop|offsetbottom|offsetBottom")
                  .IsNil())
        readInsets(table);
}

// ---------------------------------------------------------------------------
// Pieces and fits

std::shared_ptr<ImageFrame> DialogPainter::GetPiece(int index)
{
    // All pieces load together on first use; an empty name, a missing lookup service or a failed
    // image leaves a null entry.
    if (!m_PiecesLoaded) {
        m_Pieces.assign(m_ImageNames.size(), nullptr);
        const auto& getSectionImage = SceneServices::Get().getSectionImage;
        for (size_t i = 0; i < m_ImageNames.size(); ++i) {
            if (m_ImageNames[i].empty() || !getSectionImage)
                continue;
            if (const std::shared_ptr<Image> image = getSectionImage(m_Section, m_ImageNames[i]))
                m_Pieces[i] = image->GetFirstFrame();
        }
        m_PiecesLoaded = true;
    }
    // Indices outside the list give null, so a list shorter than nine simply lacks those pieces.
    return index >= 0 && size_t(index) < m_Pieces.size() ? m_Pieces[size_t(index)] : nullptr;
}

float DialogPainter::PieceWidth(int index)
{
    const std::shared_ptr<ImageFrame> piece = GetPiece(index);
    // A missing piece counts as zero size, which the fits and the geometry depend on.
    return piece ? float(piece->GetWidth()) : 0.0f;
}

float DialogPainter::PieceHeight(int index)
{
    const std::shared_ptr<ImageFrame> piece = GetPiece(index);
    return piece ? float(piece->GetHeight()) : 0.0f;
}

namespace {

// Corners plus whole tiles, never less than asked for.
float Fit(float size, float fixed, float tile)
{
    int tiles = 0;
    // Size 100, fixed 40, tile 16: ceil(60 / 16) = 4 tiles, 4 * 16 + 40 = 104. Without a tile, or
    // with a size not above fixed, the result is fixed or size, whichever is larger.
    if (tile > 0.0f && size - fixed > 0.0f)
        tiles = int(std::ceil((size - fixed) / tile));
    // Truncation to int drops any fraction before the compare with size.
    const float result = float(int(float(tiles) * tile + fixed));
    return result > size ? result : size;
}

} // namespace

float DialogPainter::FitWidth(float width)
{
    // Fixed width is the wider corner on each side; without corners, the left and right edges
    // count instead.
    float fixed = std::max(PieceWidth(TopLeft), PieceWidth(BottomLeft)) +
                  std::max(PieceWidth(TopRight), PieceWidth(BottomRight));
    if (fixed == 0.0f)
        fixed = PieceWidth(Left) + PieceWidth(Right);
    // Tiles follow the wider of the top and bottom edges, and fall back to the centre piece.
    float tile = std::max(PieceWidth(Top), PieceWidth(Bottom));
    if (tile == 0.0f)
        tile = PieceWidth(Center);
    return Fit(width, fixed, tile);
}

float DialogPainter::FitHeight(float height)
{
    // The same rule holds for heights: the taller corner on each side, else the top and bottom
    // edges; tiles follow the left and right edges, else the centre.
    float fixed = std::max(PieceHeight(TopLeft), PieceHeight(TopRight)) +
                  std::max(PieceHeight(BottomLeft), PieceHeight(BottomRight));
    if (fixed == 0.0f)
        fixed = PieceHeight(Top) + PieceHeight(Bottom);
    float tile = std::max(PieceHeight(Left), PieceHeight(Right));
    if (tile == 0.0f)
        tile = PieceHeight(Center);
    return Fit(height, fixed, tile);
}

// ---------------------------------------------------------------------------
// Geometry

RectangleF DialogPainter::CenterArea(int width, int height)
{
    // Without insets, a 200 by 100 frame with edges 10 wide and 8 high gives a centre of (10, 8,
    // 180, 84).
    const float left = m_Insets ? float(m_Insets->left) : PieceWidth(Left);
    const float top = m_Insets ? float(m_Insets->top) : PieceHeight(Top);
    const float right = m_Insets ? float(m_Insets->right) : PieceWidth(Right);
    const float bottom = m_Insets ? float(m_Insets->bottom) : PieceHeight(Bottom);
    return RectangleF(left, top, float(width) - left - right, float(height) - top - bottom);
}

std::vector<DialogPainter::Part> DialogPainter::EdgesAndCorners(int width, int height)
{
    const float W = float(width), H = float(height);
    auto w = [this](int i) { return PieceWidth(i); };
    auto h = [this](int i) { return PieceHeight(i); };
    // Edges span the space between their neighbouring corners; corners come last, so they are
    // drawn over the ends of the edges.
    return {
        {Top, RectangleF(w(TopLeft), 0, W - w(TopLeft) - w(TopRight), h(Top))},
        {Bottom, RectangleF(w(BottomLeft), H - h(Bottom), W - w(BottomLeft) - w(BottomRight), h(Bottom))},
        {Left, RectangleF(0, h(TopLeft), w(Left), H - h(TopLeft) - h(BottomLeft))},
        {Right, RectangleF(W - w(Right), h(TopRight), w(Right), H - h(TopRight) - h(BottomRight))},
        {TopLeft, RectangleF(0, 0, w(TopLeft), h(TopLeft))},
        {TopRight, RectangleF(W - w(TopRight), 0, w(TopRight), h(TopRight))},
        {BottomLeft, RectangleF(0, H - h(BottomLeft), w(BottomLeft), h(BottomLeft))},
        {BottomRight, RectangleF(W - w(BottomRight), H - h(BottomRight), w(BottomRight), h(BottomRight))},
    };
}

template <class Place>
void DialogPainter::ForEachTile(int x, int y, int width, int height, int tileWidth, int tileHeight,
                                Place place) const
{
    // Empty areas and zero-sized tiles draw nothing, which also keeps the loops from stepping by
    // zero.
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
        return;
    int overhangX = 0, overhangY = 0;
    if (m_CenterImages) {
        // Width 50 with tile 16: four tiles cover 64, an overhang of 14, so tiling starts 7 pixels
        // to the left and the pattern is centred.
        overhangX = int(std::lround(tileWidth * std::ceil(double(width) / tileWidth) - width));
        overhangY = int(std::lround(tileHeight * std::ceil(double(height) / tileHeight) - height));
    }
    for (int ty = y - overhangY / 2; ty < y + height; ty += tileHeight) {
        for (int tx = x - overhangX / 2; tx < x + width; tx += tileWidth) {
            // Each tile is cut to the area; the source offset says how much of the piece's left or
            // top was cut away.
            const int left = std::max(tx, x), top = std::max(ty, y);
            const int right = std::min(tx + tileWidth, x + width), bottom = std::min(ty + tileHeight, y + height);
            if (right > left && bottom > top)
                place(left, top, left - tx, top - ty, right - left, bottom - top);
        }
    }
}

// ---------------------------------------------------------------------------
// Painting

bool DialogPainter::Paint(const std::shared_ptr<ImageFrame>& frame)
{
    if (!frame || !frame->GetImageData())
        return false;
    const std::shared_ptr<ImageData>& data = frame->GetImageData();
    bool painted = false;
    // Render targets are painted through Graphics; any other image data is locked and changed
    // pixel by pixel.
    if (auto* target = dynamic_cast<iRenderTarget*>(data.get())) {
        const std::shared_ptr<Graphics> graphics = target->CreateGraphics();
        // The texture may be larger than the frame; the frame is painted.
        m_PaintSize = Point_t<int>(frame->GetWidth(), frame->GetHeight());
        if (graphics && graphics->Begin()) {
            PaintGraphics(*graphics);
            // The result of End decides whether the paint counts.
            painted = graphics->End();
        }
    } else if (data->Lock(false)) {
        PaintPixels(*frame);
        painted = data->Unlock();
    }
    if (painted)
        m_Dirty = false;
    return painted;
}

void DialogPainter::TileImage(ImageFrame& frame, ImageFrame& piece, int x, int y, int width, int height)
{
    ForEachTile(x, y, width, height, piece.GetWidth(), piece.GetHeight(),
                [&](int left, int top, int sourceX, int sourceY, int w, int h) {
                    BlendImageRect(piece, sourceX, sourceY, w, h, frame, left, top, 1.0f);
                    MaxImageAlpha(piece, sourceX, sourceY, frame, w, h, left, top);
                });
}

void DialogPainter::PaintPixels(ImageFrame& frame)
{
    const int W = frame.GetWidth(), H = frame.GetHeight();
    // The whole frame starts as the clear colour with its alpha masked to zero, so areas no piece
    // covers stay transparent.
    FillImageRect(frame, 0, 0, W, H, m_ClearColor.ToARGB() & 0x00FFFFFFu);
    const RectangleF center = CenterArea(W, H);
    auto tile = [&](const std::shared_ptr<ImageFrame>& piece, const RectangleF& r) {
        TileImage(frame, *piece, int(r.x), int(r.y), int(r.width), int(r.height));
    };
    // Without a centre piece, the centre is filled with the centre colour, alpha included.
    if (const std::shared_ptr<ImageFrame> piece = GetPiece(Center))
        tile(piece, center);
    else
        FillImageRect(frame, int(center.x), int(center.y), int(center.width), int(center.height),
                      m_CenterColor.ToARGB());
    // Edges and corners go over the centre, in the order EdgesAndCorners gives.
    for (const Part& part : EdgesAndCorners(W, H))
        if (const std::shared_ptr<ImageFrame> piece = GetPiece(part.piece))
            tile(piece, part.rect);
}

void DialogPainter::TileGraphics(Graphics& graphics, const std::shared_ptr<ImageFrame>& piece,
                                 const RectangleF& rect)
{
    graphics.SetImageFrame(piece);
    graphics.SetColor(Color());
    // Every draw covers a whole piece, so the clip to the rectangle is what keeps tiles inside it.
    graphics.PushClip(Quad(rect));
    ForEachTile(int(rect.x), int(rect.y), int(rect.width), int(rect.height), piece->GetWidth(), piece->GetHeight(),
                [&](int left, int top, int sourceX, int sourceY, int, int) {
                    // Whole tiles; the clip cuts the partial ones.
                    graphics.SetClipRect(RectangleF(float(left - sourceX), float(top - sourceY),
                                                    float(piece->GetWidth()), float(piece->GetHeight())));
                    graphics.Draw();
                });
    graphics.PopClip();
}

void DialogPainter::PaintGraphics(Graphics& graphics)
{
    const std::shared_ptr<iRenderTarget>& target = graphics.GetTarget();
    int W = m_PaintSize.x, H = m_PaintSize.y;
    // Without a size from Paint, the target's full size is used.
    if (W <= 0 || H <= 0) {
        W = target ? target->GetTargetWidth() : 0;
        H = target ? target->GetTargetHeight() : 0;
    }
    graphics.PushClip(Quad(RectangleF(0.0f, 0.0f, float(W), float(H))));
    // The clear colour is used with alpha zero, as in the pixel path.
    graphics.SetColor(Color(0.0f, m_ClearColor.GetRed(), m_ClearColor.GetGreen(), m_ClearColor.GetBlue()));
    graphics.ClearTarget();
    // The centre and the edge pieces are drawn with different blend modes.
    graphics.SetBlendMode(4);
    const RectangleF center = CenterArea(W, H);
    if (const std::shared_ptr<ImageFrame> piece = GetPiece(Center)) {
        TileGraphics(graphics, piece, center);
    } else {
        graphics.SetColor(m_CenterColor);
        graphics.FillRect(center);
    }
    graphics.SetBlendMode(6);
    for (const Part& part : EdgesAndCorners(W, H))
        if (const std::shared_ptr<ImageFrame> piece = GetPiece(part.piece))
            TileGraphics(graphics, piece, part.rect);
    // The clip pushed at the start is popped, so the Graphics clip stack ends as it began.
    graphics.PopClip();
}

} // namespace Ov2
