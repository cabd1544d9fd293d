/*
 * Checks how PropertyStore prints, saves, loads and compares XML. FillSample builds one tree and
 * kSampleXml holds the exact text it must print, so many tests save, reload or print that tree and
 * compare the result with it. Other tests send texts through LoadText, LoadFile and Load to check
 * the reading rules, the error boxes and log lines, the untrusted bounds, byte-preserving reads
 * and FirstDifference's line:column places. Log lines are captured by installing a sink with
 * Platform::SetLogSink and putting back the previous sink before asserting. Message boxes are
 * collected by a BoxCatcher. Files are written under TempPath, and the archive test installs a
 * data archive and clears it again.
 */
#include "engine/script/PropertyStore.h"

#include "PersistenceTestSupport.h"
#include "ScriptTestSupport.h"
#include "support/UnreadableFiles.h"
#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Archive.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/StringUtils.h"
#include "engine/core/base/UserData.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <algorithm>
#include <thread>

using namespace Ov2;
using test::BoxCatcher;
using test::TempPath;

namespace {

// Sets both reading flags before parsing, because LoadText reads them from the store it fills. A
// text that fails to load is reported as a test failure with the text shown, and the store is
// still returned so the caller's next check fails on its own.
std::shared_ptr<PropertyStore> FromText(const std::string& text, bool plainElementsAsNodes = true,
                                        bool keepComments = false)
{
    auto store = std::make_shared<PropertyStore>();
    store->SetPlainElementsAsNodes(plainElementsAsNodes);
    store->SetKeepComments(keepComments);
    EXPECT_TRUE(PropertyStore::LoadText(*store, text)) << text;
    return store;
}

// A small tree touching every writing rule.
void FillSample(PropertyStore& store)
{
    // The last flag is false here and true for the player's name and active. In kSampleXml the
    // true ones print as attributes of their node, and the false ones (count, title) print as
    // child elements.
    store.AddValue(PropertyValue::FromInt("count", 3, false));
    auto player = store.AddNode("player", "Player");
    player->AddValue(PropertyValue::FromString("name", "Ann & \"Bo\"", true));
    player->AddBool("active", true, true);
    player->AddValue(PropertyValue::FromString("title", "", false));
    auto items = player->AddVector("items");
    // This value is flagged as an attribute, but it prints as the id-less <String> element of the
    // vector. Its "<" and ">" are written as &lt; and &gt;.
    items->AddValue(PropertyValue::FromString("", "sword<1>", true));
    // Floats print under the String tag with their text, as "2.5" here and "1.5" for scale.
    items->AddValue(PropertyValue::FromFloat("weight", 2.5f));
    // A node with no children prints self-closed, as <Point id="pos" />.
    player->AddNode("pos", "Point");
    store.AddValue(PropertyValue::FromFloat("scale", 1.5f));
}

// ToXml's exact output for FillSample: a declaration, tab indents and \r\n line ends. The name
// attribute's value sits in single quotes, yet its & and double quotes are still written as &amp;
// and &quot;.
const char* const kSampleXml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                               "<root>\r\n"
                               "\t<Integer id=\"count\">3</Integer>\r\n"
                               "\t<Player id=\"player\" name='Ann &amp; &quot;Bo&quot;' active=\"true\">\r\n"
                               "\t\t<String id=\"title\"></String>\r\n"
                               "\t\t<Vector id=\"items\">\r\n"
                               "\t\t\t<String>sword&lt;1&gt;</String>\r\n"
                               "\t\t\t<String id=\"weight\">2.5</String>\r\n"
                               "\t\t</Vector>\r\n"
                               "\t\t<Point id=\"pos\" />\r\n"
                               "\t</Player>\r\n"
                               "\t<String id=\"scale\">1.5</String>\r\n"
                               "</root>\r\n";

} // namespace

TEST(PropertyStore, PrintsTheTreeInTheSavedFormat)
{
    PropertyStore store;
    FillSample(store);
    // The whole text is compared, so any change in indenting, quoting, escaping or line ends fails
    // this test.
    EXPECT_EQ(store.ToXml(), kSampleXml);
}

// A store of a kind of its own writes through the store's operations it
// overrides: here one that writes no ids.
TEST(PropertyStore, WritesThroughItsVirtualOperations)
{
    // WriteIdAttribute is overridden to write nothing. Every id="..." then disappears from the
    // output, which shows that ToXml writes each id through this virtual.
    class StoreWithoutIds : public PropertyStore
    {
    protected:
        void WriteIdAttribute(const AbstractProperty&, XmlPrinter&) const override {}
    };
    StoreWithoutIds store;
    FillSample(store);
    std::string withoutIds = kSampleXml;
    // Cuts each ` id="..."` out of the expected text. The pattern is 5 characters long and ends on
    // the opening quote, so find('"', at + 5) lands on the closing quote. For ` id="count"`, that
    // quote is at at+10 and 11 characters are erased. The next search restarts at the same index,
    // because the erased text is gone.
    for (size_t at = withoutIds.find(" id=\""); at != std::string::npos; at = withoutIds.find(" id=\"", at))
        withoutIds.erase(at, withoutIds.find('"', at + 5) + 1 - at);
    EXPECT_EQ(store.ToXml(), withoutIds);
}

TEST(PropertyStore, SavesAndReloadsThroughEachWritableStorageMode)
{
    // Mode 0 writes kSampleXml byte for byte, and mode 4 writes something else. GetStorageFileName
    // gives the file each mode actually writes.
    for (int mode : {0, 4})
    {
        const std::string path = TempPath("sample" + std::to_string(mode) + ".xml");
        PropertyStore store(path);
        store.SetStorageMode(mode);
        FillSample(store);
        ASSERT_TRUE(store.Save()) << mode;

        const std::string written = test::ReadText(GetStorageFileName(path, mode));
        if (mode == 0)
            EXPECT_EQ(written, kSampleXml);
        else
            EXPECT_NE(written, kSampleXml); // enciphered on disk
        // This guards against an empty file, which would also pass the EXPECT_NE above for mode 4.
        EXPECT_FALSE(test::ReadText(GetStorageFileName(path, mode)).empty());

        // A fresh store with the same path and mode must load the same printed tree and the same
        // typed values.
        PropertyStore reread(path);
        reread.SetStorageMode(mode);
        ASSERT_TRUE(reread.Load()) << mode;
        EXPECT_EQ(reread.ToXml(), kSampleXml) << mode;
        EXPECT_EQ(reread.GetNode("player")->GetString("name"), "Ann & \"Bo\"");
        EXPECT_EQ(reread.GetValue("count")->GetInt(), 3);
        EXPECT_EQ(reread.GetString("scale"), "1.5"); // an untyped value of the root survives
        // With the reloaded store passed along, CanParse succeeds on the plain path in both modes.
        EXPECT_TRUE(PropertyStore::CanParse(path, reread));
    }
}

