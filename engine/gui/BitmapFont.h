#pragma once

#include "engine/gui/Font.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ov2 {

class Image;
class PropertyNode;
class Quad;

// One glyph of the table; all fields 0 when it is first made.
struct FontGlyph {
    // Cell column and row in padded layer sheets.
    int32_t ix = 0, iy = 0;
    // Left and top of the picture in the unpadded sheet.
    float sx = 0.0f, sy = 0.0f;
    // Size of the picture.
    float sw = 0.0f, sh = 0.0f;
    // Offset of the picture from the pen, right and down from the line's top.
    float bx = 0.0f, by = 0.0f;
    // Advance of the pen.
    float width = 0.0f;
    // Added to the advance before the following character.
    std::unordered_map<uint32_t, float> kerning;

    float GetKerning(uint32_t following) const;
};

// One drawing layer: its sheet (none: the font's), padding around every
// picture, colour, and optional explicit picture positions.
struct FontLayer {
    std::shared_ptr<Image> image;
    float padding = 0.0f;
    Color color;
    std::unordered_map<uint32_t, PointF> charPositions;
};

// The layered bitmap font: glyphs cut from sheet images, drawn layer by
// layer (the first layer on top). Built once from a font description and
// never changed after loading, so labels share it without locks.
class BitmapFont : public Font {
public:
    // Reads the glyph table, spacing and kerning from the description's node
    // "font"; the font resource then adds the layers and the padding.
    BitmapFont(const PropertyNode& node, const std::shared_ptr<Image>& image);
    ~BitmapFont() override;

    void Draw(Graphics& graphics, const FontLines& lines) override;
    float Measure(const UTF8String& text, float extraSpacing, int what, int start, int count) override;
    void GetCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int start,
                          int count) override;
    bool HasChar(uint32_t codePoint) override { return MapChar(codePoint) != 0; }
    bool GetFlagA() override { return m_FlagA; }
    void SetFlagA(bool flag) override { m_FlagA = flag; }
    bool GetFlagB() override { return m_FlagB; }
    float GetTextHeight() override { return 2.0f * m_Padding + m_GlyphHeight; }
    float GetBaseline() override { return m_Baseline; }
    float GetCharSpacing() override { return m_CharSpacing; }
    float GetLineHeight() override { return m_LineHeight > 0.0f ? m_LineHeight : GetTextHeight(); }
    Color GetColor() override;
    bool IsImageColored() override;
    int GetLayerCount() override { return int(m_Layers.size()); }
    float GetPadding() override { return m_Padding; }

    // The glyph of MapChar, or the missing-glyph record.
    const FontGlyph& GetGlyph(uint32_t codePoint) const;
    // The code point itself when it is shown, else the first substitute of
    // its class that the table holds; 0 when there is none.
    uint32_t MapChar(uint32_t codePoint) const;
    // A space character or a character of the table.
    bool IsShown(uint32_t codePoint) const;
    // Shapes the quad as the padded picture of the glyph in the layer's
    // sheet; the texture rectangle is relative to the sheet's first frame.
    void SetupGlyphQuad(Quad& quad, uint32_t codePoint, const FontLayer& layer) const;
    // The same for a glyph already looked up.
    void SetupGlyphQuad(Quad& quad, const FontGlyph& glyph, uint32_t codePoint, const FontLayer& layer) const;

    void AddLayer(const std::shared_ptr<FontLayer>& layer) { m_Layers.push_back(layer); }
    void SetPadding(float padding) { m_Padding = padding; }
    const std::vector<std::shared_ptr<FontLayer>>& GetLayers() const { return m_Layers; }
    const std::shared_ptr<Image>& GetImage() const { return m_Image; }
    // The glyph of a character without one: sw and width twice the space's
    // advance, bx the mean of the table's; Draw fills a box in its place.
    const FontGlyph& GetMissingGlyph() const { return m_MissingGlyph; }
    float GetGlyphHeight() const { return m_GlyphHeight; }

    // "#" and hexadecimal digits, or the first character of the text; 0
    // for an empty text.
    static uint32_t ParseCharacter(const std::string& text);

private:
    // The glyph Draw draws for a character: its mapped code point, and its
    // glyph (null for spaces and for a missing glyph).
    struct DrawGlyph {
        uint32_t code;
        const FontGlyph* glyph;
    };
    // GetCharPositions; with glyphs given, also appends each laid-out
    // character's DrawGlyph there, one for each position.
    void LayOut(const UTF8String& text, FontCharPositions& out, float extraSpacing, int start, int count,
                std::vector<DrawGlyph>* glyphs) const;
    void ReadGlyphs(const PropertyNode& node);
    void ReadKerning(const PropertyNode& node, const char* listName);
    void SetSpaceWidth(float width);
    const std::shared_ptr<Image>& SheetOf(const FontLayer& layer) const;
    // Left and top of the glyph's padded picture in the layer's sheet.
    static PointF GlyphSource(const FontGlyph& glyph, uint32_t codePoint, const FontLayer& layer);

    std::shared_ptr<Image> m_Image;
    std::vector<std::shared_ptr<FontLayer>> m_Layers;
    std::unordered_map<uint32_t, FontGlyph> m_Glyphs;
    float m_CharSpacing = 0.0f;
    float m_LineHeight = 0.0f;
    float m_GlyphHeight = 0.0f;
    float m_Baseline = 0.0f;
    bool m_FlagB = false;
    bool m_FlagA = true;
    float m_Padding = 0.0f;
    FontGlyph m_MissingGlyph;
    std::vector<UTF8String> m_SubstitutionClasses;
    std::shared_ptr<Quad> m_ScratchQuad;
    // Per-line positions and per-character glyphs of Draw, kept to avoid
    // allocating every frame.
    std::vector<FontCharPositions> m_DrawPositions;
    std::vector<DrawGlyph> m_DrawGlyphs;
};

} // namespace Ov2
