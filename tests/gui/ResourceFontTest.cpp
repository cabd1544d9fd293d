/*
 * Tests loading bitmap fonts described in XML through the resource manager and its Font factory,
 * with a real OpenGL test renderer for the sheets. The fixture registers the Section and Font
 * factories, gathers log entries into m_Log and puts the previous sink back afterwards. Fonts come
 * either from a declared section loaded on the manager's loader thread (LoadSection, then Get) or
 * from one ResourceFont loaded directly on the test thread (LoadOne). The cases cover plain,
 * zipped and enciphered storage, lookups, malformed descriptions, unloading, drawing a label's
 * layers, and the demo's GUI fonts.
 */
#include "GuiTestSupport.h"

#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/Storage.h"
#include "engine/gui/Label.h"
#include "engine/gui/ResourceFont.h"
#include "engine/platform/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageData.h"
#include "engine/render/ResourceImage.h"
#include "engine/scene/Image.h"
#include "engine/script/ObjectFactory.h"
#include "engine/script/ResourceManager.h"
#include "engine/script/ResourceSection.h"
#include "render/GLTestRenderer.h"
#include "tests/support/DrawScene.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <SDL.h>
#include <sys/stat.h>

#include <optional>

using namespace Ov2;
using namespace Ov2::Test;

namespace {

// Copies the bytes of a string, which may hold binary data such as a PNG read in as text.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Works on its own copy and enciphers it in place, leaving the caller's bytes as they were.
std::vector<uint8_t> Enciphered(std::vector<uint8_t> bytes)
{
    CipherBuffer(bytes.data(), bytes.size());
    return bytes;
}

class ResourceFontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a GL context the test stops here, with SDL's error in the message.
        m_Renderer = GLTestRenderer();
        ASSERT_TRUE(m_Renderer) << SDL_GetError();
        // The temporary data folder lives in an optional so that TearDown, and the demo test ahead
        // of time, can end it with reset.
        m_Folder.emplace();
        auto factory = std::make_shared<ObjectFactory>();
        factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
        factory->RegisterSharedFactory("Font", std::make_shared<ResourceFont::_Factory>(m_Renderer));
        m_Manager = ResourceManager::Create(nullptr, factory);
        // Every log entry is appended to m_Log; the previous sink is kept to restore in TearDown.
        m_PreviousSink = Platform::SetLogSink([this](const std::string& entry) { m_Log += entry; });
    }

    void TearDown() override
    {
        // The loader thread is stopped and the data archive cleared before the folder goes, so
        // later tests read files without fonts.dat.
        Platform::SetLogSink(m_PreviousSink);
        m_Manager->StopThread();
        SetDataArchive(nullptr);
        m_Folder.reset();
    }

    // Declares the fonts (id, file, archive) in one section and loads it on
    // the loader thread.
    void LoadSection(const std::vector<std::array<std::string, 3>>& fonts)
    {
        // Ids, files and archive names go into the attributes unescaped, so they must not hold
        // quotes.
        std::string xml = "<resources><Vector id=\"Sections\"><Section name=\"fonts\">";
        for (const auto& font : fonts)
            xml += "<Font id=\"" + font[0] + "\" file=\"" + font[1] + "\" archive=\"" + font[2] + "\"/>";
        xml += "</Section></Vector></resources>";
        test::WriteText("resources.xml", xml);
        m_Manager->AddDeclarationFile("resources.xml");
        m_Manager->ReadDeclarations();
        // startLoading must accept the section; WaitForLoading then blocks until the loader thread
        // finishes, so Get reads finished fonts.
        ASSERT_TRUE(m_Manager->startLoading("fonts"));
        m_Manager->WaitForLoading();
    }

    std::shared_ptr<ResourceFont> Get(const std::string& id)
    {
        // Null when the section is missing or the item is not a ResourceFont.
        auto section = m_Manager->FindSection("fonts");
        return section ? std::dynamic_pointer_cast<ResourceFont>(section->GetItem(id)) : nullptr;
    }

    std::shared_ptr<ResourceFont> LoadOne(const std::string& file)
    {
        // Loaded straight on the test thread with storage mode 0, without any declaration. Even a
        // failed load must leave the font marked loaded with its error recorded; the
        // malformed-file test relies on that.
        auto font = std::make_shared<ResourceFont>(m_Renderer);
        font->SetFile(file);
        font->SetStorageMode(0);
        font->Load(*m_Manager);
        EXPECT_TRUE(font->IsLoaded());
        return font;
    }

    std::shared_ptr<RendererOpenGL> m_Renderer;
    std::shared_ptr<ResourceManager> m_Manager;
    std::optional<test::TempDataFolder> m_Folder;
    std::string m_Log;
    Platform::LogSink m_PreviousSink;
};