TEST(PropertyStore, NamesThatCannotBeTagsOrAttributesAreSavedReadably)
{
    PropertyStore store;
    // The type "My Node" holds a space, and like the empty type on the last child it prints as
    // <Node>.
    auto node = store.AddNode("n", "My Node");
    // Each child is flagged as an attribute, but only "ok-name.1" can be written as one. The empty
    // name, the name with a space and the name "id" (which would clash with the node's own id) are
    // written as child elements, with the name as the id where there is one.
    node->AddValue(PropertyValue::FromString("", "empty name", true));
    node->AddValue(PropertyValue::FromString("two words", "spaced", true));
    node->AddValue(PropertyValue::FromString("id", "not the node's id", true));
    node->AddValue(PropertyValue::FromString("ok-name.1", "kept", true));
    // The "a<b" argument appears nowhere in the output. The value is written under the String tag
    // with the text "typed".
    node->AddValue(PropertyValue::FromTypedText("t", "a<b", "typed"));
    node->AddNode("child", "");
    // Element text escapes the apostrophe as &apos;.
    EXPECT_EQ(store.ToXml(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                             "<root>\r\n"
                             "\t<Node id=\"n\" ok-name.1=\"kept\">\r\n"
                             "\t\t<String>empty name</String>\r\n"
                             "\t\t<String id=\"two words\">spaced</String>\r\n"
                             "\t\t<String id=\"id\">not the node&apos;s id</String>\r\n"
                             "\t\t<String id=\"t\">typed</String>\r\n"
                             "\t\t<Node id=\"child\" />\r\n"
                             "\t</Node>\r\n"
                             "</root>\r\n");

    // Whichever way each name was written, reading the text back gives every value under its
    // original name, the empty one included.
    PropertyStore reread;
    ASSERT_TRUE(PropertyStore::LoadText(reread, store.ToXml()));
    auto back = reread.GetNode("n");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetString("two words"), "spaced");
    EXPECT_EQ(back->GetString("id"), "not the node's id");
    EXPECT_EQ(back->GetString("ok-name.1"), "kept");
    EXPECT_EQ(back->GetString("t"), "typed");
    EXPECT_EQ(back->GetString(""), "empty name");
    EXPECT_TRUE(back->GetNode("child"));
}

TEST(PropertyStore, BytesThatAreNotUTF8AreSavedAsReplacementCharacters)
{
    // The three bytes the test expects in place of each byte that is not UTF-8.
    const std::string replaced = "\xEF\xBF\xBD";
    PropertyStore store;
    store.SetKeepComments(true);
    auto node = store.AddNode("n\xff", "Node");
    node->AddValue(PropertyValue::FromString("attr", "Jos\xe9", true));
    // Per the check below, the two bytes of this cut-short sequence become two replacements, and
    // the bad byte in the name is replaced too.
    node->AddValue(PropertyValue::FromString("caf\xe9", "cut \xe2\x82", true));
    node->AddValue(PropertyValue::FromString("ok", "d\xc3\xa9j\xc3\xa0 \xf0\x9f\x8e\xb2", true));
    // Comment text is mended as well: its two bad bytes show up as two replacements in the printed
    // text.
    store.Add(PropertyValue::FromComment("note \xc0\xaf"));
    const std::string xml = store.ToXml();
    // The whole printed text must be valid UTF-8 before it is read back.
    EXPECT_TRUE(IsValidUTF8(xml));

    PropertyStore reread;
    reread.SetKeepComments(true);
    ASSERT_TRUE(PropertyStore::LoadText(reread, xml));
    auto back = reread.GetNode("n" + replaced);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetString("attr"), "Jos" + replaced);
    EXPECT_EQ(back->GetString("caf" + replaced), "cut " + replaced + replaced);
    EXPECT_EQ(back->GetString("ok"), "d\xc3\xa9j\xc3\xa0 \xf0\x9f\x8e\xb2"); // well-formed text stays
    EXPECT_NE(xml.find("note " + replaced + replaced), std::string::npos);
}

TEST(PropertyStore, ASaveReplacesTheOldFileWhole)
{
    const std::string path = TempPath("replace.xml");
    // The file is filled with 10000 bytes first, far longer than the new text. A save that wrote
    // over it without truncating would leave trailing x's and fail the comparison.
    test::WriteText(path, std::string(10000, 'x'));
    PropertyStore store(path);
    store.SetStorageMode(0);
    store.AddValue(PropertyValue::FromInt("n", 1, false));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(test::ReadText(path), store.ToXml());
}

TEST(PropertyStore, ASaveThatCannotWriteReportsFailure)
{
    PropertyStore unnamed;
    // A store built without a path loads as success, with nothing to read.
    EXPECT_TRUE(unnamed.Load()); // nothing to load

    std::vector<std::string> lines;
    auto previous = Platform::SetLogSink([&lines](const std::string& entry) { lines.push_back(entry); });
    // Saving with no path fails and logs one line. The save into a folder that does not exist logs
    // the second line.
    EXPECT_FALSE(unnamed.Save());
    PropertyStore store(TempPath("no-such-folder/file.xml"));
    store.SetStorageMode(0);
    EXPECT_FALSE(store.Save());
    Platform::SetLogSink(previous);
    EXPECT_EQ(lines.size(), 2u); // each failure is told
    // The failed save does not create the missing folder.
    EXPECT_FALSE(FileExists(TempPath("no-such-folder/file.xml")));
}

class PropertyStoreSaveTest : public test::PersistenceTest {};

// A save to the store's path in the profile folder goes through the
// folder's writer: a file there that the game has neither written nor read
// whole is kept whole beside it first; the game's own file is written over;
// a save stopped while it writes leaves the old file whole.
TEST_F(PropertyStoreSaveTest, ASaveToAPathInTheProfileFolderKeepsAFileTheGameDidNotWrite)
{
    // Each mode gets its own folder, so the file kept aside for one mode cannot be counted for the
    // other.
    for (int mode : {0, 4})
    {
        SCOPED_TRACE(mode);
        const std::string folderName = "saved" + std::to_string(mode);
        const std::string folder = UserData() + "/" + folderName;
        ASSERT_TRUE(ProfileFolder::OfUserData().MakeFolders(folderName));
        const std::string path = folder + "/sample.xml";
        const std::string stored = GetStorageFileName(path, mode);
        const std::string foreign = "<root><String id=\"other\">another program's</String></root>";
        // A file the store has never read or written is put at the exact name the save will use.
        test::WriteText(stored, foreign);

        PropertyStore store(path);
        store.SetStorageMode(mode);
        FillSample(store);
        ASSERT_TRUE(store.Save());
        std::string expected = kSampleXml;
        // The expected enciphered bytes come from running CipherBuffer over the plain text in
        // place. The file must equal them exactly.
        if (mode & kStorageEnciphered)
            CipherBuffer(&expected[0], expected.size());
        EXPECT_EQ(test::ReadText(stored), expected);
        // Exactly one copy is kept aside in the folder, and it holds the foreign text unchanged.
        const std::vector<std::string> kept = test::KeptAside(folder);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(test::ReadText(folder + "/" + kept[0]), foreign);

        store.AddValue(PropertyValue::FromInt("more", 1, false));
        // The file is now the store's own, so this second save writes over it without keeping
        // another copy.
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(test::KeptAside(folder), kept);
        PropertyStore read(path);
        read.SetStorageMode(mode);
        ASSERT_TRUE(read.Load());
        EXPECT_EQ(read.ToXml(), store.ToXml());

        const std::string before = test::ReadText(stored);
        store.AddValue(PropertyValue::FromInt("lost", 2, false));
        // The save is interrupted while writing, and the old bytes must still be on disk
        // afterwards.
        CrashWhileSaving([&store] { store.Save(); });
        EXPECT_EQ(test::ReadText(stored), before);
    }
}

