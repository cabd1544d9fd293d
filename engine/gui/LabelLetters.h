#pragma once
// A label whose visible glyphs are separate sprites, one per letter, each
// showing an image of its glyph with all font layers, so that each letter
// can be animated on its own.

#include "engine/core/base/OvVector.h"
#include "engine/gui/Label.h"

namespace Ov2 {

class BitmapFont;

class LabelLetters : public Label
{
public:
    // Makes letter labels for the object factory ("LabelLetters").
    class _Factory : public SetupNodeFactory<LabelLetters> {};

    LabelLetters();
    ~LabelLetters() override;

    void SetupFromProperties(const std::shared_ptr<PropertyNode>& node) override;
    void SetupFromLua(const LuaVar& table) override;
    // Rebuilds the letters when the text or font changed; draws nothing
    // itself.
    void Draw(iDrawContext& context) override;
    void SetText(const UTF8String& text) override;
    void SetFont(const std::shared_ptr<Font>& font) override;

    // Lays the text out and makes one sprite per visible letter.
    void BuildLetters(float extraX, float extraY);
    // Marks every letter removed and forgets it.
    void ClearLetters();

    OvVector<SmartPtr<Sprite>>& GetLetters() { return m_Letters; }
    bool NeedsRebuild() const { return m_Rebuild; }
    void SetNeedsRebuild(bool rebuild) { m_Rebuild = rebuild; }

private:
    void TakeBitmapFont();
    Color ClearColor() const;
    void DrawGlyph(Image& image, uint32_t codePoint, float pad);

    OvVector<SmartPtr<Sprite>> m_Letters;
    bool m_Rebuild = true;
    std::shared_ptr<BitmapFont> m_BitmapFont;
};

} // namespace Ov2
