#pragma once
// The root of a property tree bound to XML files, read and written under a
// storage mode.

#include "engine/core/base/ProfileFolder.h"
#include "engine/script/Property.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlNode;

namespace Ov2 {

class XmlPrinter;

class PropertyStore : public PropertyNode
{
public:
    // What a file from outside the game's data (SetUntrusted) may hold, by
    // its kind: its bytes, known before it is read; and its text as the
    // parser keeps it, counted as the pass over the file goes (every byte,
    // each of XML's five named character references, such as "&apos;", in
    // element texts and attribute values as the character it stands for).
    // The parser keeps a copy of that text beside the file's bytes.
    struct UntrustedBounds
    {
        size_t fileBytes;
        size_t textBytes;
    };
    // Of every such file: its parts (elements, attributes, texts, comments
    // and other markup, each costing the parser and the tree some hundred
    // bytes) and the attributes of one element (the parser compares each
    // with all before it). A file beyond any bound is refused before it is
    // parsed, with one log line, and loads as a file that does not parse.
    static constexpr size_t kUntrustedFileParts = 50000;
    static constexpr size_t kUntrustedElementAttributes = 256;

    // Entries taken one by one into a vector of a store while the store's
    // file, written with them, stays within each bound of its kind: what is
    // read from such a file is written back whole as far as its bounds
    // take it, and what is written of it is read back whole. Each entry
    // counts the bytes and parts the store writes for it.
    class WrittenBudget
    {
    public:
        // The store holds the rest of the file and the vector, still empty;
        // it must outlive the budget.
        WrittenBudget(const PropertyStore& store, const PropertyVector& entries, const UntrustedBounds& bounds);
        // Whether the property, written as the vector's next entry, still
        // fits; it is counted when it does. The vector is not changed.
        bool Take(const AbstractProperty& property);

    private:
        const PropertyStore& m_Store;
        UntrustedBounds m_Bounds;
        // The tabs before each line of an entry.
        size_t m_EntryDepth = 0;
        size_t m_Parts = 0;
        size_t m_Bytes = 0;
    };

    // The name becomes the only file to load and the path to save to; an
    // empty name leaves both empty.
    explicit PropertyStore(const std::string& fileName = std::string());

    std::shared_ptr<AbstractProperty> Clone() const override;
    void CopyFrom(const AbstractProperty& other) override;

    // Reads every file of the list, merging into the tree; true only when all
    // of them loaded. A failed file does not stop the others.
    bool Load();
    // A place in a text: its line and its character in that line, both
    // counted from 1 (a byte that is not UTF-8 is a character of its own).
    struct TextPlace
    {
        size_t line;
        size_t column;
    };

    // A digest of a text: SipHash under the process's key (KeyedHashBytes)
    // of each 4 KB block of the text, folded into the digest of the blocks
    // before it, and the text's length. Texts of one digest are the same
    // text but by a chance that no text chosen without the key improves.
    struct TextDigest
    {
        uint64_t hash = 0;
        size_t length = 0;
        bool operator==(const TextDigest& other) const { return hash == other.hash && length == other.length; }
        bool operator!=(const TextDigest& other) const { return !(*this == other); }
    };
    static TextDigest DigestOf(std::string_view text);

    // Reads one file under the given storage mode (1: the default mode).
    bool LoadFile(const std::string& fileName, int storageMode);
    // The same for a file of the profile folder, named relative to it. When
    // it loads and read is given, that gets the digest of the file's text
    // (deciphered), taken before it is parsed.
    bool LoadFile(const ProfileFolder& folder, const std::string& fileName, int storageMode,
                  TextDigest* read = nullptr);
    // Parses text and merges the document; false when it does not parse.
    static bool LoadText(PropertyStore& store, std::string text);
    // Whether the file is well-formed XML under the store's storage mode;
    // touches nothing and reports nothing.
    static bool CanParse(const std::string& fileName, const PropertyStore& store);
    static bool CanParseText(std::string text);