TEST(PropertyStore, ReadsElementsByTheConversionRules)
{
    // Both has the value both as an attribute and as text, attr has only the attribute plus an
    // extra one, and Sprite mixes attributes, text and a child. The two id-less Things and a
    // vector with id-less children complete the input.
    auto store = FromText("<root>"
                          "<Integer id='both' value='1'>2</Integer>"
                          "<Integer id='attr' value='7' other='x'/>"
                          "<Sprite id='s' x='10' value='attr'>text<Label id='l'/></Sprite>"
                          "<Sprite id='s2' x='1'/>"
                          "<Thing a='1'/><Thing a='2'/>"
                          "<Vector id='v'><String>a</String><String>b</String><Node/><Node/></Vector>"
                          "</root>");
    // When the value comes both as an attribute and as text, the text wins and the element's tag
    // stays the value's type.
    EXPECT_EQ(store->GetValue("both")->GetString(), "2");
    EXPECT_EQ(store->GetValue("both")->GetType(), "Integer");
    EXPECT_EQ(store->GetValue("attr")->GetInt(), 7);

    auto sprite = store->GetNode("s");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetType(), "Sprite");
    // A plain attribute becomes an untyped value. The element's text replaces the value attribute,
    // and that value becomes typed String.
    EXPECT_EQ(sprite->GetValue("x")->GetType(), "");
    EXPECT_EQ(sprite->GetValue("value")->GetType(), "String");
    EXPECT_EQ(sprite->GetString("value"), "text");
    EXPECT_TRUE(sprite->GetNode("l"));
    // The three children are x, value and the Label node.
    EXPECT_EQ(sprite->GetChildren().Size(), 3);

    // Two children without an id: the second replaces the first.
    ASSERT_TRUE(store->GetNode(""));
    // Both Things are read under the empty id, so only the second one, with a='2', remains.
    EXPECT_EQ(store->GetNode("")->GetString("a"), "2");

    auto vector = store->GetVector("v");
    ASSERT_TRUE(vector);
    // Inside a vector, id-less children are all kept, strings and nodes alike, by index.
    EXPECT_EQ(vector->GetCount(), 4);
    EXPECT_TRUE(vector->GetNode(3));

    // Attributes come back as attributes, the id first.
    PropertyStore copy;
    copy.Add(store->GetNode("s2"));
    // Copying the node into another store and printing it shows x written back as an attribute
    // after the id.
    EXPECT_NE(copy.ToXml().find("<Sprite id=\"s2\" x=\"1\" />"), std::string::npos);
}

TEST(PropertyStore, PlainElementsBecomeValuesWhenTheFlagIsCleared)
{
    // With plain elements read as values, <count> becomes an untyped value holding "12" and the
    // empty <place/> a value. The <list>, which has an id and a child element, still becomes a
    // node.
    auto store = FromText("<reply><count>12</count><place/><list id='list'><item>1</item></list></reply>", false);
    EXPECT_EQ(store->GetValue("count")->GetString(), "12");
    EXPECT_EQ(store->GetValue("count")->GetType(), "");
    EXPECT_TRUE(store->GetValue("place"));
    EXPECT_TRUE(store->GetNode("list"));
}

TEST(PropertyStore, CommentsAreKeptOnlyWhenAsked)
{
    const char* text = "<root><!--note--><Integer id='a'>1</Integer></root>";
    // By default the comment is dropped: one child is left and the printed text has no "note".
    auto dropped = FromText(text);
    EXPECT_EQ(dropped->GetChildren().Size(), 1);
    EXPECT_EQ(dropped->ToXml().find("note"), std::string::npos);

    // With comments kept, the comment is the first child and prints back as <!--note-->.
    auto kept = FromText(text, true, true);
    EXPECT_EQ(kept->GetChildren().Size(), 2);
    EXPECT_TRUE(kept->GetChildren()[0]->IsComment());
    EXPECT_NE(kept->ToXml().find("<!--note-->"), std::string::npos);
}

TEST(PropertyStore, WhiteSpaceIsCondensedOnlyWhenTheStoreSaysSo)
{
    const char* text = "<root><String id='s'>  two   words </String></root>";
    auto condensed = FromText(text);
    // By default, leading and trailing blanks are cut and each inner run of blanks becomes one
    // space.
    EXPECT_EQ(condensed->GetString("s"), "two words");

    PropertyStore kept;
    kept.SetCondenseWhiteSpace(false);
    ASSERT_TRUE(PropertyStore::LoadText(kept, text));
    EXPECT_EQ(kept.GetString("s"), "  two   words ");

    // Line ends of every kind read as "\n", as when the parser reads a file.
    ASSERT_TRUE(PropertyStore::LoadText(kept, "<root>\r\n<String id='t'>a\r\nb\rc\r\r\nd\n\r</String></root>\r"));
    EXPECT_EQ(kept.GetString("t"), "a\nb\nc\n\nd\n\n");
}

TEST(PropertyStore, MergesFilesIntoWhatIsThere)
{
    const std::string first = TempPath("merge1.xml");
    const std::string second = TempPath("merge2.xml");
    test::WriteText(first, "<root><Integer id='a'>1</Integer><Integer id='b'>2</Integer></root>");
    test::WriteText(second, "<other><Integer id='a'>3</Integer></other>");
    // The store's own path is read first and the added file after it. The added file's "a"
    // replaces the earlier one, "b" stays, and the differing root tag "other" is accepted.
    PropertyStore store(first);
    store.SetStorageMode(0);
    store.AddFile(second);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetValue("a")->GetInt(), 3);
    EXPECT_EQ(store.GetValue("b")->GetInt(), 2);
}

