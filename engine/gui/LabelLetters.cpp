/*
 * Splits a label's text into one sprite per visible letter, each with its own buffer image holding
 * that glyph drawn with every layer of the bitmap font. Setting the text or the font raises a
 * rebuild flag. The next Draw clears the old letters and, when the font is a BitmapFont, runs
 * BuildLetters. BuildLetters lays the text out, creates and attaches a centred sprite per glyph
 * and paints it with DrawGlyph. The label's own image is then dropped, so only the letter sprites
 * show the text.
 */
#include "engine/gui/LabelLetters.h"

#include "engine/core/base/Quad.h"
#include "engine/gui/BitmapFont.h"
#include "engine/gui/GuiServices.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/Renderer.h"
#include "engine/scene/AnchorPoint.h"
#include "engine/scene/Image.h"

#include <cmath>

namespace Ov2 {

namespace {
// Letters draw their layers over the cleared image with this blend mode.
constexpr int kLetterBlendMode = 6;
} // namespace

LabelLetters::LabelLetters() = default;

LabelLetters::~LabelLetters()
{
    // Letters are attached as children of this node, so they are flagged obsolete before the label
    // goes away.
    ClearLetters();
}

void LabelLetters::TakeBitmapFont()
{
    // Null when the font is not a BitmapFont; Draw then builds no letters.
    m_BitmapFont = std::dynamic_pointer_cast<BitmapFont>(GetFont());
}

void LabelLetters::SetupFromProperties(const std::shared_ptr<PropertyNode>& node)
{
    Label::SetupFromProperties(node);
    // The base setup may change the font, so the BitmapFont pointer is taken again after it.
    TakeBitmapFont();
}

void LabelLetters::SetupFromLua(const LuaVar& table)
{
    Label::SetupFromLua(table);
    TakeBitmapFont();
}

void LabelLetters::SetText(const UTF8String& text)
{
    Label::SetText(text);
    // The letters are rebuilt on the next Draw, not here.
    m_Rebuild = true;
}

void LabelLetters::SetFont(const std::shared_ptr<Font>& font)
{
    Label::SetFont(font);
    TakeBitmapFont();
    m_Rebuild = true;
}

void LabelLetters::ClearLetters()
{
    // Each letter was attached as a child in BuildLetters and this vector is only the label's own
    // list, so each non-null letter is flagged obsolete before it is forgotten.
    for (int32_t i = 0; i < m_Letters.Size(); ++i) {
        if (m_Letters[i])
            m_Letters[i]->SetObsolete(true);
    }
    m_Letters.Clear();
}

void LabelLetters::Draw(iDrawContext&)
{
    if (!m_Rebuild)
        return;
    // The flag is cleared before building, so a label without a BitmapFont still loses its stale
    // letters and is not retried every frame.
    m_Rebuild = false;
    ClearLetters();
    if (m_BitmapFont)
        BuildLetters(0.0f, 0.0f);
}

Color LabelLetters::ClearColor() const
{
    if (!m_BitmapFont)
        return Color(1.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<Color>& overrides = GetLines().layerColors;
    // A font whose image carries its own colours ignores the first layer colour override.
    if (!m_BitmapFont->IsImageColored() && !overrides.empty())
        return overrides[0];
    return m_BitmapFont->GetColor();
}

void LabelLetters::DrawGlyph(Image& image, uint32_t codePoint, float pad)
{
    const std::shared_ptr<Graphics> graphics = image.CreateGraphics();
    if (!graphics || !graphics->Begin())
        return;
    const Color clear = ClearColor();
    // The clear keeps the red, green and blue of ClearColor but passes 0 as the leading component.
    graphics->SetColor(Color(0.0f, clear.GetRed(), clear.GetGreen(), clear.GetBlue()));
    graphics->ClearTarget();
    graphics->SetBlendMode(kLetterBlendMode);
    const std::vector<Color>& overrides = GetLines().layerColors;
    const std::vector<std::shared_ptr<FontLayer>>& layers = m_BitmapFont->GetLayers();
    // Layers go from last to first, so layer 0 is drawn over the others.
    for (int i = int(layers.size()) - 1; i >= 0; --i) {
        const FontLayer& layer = *layers[size_t(i)];
        // A layer without its own image uses the font's main sheet; a layer with neither is
        // skipped.
        const std::shared_ptr<Image>& sheet = layer.image ? layer.image : m_BitmapFont->GetImage();
        const std::shared_ptr<ImageFrame> frame = sheet ? sheet->GetFirstFrame() : nullptr;
        if (!frame)
            continue;
        graphics->SetImageFrame(frame);
        Color color(1.0f, 1.0f, 1.0f, 1.0f);
        // Only alpha-only frames are tinted, by the override colour at this layer's index or else
        // the layer's colour; coloured frames draw with white.
        if (frame->GetImageData() && frame->GetImageData()->IsAlphaOnly())
            color = size_t(i) < overrides.size() ? overrides[size_t(i)] : layer.color;
        graphics->SetColor(Color(1.0f, color.GetRed(), color.GetGreen(), color.GetBlue()));
        // As the font draws: the sheet's sub-rectangle goes through the tile
        // rectangle, the quad keeps unit texture coordinates.
        auto quad = std::make_shared<Quad>();
        const uint32_t shown = m_BitmapFont->MapChar(codePoint);
        m_BitmapFont->SetupGlyphQuad(*quad, m_BitmapFont->GetGlyph(codePoint), shown, layer);
        const Quad& q = *quad;
        // The tile rectangle spans from corner 0 to corner 2 of the quad's texture coordinates.
        graphics->SetTileRect(RectangleF(q[0].u, q[0].v, q[2].u - q[0].u, q[2].v - q[0].v));
        const RectangleF box = quad->GetBoundingRect();
        // Layers with less padding than the font are shifted inwards: font padding 4 and layer
        // padding 1 place the glyph at 3,3.
        const float offset = pad - layer.padding;
        quad->SetRect(RectangleF(offset, offset, box.width, box.height));
        graphics->SetCurrentQuad(quad, true);
        graphics->Draw();
    }
    // The tile rectangle is reset to the whole image so later drawing with this graphics is not
    // cut to the glyph.
    graphics->SetTileRect(RectangleF(0.0f, 0.0f, 1.0f, 1.0f));
    graphics->End();
}

void LabelLetters::BuildLetters(float extraX, float extraY)
{
    // Rebuild lays the text out into GetLines, which the loop below reads.
    Rebuild();
    if (!m_BitmapFont)
        return;
    const std::shared_ptr<Renderer> renderer = GuiServices::Get().renderer.lock();
    const float pad = m_BitmapFont->GetPadding();
    const AnchorPoint& anchor = GetAnchorPoint();
    const PointF padOffset = GetPadOffset();
    for (const FontLine& line : GetLines().lines) {
        FontCharPositions positions;
        m_BitmapFont->GetCharPositions(line.text, positions, GetCharSpacing(), 0, -1);
        // Letter positions are relative to this node: the line origin plus the pad offset and
        // extra shift, less the anchor and the font padding that each glyph image carries around
        // it.
        const float ox = padOffset.x + line.x + extraX - anchor.x - pad;
        const float oy = padOffset.y + line.y + extraY - anchor.y - pad;
        size_t index = 0;
        // The iterator and the positions advance together, so skipped spaces and missing glyphs
        // still use up their position slot; the size check stops a text longer than its positions.
        for (UTF8Iterator it(line.text, 0); !it.AtEnd() && index < positions.size(); it.Advance(), ++index) {
            const uint32_t c = it.CodePoint();
            if (IsSpaceCharacter(c) || !m_BitmapFont->HasChar(c))
                continue;
            const FontGlyph& glyph = m_BitmapFont->GetGlyph(c);
            // Each image holds the glyph plus padding on both sides, rounded up: sw 10.3 with pad
            // 2 gives 15 pixels.
            const int w = int(std::ceil(glyph.sw + 2.0f * pad));
            const int h = int(std::ceil(glyph.sh + 2.0f * pad));
            if (w <= 0 || h <= 0 || !renderer)
                continue;
            const std::shared_ptr<Image> image =
                renderer->CreateBufferImage("LabelLetters '" + EncodeUTF8(c) + "'", w, h);
            if (!image)
                continue;
            SmartPtr<Sprite> letter(new Sprite(positions[index].x + ox, positions[index].y + oy, image));
            letter->SetPivotPoint(AnchorPoint::Center);
            m_Letters.PushBack(letter);
            // The letter is attached as a child of this label before its image is painted.
            GameNode::AddChild(letter.Get(), this);
            DrawGlyph(*image, c, pad);
        }
    }
    // The size is read before the label's own image is dropped and set back afterwards, so the
    // label keeps its text size while showing no image of its own.
    const float width = GetWidth(), height = GetHeight();
    Sprite::SetImage(nullptr);
    SetSize(width, height);
}

} // namespace Ov2