// The font's layers as loaded: the face from the font's sheet, the outline
// alpha-only from its mask; padding the largest layer padding.
void ExpectFixtureFont(const std::shared_ptr<ResourceFont>& resource)
{
    // Checks what the fixture description and sheets set: two layers, padding 1 from the larger
    // layer padding, line height 12, baseline 8, a kerning of -2 for A followed by V, and a 16
    // wide sheet.
    ASSERT_TRUE(resource);
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(resource->GetError(), kResourceErrorNone) << resource->Describe();
    auto font = std::dynamic_pointer_cast<BitmapFont>(resource->GetFont());
    ASSERT_TRUE(font);
    ASSERT_EQ(font->GetLayerCount(), 2);
    EXPECT_FLOAT_EQ(font->GetPadding(), 1.0f);
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 12.0f);
    EXPECT_FLOAT_EQ(font->GetBaseline(), 8.0f);
    EXPECT_FLOAT_EQ(font->GetGlyph('A').GetKerning('V'), -2.0f);
    ASSERT_TRUE(font->GetImage());
    EXPECT_EQ(font->GetImage()->GetFirstFrame()->GetWidth(), 16);
    // Layer 0 has no image of its own and draws from the font's sheet; layer 1's outline image
    // holds alpha only.
    EXPECT_FALSE(font->GetLayers()[0]->image);
    const auto outline = font->GetLayers()[1]->image;
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->GetFirstFrame()->GetImageData()->IsAlphaOnly());
    EXPECT_TRUE(font->IsImageColored());
    EXPECT_EQ(font->GetColor().ToARGB(), 0xFF0000FFu);
}

} // namespace

TEST_F(ResourceFontFixture, LoadsFromPlainFileArchiveAndEncipheredFileOnTheLoaderThread)
{
    // The same description and sheets in three storage forms: loose files under fonts/, entries of
    // the zip fonts.dat, and enciphered files under secret/.
    mkdir("fonts", 0755);
    test::WriteText("fonts/plain.xml", test::FixtureFontXml());
    test::WriteFixtureSheets("fonts/");

    // The archive holds its own copy of the description and sheets.
    const std::string xml = test::FixtureFontXml();
    {
        // The zip is built and closed inside this block, before it is opened as the data archive.
        zipFile zip = zipOpen("fonts.dat", APPEND_STATUS_CREATE);
        ASSERT_TRUE(zip);
        auto add = [&](const char* name, const std::vector<uint8_t>& bytes) {
            zip_fileinfo info = {};
            ASSERT_EQ(zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION),
                      ZIP_OK);
            // Deflate at default compression; each entry is closed before the next one opens.
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
            zipCloseFileInZip(zip);
        };
        add("packed/zipped.xml", Bytes(xml));
        add("packed/sheet.png", Bytes(test::ReadText("fonts/sheet.png")));
        add("packed/outline.png", Bytes(test::ReadText("fonts/outline.png")));
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }
    // Fonts declared with the zip archive are now read from fonts.dat by their names inside it.
    SetDataArchive(std::make_shared<FileArchive>("fonts.dat", kStorageArchive));

    mkdir("secret", 0755);
    // GetStorageFileName gives the on-disk name for the enciphered storage mode, and the contents
    // are enciphered to match.
    WriteFile(GetStorageFileName("secret/secret.xml", kStorageEnciphered), Enciphered(Bytes(xml)));
    for (const char* sheet : {"sheet.png", "outline.png"})
        WriteFile(GetStorageFileName(std::string("secret/") + sheet, kStorageEnciphered),
                  Enciphered(Bytes(test::ReadText(std::string("fonts/") + sheet))));

    // Each entry holds the id, the file and the archive value that picks the storage: loose file,
    // zip or enciphered file.
    LoadSection({{"plain", "fonts/plain.xml", "file"},
                 {"zipped", "packed/zipped.xml", "zip"},
                 {"secret", "secret/secret.xml", "encryptfile"}});
    // All three storage forms must yield the same font.
    ExpectFixtureFont(Get("plain"));
    ExpectFixtureFont(Get("zipped"));
    ExpectFixtureFont(Get("secret"));
}