TEST(PropertyStore, AMissingPlainFileIsReadFromItsEncipheredForm)
{
    const std::string path = TempPath("fallback.xml");
    PropertyStore writer(path);
    writer.SetStorageMode(4);
    writer.AddValue(PropertyValue::FromInt("n", 5, false));
    // Only the mode-4 file exists on disk.
    ASSERT_TRUE(writer.Save());

    BoxCatcher boxes;
    PropertyStore reader(path);
    reader.SetStorageMode(0);
    // A mode-0 load finds no plain file, reads the enciphered form instead, and shows no message
    // box.
    EXPECT_TRUE(reader.Load());
    EXPECT_EQ(reader.GetValue("n")->GetInt(), 5);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(PropertyStore, ReportsMissingAndMalformedFilesAndLoadsTheRest)
{
    const std::string missing = TempPath("missing.xml");
    const std::string broken = TempPath("broken.xml");
    const std::string rootless = TempPath("rootless.xml");
    const std::string good = TempPath("good.xml");
    // The broken file opens <Sprite> without closing it. The rootless file has only a declaration
    // and a comment.
    test::WriteText(broken, "<root>\n  <Integer id='a'>1</Integer>\n  <Sprite id='s'>\n</root>");
    test::WriteText(rootless, "<?xml version=\"1.0\" ?>\n<!-- nothing here -->\n");
    test::WriteText(good, "<root><Integer id='ok'>1</Integer></root>");

    BoxCatcher boxes;
    PropertyStore store(missing);
    store.SetStorageMode(0);
    store.AddFile(broken);
    store.AddFile(rootless);
    store.AddFile(good);
    // Load reports failure but still reads every file that parses. No part of the broken file is
    // taken in, not even the complete <Integer> before the error.
    EXPECT_FALSE(store.Load());
    EXPECT_TRUE(store.HasChild("ok"));
    EXPECT_FALSE(store.HasChild("a")); // nothing of a broken file enters the store

    // One box per bad file, in the order the files are read: the store's own missing path, then
    // the broken file, then the rootless one.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].caption, "XML file not found.");
    EXPECT_EQ(boxes.boxes[0].text, missing);
    EXPECT_EQ(boxes.boxes[1].caption, "Error loading XML file.");
    // An error box names the file as the current directory, a backslash and the path, followed by
    // "(line) : column ..." and a quoted message.
    EXPECT_EQ(boxes.boxes[1].text.rfind(GetCurrentDirectory() + "\\" + broken + "(", 0), 0u) << boxes.boxes[1].text;
    EXPECT_NE(boxes.boxes[1].text.find(") : column "), std::string::npos);
    EXPECT_EQ(boxes.boxes[1].text.back(), '"');
    EXPECT_EQ(boxes.boxes[2].caption, "Error loading XML file.");
    EXPECT_EQ(boxes.boxes[2].text.rfind(GetCurrentDirectory() + "\\" + rootless + "(", 0), 0u);

    EXPECT_FALSE(PropertyStore::CanParse(broken, store));
    EXPECT_FALSE(PropertyStore::CanParse(rootless, store));
    EXPECT_FALSE(PropertyStore::CanParse(missing, store));
    EXPECT_TRUE(PropertyStore::CanParse(good, store));
    // The four CanParse calls add no boxes.
    EXPECT_EQ(boxes.boxes.size(), 3u); // CanParse reports nothing
}

TEST(PropertyStore, OtherStorageModesFailWithALogLineOrSilently)
{
    std::vector<std::string> lines;
    auto previous = Platform::SetLogSink([&lines](const std::string& entry) { lines.push_back(entry); });
    BoxCatcher boxes;

    PropertyStore store;
    // A missing mode-4 file logs one "ENCRYPTED" line and shows no box.
    EXPECT_FALSE(store.LoadFile(TempPath("absent.xml"), 4));
    const std::string garbage = TempPath("garbage.xml");
    test::WriteText(GetStorageFileName(garbage, 4), "not xml at all");
    // An existing mode-4 file that does not parse fails with no log line and no box.
    EXPECT_FALSE(store.LoadFile(garbage, 4));
    Platform::SetLogSink(previous);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "The ENCRYPTED file '" + TempPath("absent.xml") + "' couldn't be loaded.\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(PropertyStore, TextThatDoesNotParseLeavesTheStoreAlone)
{
    PropertyStore store;
    store.AddValue(PropertyValue::FromInt("keep", 1, false));
    // The inputs are an empty text, an unclosed root, mismatched tags, a declaration alone, plain
    // text and an unclosed attribute quote.
    for (const char* text : {"", "<root>", "<root><a></b></root>", "<?xml version='1.0'?>", "plain text",
                             "<root attr='unclosed></root>"})
    {
        EXPECT_FALSE(PropertyStore::CanParseText(text)) << text;
        EXPECT_FALSE(PropertyStore::LoadText(store, text)) << text;
    }
    // After every refusal, the store still holds only its "keep" value.
    EXPECT_EQ(store.GetChildren().Size(), 1);
    // The smallest accepted text is a self-closed root.
    EXPECT_TRUE(PropertyStore::CanParseText("<root/>"));
}

TEST(PropertyStore, CloneAndCopyFromCarryTheFileFields)
{
    PropertyStore store(TempPath("fields.xml"));
    store.SetStorageMode(4);
    store.SetPlainElementsAsNodes(false);
    store.SetCondenseWhiteSpace(false);
    store.SetKeepComments(true);
    store.SetUntrusted({1024, 512});
    store.AddValue(PropertyValue::FromInt("n", 1, false));

    // Clone and CopyFrom must both carry the path, the file list, the mode, the three reading
    // flags and the untrusted setting, along with the tree.
    auto clone = std::static_pointer_cast<PropertyStore>(store.Clone());
    PropertyStore copy;
    copy.CopyFrom(store);
    for (const PropertyStore* other : {clone.get(), &copy})
    {
        EXPECT_EQ(other->GetPath(), store.GetPath());
        EXPECT_EQ(other->GetFiles().Size(), 1);
        EXPECT_EQ(other->GetStorageMode(), 4);
        EXPECT_FALSE(other->GetPlainElementsAsNodes());
        EXPECT_FALSE(other->GetCondenseWhiteSpace());
        EXPECT_TRUE(other->GetKeepComments());
        EXPECT_TRUE(other->IsUntrusted());
        EXPECT_EQ(other->GetValue("n")->GetInt(), 1);
    }
    // The returned pointers are compared: the clone holds values of its own, while CopyFrom leaves
    // the copy holding the very same value objects.
    EXPECT_NE(clone->GetValue("n"), store.GetValue("n"));
    EXPECT_EQ(copy.GetValue("n"), store.GetValue("n"));
}

TEST(PropertyStore, ParsesOnSeveralThreadsWithTheirOwnWhiteSpaceSetting)
{
    const char* text = "<root><String id='s'>  a   b  </String></root>";
    // Each parse uses a new store with its own condense setting. A result other than that
    // setting's expected text is counted as wrong.
    auto parse = [text](bool condense, int rounds, int* wrong) {
        for (int i = 0; i < rounds; ++i)
        {
            PropertyStore store;
            store.SetCondenseWhiteSpace(condense);
            PropertyStore::LoadText(store, text);
            if (store.GetString("s") != (condense ? "a b" : "  a   b  "))
                ++*wrong;
        }
    };
    int wrongCondensed = 0;
    int wrongKept = 0;
    // 5000 condensing parses run on a second thread while 5000 non-condensing ones run here. A
    // setting shared between stores would show up as wrong counts.
    std::thread other(parse, true, 5000, &wrongCondensed);
    parse(false, 5000, &wrongKept);
    other.join();
    EXPECT_EQ(wrongCondensed, 0);
    EXPECT_EQ(wrongKept, 0);
}

TEST(PropertyStore, ReadsSavedFilesFromTheDataArchiveInBothArchiveModes)
{
    // The saved bytes of the plain and the enciphered mode, as entries of an archive.
    std::string plain;
    std::string enciphered;
    for (int mode : {0, 4})
    {
        const std::string path = TempPath("forzip" + std::to_string(mode) + ".xml");
        PropertyStore store(path);
        store.SetStorageMode(mode);
        FillSample(store);
        ASSERT_TRUE(store.Save());
        (mode ? enciphered : plain) = test::ReadText(GetStorageFileName(path, mode));
    }
    const std::string zipPath = TempPath("props.dat");
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    // Both forms go into one archive. The enciphered entry's name is the plain one with ".!"
    // appended.
    for (const auto& entry : {std::make_pair(std::string("Props/Sample.xml"), plain),
                              std::make_pair(std::string("Props/Sample.xml.!"), enciphered)})
    {
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        // Writing the data and closing the entry are not checked; the zipClose result below is.
        zipWriteInFileInZip(zip, entry.second.data(), static_cast<unsigned>(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    // From here on, loads in modes 2 and 6 read from this archive until it is cleared at the end
    // of the test.
    SetDataArchive(std::make_shared<FileArchive>(zipPath, kStorageArchive));

    std::vector<std::string> lines;
    auto previous = Platform::SetLogSink([&lines](const std::string& entry) { lines.push_back(entry); });
    for (int mode : {2, 6})
    {
        // The path differs from the entry names in case and uses a backslash, yet both modes load
        // the sample.
        PropertyStore store("props\\sample.xml");
        store.SetStorageMode(mode);
        EXPECT_TRUE(store.Load()) << mode;
        EXPECT_EQ(store.ToXml(), kSampleXml) << mode;
    }
    PropertyStore missing;
    // A missing archive entry logs one "ZIP" line.
    EXPECT_FALSE(missing.LoadFile("props/absent.xml", 2));
    Platform::SetLogSink(previous);
    // Clearing the archive keeps it from affecting later tests.
    SetDataArchive(nullptr);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "The ZIP file 'props/absent.xml' couldn't be loaded.\n");
}

TEST(PropertyStore, TurnsAwayElementsNestedDeeperThanTheParserCanTake)
{
    // Builds depth opening tags, then depth "</Node>" closings, inside a root.
    auto nested = [](int depth, const std::string& open) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        for (int i = 0; i < depth; ++i)
            text += "</Node>";
        return "<root>" + text + "</root>";
    };
    PropertyStore store;
    // 500 levels parse even with ">" and "/>" inside quoted attributes, a comment holding "<x>"
    // and an id-less <Integer/> at each level. The first node's attribute a reads as ">".
    EXPECT_TRUE(PropertyStore::LoadText(store, nested(500, "<Node a='>' b=\"/>\"><!-- <x> --><Integer/>")));
    EXPECT_EQ(store.GetNode("")->GetString("a"), ">");
    // 200000 levels are refused by LoadText and CanParseText without a crash.
    EXPECT_FALSE(PropertyStore::LoadText(store, nested(200000, "<Node>")));
    EXPECT_FALSE(PropertyStore::CanParseText(nested(200000, "<Node>")));

    const std::string path = TempPath("deep.xml");
    test::WriteText(path, nested(200000, "<Node>"));
    BoxCatcher boxes;
    PropertyStore file(path);
    file.SetStorageMode(0);
    EXPECT_FALSE(file.Load());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, GetCurrentDirectory() + "\\" + path + "(1) : column 1: \"Elements nest too deeply.\"");
}

// An untrusted store counts its text as the parser would read it: each
// bound holds exactly, markup that the parser skips or reads as one piece
// is not counted apart, a byte that is not UTF-8 counts as the three it is
// mended into, and the game's own data (a trusted store) is read whatever
// it holds.
TEST(PropertyStore, UntrustedTextsAreReadUpToEachBoundAndRefusedPastIt)
{
    const PropertyStore::UntrustedBounds bounds{1u << 20, 256u << 10};
    const size_t parts = PropertyStore::kUntrustedFileParts;
    const size_t attributes = PropertyStore::kUntrustedElementAttributes;
    const size_t textBytes = bounds.textBytes;
    // Joins count copies of piece into one string, reserved up front.
    const auto repeated = [](const std::string& piece, size_t count) {
        std::string text;
        text.reserve(piece.size() * count);
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // Each attribute value is "x=y>", so a "=" or ">" inside quotes must neither end the tag nor
    // count as anything.
    const auto withAttributes = [](size_t count) {
        std::string text = "<root><Node";
        for (size_t i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "='x=y>'";
        return text + "/></root>";
    };
    // The root, then each piece one part more; white space, closing tags,
    // comments' insides and quoted markup count nothing.
    const auto ofParts = [&](size_t count) {
        // The root counts as one part and each "<a>x</a>" adds two. One comment covers an odd
        // remainder. Count 6 traces to (6-1)/2 = 2 elements (4 parts), plus (6-1)%2 = 1 comment,
        // plus the root: 6.
        return "<root>\n" + repeated("<a>x</a> \n", (count - 1) / 2) + repeated("<!-- <b c='d'> -->", (count - 1) % 2) +
               "</root>";
    };
    // A text of that many bytes, in "&apos;" and then "x".
    const auto inReferences = [&](size_t bytes) {
        // The 12 bytes are "<root v='" (9) and "'/>" (3). The rest is 6-byte "&apos;" references
        // padded with "x". For 30 bytes that is 18/6 = 3 references and no x, 9+18+3 = 30.
        return "<root v='" + repeated("&apos;", (bytes - 12) / 6) + std::string((bytes - 12) % 6, 'x') + "'/>";
    };
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"the most parts", ofParts(parts), true},
        {"a part more", ofParts(parts + 1), false},
        {"the most parts, closing tags outside the root among them", "<root/>" + repeated("</a>", parts - 1), true},
        {"a closing tag more", "<root/>" + repeated("</a>", parts), false},
        {"the most attributes of an element", withAttributes(attributes), true},
        {"an attribute more", withAttributes(attributes + 1), false},
        {"an attribute more, after markup that ends at once", "<root><>" + withAttributes(attributes + 1).substr(6),
         false},
        {"the most text", "<root v='" + std::string(textBytes - 12, 'x') + "'/>", true},
        {"a byte of text more", "<root v='" + std::string(textBytes - 11, 'x') + "'/>", false},
        {"the most text, a byte of it not UTF-8", "<root v='" + std::string(textBytes - 15, 'x') + "\xff'/>", true},
        {"a byte of text more, once mended", "<root v='" + std::string(textBytes - 14, 'x') + "\xff'/>", false},
        {"the most bytes, in character references", inReferences(bounds.fileBytes), true},
        {"a byte more", inReferences(bounds.fileBytes + 1), false},
        {"a comment of more text", "<root><!--" + std::string(textBytes, 'x') + "--></root>", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        auto previous = Platform::SetLogSink([&lines](const std::string& entry) { lines.push_back(entry); });
        PropertyStore untrusted;
        untrusted.SetUntrusted(bounds);
        // Every refused text must log exactly one line starting "Refused an XML text: ", and every
        // accepted one none.
        EXPECT_EQ(PropertyStore::LoadText(untrusted, c.text), c.loads);
        Platform::SetLogSink(previous);
        ASSERT_EQ(lines.size(), c.loads ? 0u : 1u);
        if (!c.loads) {
            EXPECT_EQ(lines[0].rfind("Refused an XML text: ", 0), 0u) << lines[0];
        }
    }
    // A trusted store reads twice the part and attribute bounds.
    for (const std::string& text : {ofParts(2 * parts), withAttributes(2 * attributes)})
    {
        PropertyStore trusted;
        EXPECT_TRUE(PropertyStore::LoadText(trusted, text));
    }
}

// A node of more plain values than an element may hold attributes where it
// is read untrusted is written so that such a read takes every value back
// with its text; a tree that would be refused all the same is not written.
TEST(PropertyStore, AnUntrustedStoreWritesOnlyWhatItReadsBack)
{
    const PropertyStore::UntrustedBounds bounds{1u << 20, 256u << 10};
    const size_t attributes = PropertyStore::kUntrustedElementAttributes;
    const std::string path = TempPath("written.xml");
    const struct {
        const char* id;
        size_t values;
    } cases[] = {{"", attributes}, {"", attributes + 1}, {"node", attributes - 1}, {"node", attributes}, {"", 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.values) + " values of a node with the id \"" + c.id + "\"");
        PropertyStore store(path);
        store.SetUntrusted(bounds);
        std::shared_ptr<PropertyNode> node = store.AddNode(c.id, "Node");
        for (size_t i = 0; i < c.values; ++i)
            node->AddValue(PropertyValue::FromString("v" + std::to_string(i), "text " + std::to_string(i), true));
        // Every case must save, whatever its count of plain values.
        ASSERT_TRUE(store.Save());

        PropertyStore read(path);
        read.SetUntrusted(bounds);
        ASSERT_TRUE(read.Load());
        std::shared_ptr<PropertyNode> back = read.GetNode(c.id);
        ASSERT_TRUE(back);
        // A store read under the same bounds must get back every value with its text.
        ASSERT_EQ(back->GetChildren().Size(), static_cast<int32_t>(c.values));
        for (size_t i = 0; i < c.values; ++i)
            EXPECT_EQ(back->GetString("v" + std::to_string(i)), "text " + std::to_string(i));
        // The file read back is written as it was read.
        ASSERT_TRUE(read.Save());
        PropertyStore again(path);
        again.SetUntrusted(bounds);
        ASSERT_TRUE(again.Load());
        EXPECT_EQ(again.ToXml(), read.ToXml());
    }

    const std::string before = test::ReadText(path);
    std::vector<std::string> lines;
    auto previous = Platform::SetLogSink([&lines](const std::string& entry) { lines.push_back(entry); });
    PropertyStore tooLarge(path);
    tooLarge.SetUntrusted(bounds);
    // A single value of textBytes characters makes a tree this store would refuse to read back.
    // The save fails, logs one line and leaves the earlier file untouched.
    tooLarge.AddValue(PropertyValue::FromString("v", std::string(bounds.textBytes, 'x'), false));
    EXPECT_FALSE(tooLarge.Save());
    Platform::SetLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Could not save '" + path + "': it would be larger than the game reads back.\n");
    EXPECT_EQ(test::ReadText(path), before);
}

namespace {

// A store that reads as the player files are read.
std::shared_ptr<PropertyStore> UntrustedFromText(const std::string& text)
{
    auto store = std::make_shared<PropertyStore>();
    // Both bounds are 1 << 20, and white space is kept as stored.
    store->SetUntrusted({1 << 20, 1 << 20});
    store->SetCondenseWhiteSpace(false);
    EXPECT_TRUE(PropertyStore::LoadText(*store, text)) << testing::PrintToString(text);
    return store;
}

// A place as "line:column"; empty for none.
std::string PlaceText(const std::optional<PropertyStore::TextPlace>& place)
{
    // Places print as "line:column"; no place prints as an empty string.
    return place ? std::to_string(place->line) + ":" + std::to_string(place->column) : std::string();
}

// Where what the store read from the text by an untrusted read writes
// first differs from the text; empty when it is the same text.
std::string RewrittenFrom(const std::string& text)
{
    // Empty when the untrusted read writes back exactly the text; otherwise the first place where
    // the two differ.
    return PlaceText(UntrustedFromText(text)->FirstDifference(text));
}

} // namespace

// What a load reads but the tree cannot hold is not written back: a child
// given twice in a node, an id given to parts of two kinds, and what a
// vector, a value or the file's root element keeps none of. Each store
// tells where what it writes first differs from the text, byte for byte,
// whether it keeps a text's bytes as stored or not (a text of "\n" line ends
// reads as one of "\r\n" into either); the text it writes is the same text.
TEST(PropertyStore, TellsWhereWhatItWritesDiffersFromWhatItRead)
{
    PropertyStore own;
    const std::shared_ptr<PropertyNode> node = own.AddNode("n", "Node");
    node->AddValue(PropertyValue::FromString("a", "1", true));
    node->AddValue(PropertyValue::FromString("value", "text", false));
    own.AddVector("v")->AddNode("", "Node")->AddValue(PropertyValue::FromInt("b", 2, false));
    // <?xml version="1.0" encoding="utf-8" ?>
    // <root>
    // 	<Node id="n" a="1">
    // 		<String id="value">text</String>
    // 	</Node>
    // 	<Vector id="v">
    // 		<Node>
    // 			<Integer id="b">2</Integer>
    // 		</Node>
    // 	</Vector>
    // </root>
    const std::string base = own.ToXml();
    const auto replaced = [&base](const std::string& from, const std::string& to) {
        return test::Replaced(base, from, to);
    };
    std::string newLines = base;
    // The same text with every \r removed.
    newLines.erase(std::remove(newLines.begin(), newLines.end(), '\r'), newLines.end());
    const struct {
        const char* what;
        std::string text;
        const char* place;
    } cases[] = {
        {"a node twice", replaced("\t<Vector", "\t<Node id=\"n\" />\r\n\t<Vector"), "3:15"},
        {"a vector and a value of one id", replaced("\t<Vector", "\t<Integer id=\"v\">1</Integer>\r\n\t<Vector"),
         "6:3"},
        {"an attribute and a child of one id", replaced("\t\t<String", "\t\t<String id=\"a\">2</String>\r\n\t\t<String"),
         "3:14"},
        {"a node's value as an attribute and a text", replaced(" a=\"1\">", " a=\"1\" value=\"1\">"), "3:20"},
        {"texts around a child", replaced("\t\t<String", "one<String"), "4:1"},
        {"attributes of the root", replaced("<root>", "<root version=\"1\">"), "2:6"},
        {"attributes and a text of a vector", replaced("<Vector id=\"v\">", "<Vector id=\"v\" size=\"2\">text"), "6:16"},
        {"a comment", replaced("</root>", "<!--note--></root>"), "11:2"},
        {"line ends of \"\\n\"", newLines, "1:40"},
    };
    // The same places are expected whether the store keeps the bytes as stored or mends them.
    for (const bool untrusted : {false, true}) {
        SCOPED_TRACE(untrusted ? "keeping bytes" : "mending them");
        const auto read = [untrusted](const std::string& text) {
            auto store = std::make_shared<PropertyStore>();
            if (untrusted)
                store->SetUntrusted({1 << 20, 1 << 20});
            EXPECT_TRUE(PropertyStore::LoadText(*store, text));
            return store;
        };
        // The store's own text reads back with no difference and prints unchanged.
        EXPECT_EQ(PlaceText(read(base)->FirstDifference(base)), "");
        EXPECT_EQ(read(base)->ToXml(), base);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(PlaceText(read(c.text)->FirstDifference(c.text)), c.place);
        }
    }
}

// An untrusted store holds the bytes of every text as the file stores
// them, also bytes that are not UTF-8 right before a closing quote or "<",
// line ends and white space, and writes them back as they were: what it
// writes reads back the same tree, with nothing left out.
TEST(PropertyStore, AnUntrustedStoreReadsAndWritesTheBytesAsStored)
{
    // The tag, the names and the values carry bytes that are not UTF-8, some right before a
    // closing quote or tag. Mixed line ends, doubled spaces and a value of only white space are
    // there too.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                             "<root><Node\xe9 id=\"n\xff\" a\xe9=\"Jos\xe9\" b=\"cut \xe2\x82\" c=\"\xf0\">"
                             "<String id=\"s\">\xc0\xaf \xed\xa0\x80 \xe0\x82\x80</String>"
                             "<String id=\"lines\">one\r\ntwo\rthree\n</String>"
                             "<String id=\"spaces\">  two  spaces  </String>"
                             "<String id=\"blank\" value=\" \r\n\t\" />"
                             "<Integer id=\"i\">7\xe9</Integer></Node\xe9></root>";
    // Read untrusted, with white space kept, so every byte stays as stored.
    const std::shared_ptr<PropertyStore> store = UntrustedFromText(text);
    const std::shared_ptr<PropertyNode> node = store->GetNode("n\xff");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetType(), "Node\xe9");
    EXPECT_EQ(node->GetString("a\xe9"), "Jos\xe9");
    EXPECT_EQ(node->GetString("b"), "cut \xe2\x82");
    EXPECT_EQ(node->GetString("c"), "\xf0");
    EXPECT_EQ(node->GetString("s"), "\xc0\xaf \xed\xa0\x80 \xe0\x82\x80");
    // Line ends are not turned into "\n" and blanks are not condensed.
    EXPECT_EQ(node->GetString("lines"), "one\r\ntwo\rthree\n");
    EXPECT_EQ(node->GetString("spaces"), "  two  spaces  ");
    EXPECT_EQ(node->GetString("blank"), " \r\n\t");
    EXPECT_EQ(node->GetValue("i")->GetString(), "7\xe9");

    const std::string written = store->ToXml();
    EXPECT_NE(written.find(" a\xe9=\"Jos\xe9\""), std::string::npos);
    // What the store writes must read back into a store that writes the very same text, with every
    // value equal.
    const std::shared_ptr<PropertyStore> reread = UntrustedFromText(written);
    EXPECT_EQ(PlaceText(reread->FirstDifference(written)), "");
    EXPECT_EQ(reread->ToXml(), written);
    const std::shared_ptr<PropertyNode> back = reread->GetNode("n\xff");
    ASSERT_TRUE(back);
    for (const char* id : {"a\xe9", "b", "c", "s", "lines", "spaces", "blank", "i"})
        EXPECT_EQ(back->GetString(id), node->GetString(id)) << id;

    // The game's own data is mended as before.
    EXPECT_EQ(FromText("<root><String id='s'>Jos\xe9</String></root>")->GetString("s"), "Jos\xef\xbf\xbd");
}