    // Writes the tree to the path, with the store's storage mode, through
    // the same writer as the Save below, in the folder that holds the path:
    // any file there that this process has neither written nor read whole
    // is kept first. True when the file was written; every failure, also a
    // store without a path, is noted (NoteWriteFailure).
    bool Save() const;
    // Writes the tree into a file of the profile folder, named relative to
    // it (enciphered when the storage mode says so), through
    // ProfileFolder::WriteAtomic, which asks isGameWritten of a file there
    // that this process has neither written nor marked; true when the file
    // was written. An untrusted store writes nothing that it would refuse
    // to read. Every failure is noted (NoteWriteFailure).
    bool Save(const ProfileFolder& folder, const std::string& fileName,
              const ProfileFolder::CheckStored& isGameWritten) const;
    // The XML text that Save writes, before any enciphering. Each text
    // reads back as it is: an untrusted store's bytes as they are, other
    // stores' as UTF-8.
    std::string ToXml() const;
    // Whether Save would write the tree: an untrusted store only within the
    // bounds it is read within.
    bool IsWithinBounds() const;
    // The digest of the text that ToXml gives, printed piece by piece.
    TextDigest WrittenDigest() const;
    // Where the text that ToXml gives first differs from the text, byte for
    // byte: that place in the text; none when they are the same bytes.
    std::optional<TextPlace> FirstDifference(std::string text) const;

    const OvVector<std::string>& GetFiles() const { return m_Files; }
    void AddFile(const std::string& fileName) { m_Files.PushBack(fileName); }
    const std::string& GetPath() const { return m_Path; }
    void SetPath(const std::string& path) { m_Path = path; }
    int GetStorageMode() const { return m_StorageMode; }
    void SetStorageMode(int mode) { m_StorageMode = mode; }
    bool GetPlainElementsAsNodes() const { return m_PlainElementsAsNodes; }
    void SetPlainElementsAsNodes(bool flag) { m_PlainElementsAsNodes = flag; }
    bool GetCondenseWhiteSpace() const { return m_CondenseWhiteSpace; }
    void SetCondenseWhiteSpace(bool flag) { m_CondenseWhiteSpace = flag; }
    bool GetKeepComments() const { return m_KeepComments; }
    void SetKeepComments(bool flag) { m_KeepComments = flag; }
    // Files and texts loaded into an untrusted store are read within the
    // bounds of their kind, and Save writes only a file within them; the
    // game's own data is read whatever its size.
    bool IsUntrusted() const { return m_Untrusted.has_value(); }
    void SetUntrusted(const UntrustedBounds& bounds) { m_Untrusted = bounds; }

protected:
    // Writes the property as the file holds it, its lines indented from
    // depth, to out, which stands inside the element of its parent: with
    // childOfNode set, a value that can be an attribute (IsAttributeValue)
    // becomes one of that element; otherwise it is an element of its own.
    // A node's values that are attributes are written with its element;
    // the root element (the store's) keeps none.
    virtual void WriteXml(const AbstractProperty& property, XmlPrinter& out, size_t depth, bool childOfNode) const;
    // Writes the attribute "id" of the element just begun when the
    // property has an id.
    virtual void WriteIdAttribute(const AbstractProperty& property, XmlPrinter& element) const;
    // Whether a node's child is written as an attribute of the node's
    // element: an untyped value whose id can be an attribute's name and is
    // not "id" (which would be read as the node's own id).
    bool IsAttributeValue(const AbstractProperty& property) const;

private:
    // The text that ToXml gives.
    void PrintFile(XmlPrinter& out) const;
    // LoadFile from the folder, or from the file system when there is none.
    bool LoadFileFrom(const ProfileFolder* folder, const std::string& fileName, int storageMode,
                      TextDigest* read = nullptr);
    // Whether the text is within the bounds of an untrusted store.
    bool WithinBounds(const std::string& xml) const;
    // What Save writes: the XML text, enciphered when the mode says so;
    // false (noted under the shown name) when its bounds would refuse it.
    bool StoredBytes(const std::string& shownName, std::string& bytes) const;
    // Parses the text of the file (empty: no file) and merges the document;
    // false when it does not parse (shown in a message box when
    // reportErrors) or is refused (logged in an untrusted store).
    bool LoadDocument(std::string text, const std::string& fileName, bool reportErrors);
    void Merge(const TiXmlDocument& document);
    // A text of the parsed document as the tree holds it: an untrusted
    // store's bytes as they are stored (see UnescapeBytes).
    std::string Kept(const std::string& parsed) const;
    // The property of the markup; null where the tree holds none.
    PropertyPtr Convert(const TiXmlNode& xml) const;
    void CopyFileFields(const PropertyStore& other);

    OvVector<std::string> m_Files;
    std::string m_Path;
    int m_StorageMode = 1;
    bool m_PlainElementsAsNodes = true;
    bool m_CondenseWhiteSpace = true;
    bool m_KeepComments = false;
    std::optional<UntrustedBounds> m_Untrusted;
};

} // namespace Ov2