// The manager's font lookups: by name in any section and by section and
// item; empty for a missing item or section.
TEST_F(ResourceFontFixture, ManagerLooksFontsUp)
{
    mkdir("fonts", 0755);
    test::WriteText("fonts/plain.xml", test::FixtureFontXml());
    test::WriteFixtureSheets("fonts/");
    LoadSection({{"plain", "fonts/plain.xml", "file"}});
    // Both lookups must return this very Font object; pointer equality is checked.
    const std::shared_ptr<Font> font = Get("plain")->GetFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(m_Manager->GetFont("plain"), font);
    EXPECT_EQ(m_Manager->GetSectionFont("fonts", "plain"), font);
    EXPECT_FALSE(m_Manager->GetFont("missing"));
    EXPECT_FALSE(m_Manager->GetSectionFont("fonts", "missing"));
    EXPECT_FALSE(m_Manager->GetSectionFont("other", "plain"));
}

TEST_F(ResourceFontFixture, MalformedAndMissingFilesLoadWithoutAFont)
{
    // A glyph and a layer that carry every key the cases below leave out.
    const std::string glyph = "<Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\" by=\"2\"/>";
    const std::string layer = "<Node color=\"0xFF000000\" padding=\"0\"/>";
    // Each description lacks one required key or gives a coordinate without its partner (sx
    // without sy, ix without iy). The key is the path the log must quote, with indices in
    // brackets. The layers vector is required even when empty: the first case, with chars only,
    // fails on it, so the later cases include an empty one.
    struct Case {
        std::string font;
        const char* key;
    } cases[] = {
        {"<Vector id=\"chars\">" + glyph + "</Vector>", "layers"},
        {"<Vector id=\"layers\"><Node padding=\"0\"/></Vector>", "layers[0].color"},
        {"<Vector id=\"layers\"><Node color=\"1\"/></Vector>", "layers[0].padding"},
        {"<Vector id=\"layers\">" + layer + "<Node color=\"1\" padding=\"1\"><Vector id=\"chars\"><Node c=\"A\" sx=\"1\"/></Vector></Node></Vector>",
         "layers[1].chars[0].sy"},
        {"<Vector id=\"chars\"><Node width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\" by=\"2\"/></Vector><Vector id=\"layers\"/>",
         "chars[0].c"},
        {"<Vector id=\"chars\"><Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\"/></Vector><Vector id=\"layers\"/>",
         "chars[0].by"},
        {"<Vector id=\"chars\"><Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\" by=\"2\" ix=\"1\"/></Vector><Vector id=\"layers\"/>",
         "chars[0].iy"},
        {"<Vector id=\"chars\"><Node c=\"A\" width=\"7\" sw=\"6\" sh=\"8\" bx=\"1\" by=\"2\" sx=\"1\"/></Vector><Vector id=\"layers\"/>",
         "chars[0].sy"},
        {"<Vector id=\"newkerning\"><Node width=\"1\"/></Vector><Vector id=\"layers\"/>", "newkerning[0].chars"},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the checks below see only this load's entries.
        m_Log.clear();
        test::WriteText("bad.xml", "<fontfile><Node id=\"font\">" + c.font + "</Node></fontfile>");
        auto font = LoadOne("bad.xml");
        EXPECT_EQ(font->GetError(), kResourceErrorInvalidFormat) << c.key;
        EXPECT_FALSE(font->GetFont());
        // The log must name the file and quote the failing key.
        EXPECT_NE(m_Log.find("bad.xml"), std::string::npos) << m_Log;
        EXPECT_NE(m_Log.find(std::string("\"") + c.key + "\""), std::string::npos) << m_Log;
    }

    // A missing description file gives a sub-resource error and no font, and ToString reports the
    // object as NULL.
    auto missing = LoadOne("nowhere.xml");
    EXPECT_EQ(missing->GetError(), kResourceErrorSubResource);
    EXPECT_FALSE(missing->GetFont());
    EXPECT_NE(missing->ToString().find("Object: NULL"), std::string::npos);

    // A sheet that fails hands its error on; the font still loads.
    test::WriteText("nosheet.xml", "<fontfile><Node id=\"font\" image=\"none.png\"><Vector id=\"layers\">" + layer +
                                       "</Vector></Node></fontfile>");
    // A missing sheet image puts its file-not-found error on the resource, yet the font object is
    // still made.
    auto noSheet = LoadOne("nosheet.xml");
    EXPECT_EQ(noSheet->GetError(), kResourceErrorFileNotFound);
    ASSERT_TRUE(noSheet->GetFont());
    EXPECT_NE(noSheet->ToString().find("Object: not 0"), std::string::npos);
}