// Whatever an untrusted read drops, changes or does not hold makes what
// the store writes differ from the file where it first does; the file as
// the store writes it is the same text. The place is the file's line and
// character (each byte that is not UTF-8 one).
TEST(PropertyStore, AnUntrustedReadFindsWhereTheFileIsNotAsTheStoreWritesIt)
{
    PropertyStore own;
    own.SetUntrusted({1 << 20, 1 << 20});
    own.AddNode("n", "Node")->AddValue(PropertyValue::FromString("a", "1", true));
    own.AddValue(PropertyValue::FromString("s", "x", false));
    // <?xml version="1.0" encoding="utf-8" ?>
    // <root>
    // 	<Node id="n" a="1" />
    // 	<String id="s">x</String>
    // </root>
    const std::string base = own.ToXml();
    ASSERT_EQ(RewrittenFrom(base), "");
    // Inserts text before the first occurrence of before in base. The EXPECT_NE reports an anchor
    // that is not there.
    const auto with = [&base](const std::string& before, const std::string& inserted) {
        std::string text = base;
        const size_t at = text.find(before);
        EXPECT_NE(at, std::string::npos) << before;
        return text.insert(at, inserted);
    };
    const auto replaced = [&base](const std::string& from, const std::string& to) {
        return test::Replaced(base, from, to);
    };
    const struct {
        const char* what;
        std::string text;
        const char* place;
    } cases[] = {
        {"no declaration", replaced("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n", ""), "1:2"},
        {"a byte-order mark", "\xef\xbb\xbf" + base, "1:1"},
        {"U+FEFF after the root's tag", with("\r\n\t<Node", "\xef\xbb\xbf"), "2:7"},
        {"U+FFFE between attributes", with("a=\"1\"", "\xef\xbf\xbe"), "3:15"},
        {"U+FFFF as the only text", replaced(">x<", ">\xef\xbf\xbf<"), "4:17"},
        {"U+FEFF after a byte not UTF-8", replaced(">x<", ">\xff\xef\xbb\xbf<"), "4:18"},
        {"a comment holding a reference", with("</root>", "<!-- &#12 -->"), "5:2"},
        {"a style sheet", with("<root>", "<?xml-stylesheet type=\"text/xsl\" href=\"p.xsl\"?>\r\n"), "2:2"},
        {"a document type", with("<root>", "<!DOCTYPE root>\r\n"), "2:2"},
        {"a root of another tag", replaced("</root>", "</players>").replace(base.find("<root>"), 6, "<players>"),
         "2:2"},
        {"attributes of the root", replaced("<root>", "<root version=\"1\">"), "2:6"},
        {"a second root", base + "<root />", "6:1"},
        {"a text after the root", base + "text", "6:1"},
        {"an \"&\" that starts no reference", replaced(">x<", ">a & b<"), "4:19"},
        {"a named reference", replaced(">x<", ">&#x78;<"), "4:17"},
        {"a reference past U+10FFFF", replaced(">x<", ">&#x110000;<"), "4:17"},
        {"a reference wrapping round", replaced(">x<", ">&#x100000078;<"), "4:17"},
        {"a value of blanks", replaced(">x<", "> \t <"), "4:17"},
        {"a node twice", with("\t<String", "\t<Node id=\"n\" />\r\n"), "3:15"},
        {"blanks between elements", replaced("\r\n\t<String", "\r\n\r\n\t<String"), "4:1"},
        {"character data", replaced(">x<", "><![CDATA[x]]><"), "4:17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RewrittenFrom(c.text), c.place);
    }
}

// Every text the game writes reads back as it was written, and the file
// it writes is the text that the store read from it writes: also texts the
// parser would drop or change as they are (U+FEFF, U+FFFE and U+FFFF
// anywhere, blanks, line ends, references), bytes that are not UTF-8, and
// a tag or name of such bytes.
TEST(PropertyStore, WhatAnUntrustedStoreWritesReadsBackAsWritten)
{
    const std::string values[] = {
        "\xef\xbb\xbf", "\xef\xbf\xbe", "\xef\xbf\xbf", " \xef\xbb\xbf ", "a\xef\xbf\xbf" "b", "\xef\xbb\xbf" "a",
        " lead", "trail ", "two  spaces", " ", "\r\n", "one\r\ntwo", "\t", "\xff\xfe\xe9", "\xe0\x82\x80",
        "&", "&amp;", "&#x41;", "&#65;", "a&#x", "<", "]]>", "\"'", "--", "", std::string("\0", 1),
    };
    PropertyStore store;
    store.SetUntrusted({1 << 20, 1 << 20});
    const std::shared_ptr<PropertyNode> node = store.AddNode("n", "Node\xe9");
    const std::shared_ptr<PropertyVector> vector = store.AddVector("v");
    // Each value is used three ways: as an attribute of the node, as a root-level element, and as
    // the id of a vector entry whose child's id also ends in the value.
    for (size_t i = 0; i < std::size(values); ++i) {
        const std::string id = "v" + std::to_string(i);
        node->AddValue(PropertyValue::FromString(id, values[i], true));
        store.AddValue(PropertyValue::FromString(id, values[i], false));
        vector->AddNode(values[i], "Entry")->AddValue(PropertyValue::FromString("id" + values[i], values[i], false));
    }
    const std::string written = store.ToXml();
    const std::shared_ptr<PropertyStore> read = UntrustedFromText(written);
    // The untrusted read of the written text finds no difference and prints it unchanged.
    EXPECT_EQ(PlaceText(read->FirstDifference(written)), "");
    EXPECT_EQ(read->ToXml(), written);
    const std::shared_ptr<PropertyNode> back = read->GetNode("n");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetType(), "Node\xe9");
    const std::shared_ptr<PropertyVector> entries = read->GetVector("v");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->GetCount(), static_cast<int>(std::size(values)));
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(testing::PrintToString(values[i]));
        const std::string id = "v" + std::to_string(i);
        EXPECT_EQ(back->GetString(id), values[i]);
        EXPECT_EQ(read->GetString(id), values[i]);
        const std::shared_ptr<PropertyNode> entry = entries->GetNode(static_cast<int>(i));
        ASSERT_TRUE(entry);
        // Even an empty id or a single NUL byte comes back as the entry's id.
        EXPECT_EQ(entry->GetId(), values[i]);
        EXPECT_EQ(entry->GetString("id" + values[i]), values[i]);
    }
}

