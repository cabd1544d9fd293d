#pragma once
// Shared by the GUI tests: fonts described in XML text, the fixture font
// with its sheets written to a data folder, and a data folder in the test
// process's temporary folder.

#include "engine/gui/BitmapFont.h"
#include "engine/script/PropertyStore.h"
#include "render/ImageFixtures.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace test {

// A font built straight from the text of a node "font" (no sheets).
inline std::shared_ptr<Ov2::BitmapFont> FontFromXml(const std::string& fontNode, float padding = 0.0f)
{
    Ov2::PropertyStore store;
    EXPECT_TRUE(Ov2::PropertyStore::LoadText(store, "<fontfile>" + fontNode + "</fontfile>"));
    auto node = store.GetNode("font");
    EXPECT_TRUE(node);
    auto font = std::make_shared<Ov2::BitmapFont>(*node, nullptr);
    font->SetPadding(padding);
    return font;
}

// Glyph elements of one width for the given letters: advance 10, picture
// 8 x 10 one pixel right of the pen.
inline std::string MonoGlyphs(const std::string& letters)
{
    std::string text;
    for (char c : letters)
        text += std::string("<Node c=\"") + c + "\" width=\"10\" sw=\"8\" sh=\"10\" bx=\"1\" by=\"0\"/>";
    return text;
}

// A font whose every listed character advances 10 and whose space advances
// 10; with the ellipsis U+2026 (8 wide) when asked.
inline std::shared_ptr<Ov2::BitmapFont> MonoFont(bool ellipsis, float padding = 0.0f,
                                                 const std::string& extra = std::string())
{
    std::string chars = MonoGlyphs("abcdefghijklmnopqrstuvwxyz0123456789.-") + extra;
    if (ellipsis)
        chars += "<Node c=\"#2026\" width=\"8\" sw=\"8\" sh=\"10\" bx=\"0\" by=\"0\"/>";
    return FontFromXml("<Node id=\"font\" spacewidth=\"10\"><Vector id=\"chars\">" + chars +
                           "</Vector><Vector id=\"layers\"/></Node>",
                       padding);
}

// The fixture font's description: a face layer drawn from the font's own
// sheet (glyphs A green, V red on its left half and white on its right) over an alpha-only outline layer of padding
// 1 (a solid box around each glyph); kerning A->V of -2. attributes go into
// the font node (charspacing="-2", say).
inline std::string FixtureFontXml(const std::string& sheetFolder = std::string(),
                                  const std::string& attributes = std::string())
{
    return "<?xml version=\"1.0\"?><fontfile><Node id=\"font\" image=\"" + sheetFolder +
           "sheet.png\" spacewidth=\"4\" lineheight=\"12\" baseline=\"8\" " + attributes + ">"
           "<Vector id=\"chars\">"
           "<Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\" by=\"2\" sx=\"0\" sy=\"0\" ix=\"0\" iy=\"0\"/>"
           "<Node c=\"V\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"0\" by=\"2\" sx=\"8\" sy=\"0\" ix=\"1\" iy=\"0\"/>"
           "</Vector>"
           "<Vector id=\"newkerning\"><Node width=\"-2\" chars=\"#41;V\"/></Vector>"
           "<Vector id=\"layers\">"
           "<Node color=\"0xFFFFFFFF\" padding=\"0\"/>"
           "<Node mask=\"" + sheetFolder + "outline.png\" color=\"0xFF0000FF\" padding=\"1\"/>"
           "</Vector></Node></fontfile>";
}

// The sheets of the fixture font: the face sheet 16 x 8 and the outline
// mask 16 x 10 (two padded cells of 8 x 10, fully opaque).
inline void WriteFixtureSheets(const std::string& folder)
{
    std::vector<uint32_t> face(16 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) {
            face[size_t(y) * 16 + x] = 0xFF00FF00u;
            face[size_t(y) * 16 + 8 + x] = x < 3 ? 0xFFFF0000u : 0xFFFFFFFFu;
        }
    Ov2::Test::WriteFile(folder + "sheet.png", Ov2::Test::EncodePng(16, 8, 6, 8, face));
    std::vector<uint32_t> outline(16 * 10, 0xFFFFFFFFu);
    Ov2::Test::WriteFile(folder + "outline.png", Ov2::Test::EncodePng(16, 10, 0, 8, outline));
}

// Works in the test process's temporary folder for the test's lifetime.
class TempDataFolder {
public:
    TempDataFolder()
    {
        char cwd[4096];
        m_Previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
        EXPECT_EQ(chdir(TempPath("").c_str()), 0);
    }
    ~TempDataFolder() { EXPECT_EQ(chdir(m_Previous.c_str()), 0); }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

private:
    std::string m_Previous;
};

} // namespace test