TEST_F(ResourceFontFixture, UnloadAndSameFile)
{
    test::WriteText("two.xml", "<fontfile><Node id=\"font\"><Vector id=\"layers\">"
                               "<Node color=\"1\" padding=\"2\"/><Node color=\"1\" padding=\"4\"/>"
                               "</Vector></Node></fontfile>");
    // Two layers with paddings 2 and 4: the font's padding is the larger, 4.
    auto font = LoadOne("two.xml");
    ASSERT_TRUE(font->GetFont());
    EXPECT_FLOAT_EQ(font->GetFont()->GetPadding(), 4.0f);
    // A shared pointer held across Unload keeps the font alive with both layers, while the
    // resource lets go of it.
    std::shared_ptr<Font> held = font->GetFont();
    font->Unload();
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_FALSE(font->GetFont());
    EXPECT_EQ(held->GetLayerCount(), 2); // a label's font lives on

    // SameFile compares the files given to SetFile; a font with no file set matches nothing, not
    // even itself.
    ResourceFont same(m_Renderer), other(m_Renderer), unnamed(m_Renderer);
    same.SetFile("two.xml");
    other.SetFile("three.xml");
    EXPECT_TRUE(font->SameFile(same));
    EXPECT_FALSE(font->SameFile(other));
    EXPECT_FALSE(unnamed.SameFile(unnamed));
}

// Draws a label of the fixture font and reads the pixels back: layer 0 (the
// face, in its sheet's colours) lies on top of the alpha-only outline,
// which takes the label's override colour for its layer.
TEST_F(ResourceFontFixture, LabelDrawsLayersLastToFirst)
{
    // Description and sheets are written to the folder root and loaded on the test thread.
    test::WriteText("fixture.xml", test::FixtureFontXml());
    test::WriteFixtureSheets("");
    auto resource = LoadOne("fixture.xml");
    ASSERT_TRUE(resource->GetFont());

    SmartPtr<GameNode> root(new GameNode("root"));
    // The label sits at (10, 10) under a root node, so DrawOnBlack renders it with the tree.
    SmartPtr<Label> label(new Label(10.0f, 10.0f, 0.0f, 0.0f, Label::AutoWidth, resource->GetFont()));
    GameNode::AddChild(label.Get(), root.Get());
    label->SetText("AV");
    // Padding 1 with anchor top left: drawn one pixel up and left.
    EXPECT_EQ(label->GetPadOffset(), PointF(-1.0f, -1.0f));

    auto frame = [&] {
        auto g = m_Renderer->GetScreenGraphics();
        test::DrawOnBlack(*g, *root.Get());
    };
    // Reads one screen pixel and keeps its low 24 colour bits, dropping alpha.
    auto pixel = [&](int x, int y) { return m_Renderer->ReadScreenPixels(x, y, 1, 1)[0] & 0xFFFFFF; };
    frame();
    // Label origin drawn at (9, 9). A: face box x 1..7, y 3..11; outline box x 0..8, y 2..12.
    EXPECT_EQ(pixel(9 + 0, 9 + 6), 0x0000FFu);  // outline only: the layer colour
    EXPECT_EQ(pixel(9 + 3, 9 + 6), 0x00FF00u);  // the face on top
    EXPECT_EQ(pixel(9 + 3, 9 + 2), 0x0000FFu);
    // V (kerned 2 to the left): face x 5..11, red then white, as in its cell.
    EXPECT_EQ(pixel(9 + 6, 9 + 6), 0xFF0000u);
    EXPECT_EQ(pixel(9 + 9, 9 + 6), 0xFFFFFFu);
    // Thirty pixels right lies past both glyphs, where the black background shows.
    EXPECT_EQ(pixel(9 + 30, 9 + 6), 0u);

    // Layer 1 recoloured yellow: the outline follows, and the face keeps its sheet's green.
    label->SetLayerColor(Color(0xFFFFFF00u), 1);
    frame();
    EXPECT_EQ(pixel(9 + 0, 9 + 6), 0xFFFF00u);
    EXPECT_EQ(pixel(9 + 3, 9 + 6), 0x00FF00u);

    // The label's own colour tints every layer once: at half alpha the
    // yellow outline lands at half strength on black (128, 128, 0), the
    // green face at half strength over it (64, 192, 0).
    label->SetAlpha(0.5f);
    frame();
    // The tolerance of 3 allows for rounding in blending.
    EXPECT_NEAR(int(pixel(9 + 0, 9 + 6) >> 16 & 0xFF), 128, 3);
    EXPECT_NEAR(int(pixel(9 + 3, 9 + 6) >> 16 & 0xFF), 64, 3);
    EXPECT_NEAR(int(pixel(9 + 3, 9 + 6) >> 8 & 0xFF), 192, 3);
}