// A store of the game's own data tells where a file differs from what it
// writes wherever their bytes differ, also where the parser reads them
// alike (line ends of one byte, a byte that is not UTF-8, which it mends);
// the very bytes it writes are its own.
TEST(PropertyStore, ATrustedStoreTellsWhereTheBytesDifferFromWhatItWrites)
{
    PropertyStore own;
    FillSample(own);
    const std::string base = own.ToXml();
    ASSERT_EQ(base, kSampleXml);
    std::string lineFeeds = base;
    // Removes the \r of each \r\n. The next search starts at the remaining \n and cannot match it.
    for (size_t at = lineFeeds.find("\r\n"); at != std::string::npos; at = lineFeeds.find("\r\n", at))
        lineFeeds.erase(at, 1);
    const struct {
        const char* what;
        std::string text;
        const char* place; // empty: the same bytes
    } cases[] = {
        {"its own bytes", base, ""},
        {"line ends of one byte", lineFeeds, "1:40"},
        {"a byte that is not UTF-8", test::Replaced(base, "sword", "sw\xe9rd"), "7:14"},
    };
    const std::string root = TempPath("trusted-bytes");
    ASSERT_TRUE(CreateDirectories(root));
    // Files in this case are loaded through a ProfileFolder rooted at the temp folder.
    const ProfileFolder folder(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteText(root + "/file.xml", c.text);
        PropertyStore fromFile;
        PropertyStore::TextDigest read;
        // LoadFile also fills read with a digest of the text it read from the file.
        ASSERT_TRUE(fromFile.LoadFile(folder, "file.xml", 0, &read));
        // The digest equals WrittenDigest only for the file that holds exactly the store's own
        // bytes.
        EXPECT_EQ(read == fromFile.WrittenDigest(), *c.place == '\0');
        EXPECT_EQ(PlaceText(fromFile.FirstDifference(c.text)), c.place);
        PropertyStore fromText;
        ASSERT_TRUE(PropertyStore::LoadText(fromText, c.text));
        // Loading the same text from memory reports the same place as loading it from the file.
        EXPECT_EQ(PlaceText(fromText.FirstDifference(c.text)), c.place);
    }
}
