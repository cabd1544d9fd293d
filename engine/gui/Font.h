#pragma once
// The font interface of every text widget, and the records it lays text
// out into.

#include "engine/core/base/BaseObject.h"
#include "engine/core/base/Color.h"
#include "engine/core/base/Point.h"
#include "engine/core/base/UTF8String.h"

#include <cstdint>
#include <vector>

namespace Ov2 {

class Graphics;

// One laid-out character, relative to its line's origin.
struct FontCharPosition : public Point_t<float> {
    // Right end of the glyph's box, the font's padding included.
    float right = 0.0f;
    // Pen position after the glyph's advance and the spacing.
    float penEnd = 0.0f;
    // right without the padding when another character follows, else right.
    float inkEnd = 0.0f;
};

// The positions of a line's characters; the own right, penEnd and inkEnd
// are the maxima over them (x and y stay 0).
class FontCharPositions : public std::vector<FontCharPosition>, public FontCharPosition {
public:
    void Add(const FontCharPosition& position);
    void Clear();
};

struct FontLine {
    UTF8String text;
    float width = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// What Font::Draw draws: the lines, colours that replace the layer colours
// of alpha-only layers (by layer index), and an extra character spacing.
struct FontLines {
    std::vector<FontLine> lines;
    std::vector<Color> layerColors;
    float charSpacing = 0.0f;
};

// The "what" of Font::Measure.
enum FontMeasure : int { BoxRight = 0, PenEnd = 1, InkEnd = 2 };

// The space characters of the text code: fonts draw nothing for them.
bool IsSpaceCharacter(uint32_t codePoint);

class Font : public BaseObject {
public:
    virtual void Draw(Graphics& graphics, const FontLines& lines) = 0;
    // The largest right, penEnd or inkEnd of the laid-out range; for an empty
    // range the padding when asking PenEnd of a non-empty text, else 0.
    virtual float Measure(const UTF8String& text, float extraSpacing, int what, int start, int count) = 0;
    // Appends one position per character of the range (start and count are
    // clamped to the text; a negative count means to the end).
    virtual void GetCharPositions(const UTF8String& text, FontCharPositions& out, float extraSpacing, int start,
                                  int count) = 0;
    virtual bool HasChar(uint32_t codePoint) = 0;
    virtual bool GetFlagA() = 0;
    virtual void SetFlagA(bool flag) = 0;
    virtual bool GetFlagB() = 0;
    // 2 x padding + glyph height.
    virtual float GetTextHeight() = 0;
    virtual float GetBaseline() = 0;
    virtual float GetCharSpacing() = 0;
    // The line height of the description, else GetTextHeight.
    virtual float GetLineHeight() = 0;
    // The colour of the last layer; opaque black without layers.
    virtual Color GetColor() = 0;
    // False when the first layer's sheet (or the font's) is alpha-only.
    virtual bool IsImageColored() = 0;
    virtual int GetLayerCount() = 0;
    virtual float GetPadding() = 0;
};

} // namespace Ov2