// The demo's GUI declarations load with their fonts and pictures, and the
// fonts cover the characters the demo's texts may use.
TEST_F(ResourceFontFixture, TheDemoFontsCoverTheirCharacters)
{
    // Ends the temporary folder first and moves into the source tree's data directory, keeping the
    // working directory to return to.
    m_Folder.reset();
    char cwd[4096];
    const std::string previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir((std::string(OV_TEST_SOURCE_DIR) + "/../data").c_str()), 0);
    // A separate factory and manager, with Image registered too, so the section's pictures load as
    // well.
    auto factory = std::make_shared<ObjectFactory>();
    factory->RegisterSharedFactory("Section", std::make_shared<ResourceSection::_Factory>(factory));
    factory->RegisterSharedFactory("Font", std::make_shared<ResourceFont::_Factory>(m_Renderer));
    factory->RegisterSharedFactory("Image", std::make_shared<ResourceImage::_Factory>(m_Renderer));
    auto manager = ResourceManager::Create(nullptr, factory);
    manager->AddDeclarationFile("properties/gui_resources.xml");
    manager->ReadDeclarations();
    auto section = manager->FindSection("gui");
    ASSERT_TRUE(section);
    // Every declared item of the gui section is fetched, and none may report an error.
    for (const auto& item : section->GetItems()) {
        auto resource = manager->GetResource("gui", item.first);
        ASSERT_TRUE(resource) << item.first;
        EXPECT_EQ(resource->GetError(), kResourceErrorNone) << item.first << " " << resource->Describe();
    }
    // Required code points: printable ASCII from 0x21 to 0x7E, Latin-1 from 0xA1 to 0xFF, plus
    // curly single and double quotes, en and em dashes, bullet and ellipsis.
    std::vector<uint32_t> required;
    for (uint32_t c = 0x21; c < 0x7F; ++c)
        required.push_back(c);
    for (uint32_t c = 0xA1; c <= 0xFF; ++c)
        required.push_back(c);
    for (uint32_t c : {0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2013u, 0x2014u, 0x2022u, 0x2026u})
        required.push_back(c);
    for (const char* name : {"text", "title"}) {
        auto font = std::dynamic_pointer_cast<BitmapFont>(manager->GetSectionFont("gui", name));
        ASSERT_TRUE(font) << name;
        for (uint32_t c : required)
            EXPECT_TRUE(font->IsShown(c)) << name << " lacks " << std::hex << c;
        // Both fonts must kern A followed by V closer together.
        EXPECT_LT(font->GetGlyph('A').GetKerning('V'), 0.0f) << name;
        // Every layer needs its own sheet image, at most 1024 pixels each way.
        for (const auto& layer : font->GetLayers()) {
            ASSERT_TRUE(layer->image) << name;
            EXPECT_LE(layer->image->GetFirstFrame()->GetWidth(), 1024);
            EXPECT_LE(layer->image->GetFirstFrame()->GetHeight(), 1024);
        }
    }
    auto title = std::dynamic_pointer_cast<BitmapFont>(manager->GetSectionFont("gui", "title"));
    ASSERT_EQ(title->GetLayerCount(), 2);
    EXPECT_FLOAT_EQ(title->GetLayers()[0]->padding, 2.0f);
    EXPECT_FLOAT_EQ(title->GetLayers()[1]->padding, 4.0f);
    EXPECT_TRUE(title->GetLayers()[1]->image->GetFirstFrame()->GetImageData()->IsAlphaOnly());
    EXPECT_EQ(manager->GetResourceAs<ResourceImage>("gui", "button")->GetImage()->GetFrameCount(), 4);
    // The loader thread stops before the working directory goes back; nothing may have been logged
    // during any of these loads.
    manager->StopThread();
    EXPECT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(m_Log, "");
}
