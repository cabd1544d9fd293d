#pragma once
// The root of a property tree bound to XML files, read and written under a
// storage mode.

#include "engine/script/Property.h"

#include <cstddef>
#include <string>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace Ov2 {

class ProfileFolder;

class PropertyStore : public PropertyNode
{
public:
    // What a file from outside the game's data (SetUntrusted) may hold: its
    // bytes; its text as the parser keeps it (each of XML's five named
    // character references, such as "&apos;", in element texts and
    // attribute values counted as the character it stands for); its parts
    // (elements, attributes, texts, comments and other markup, each costing
    // the parser and the tree some hundred bytes); and the attributes of one
    // element (the parser compares each with all before it). A file beyond
    // them is refused before it is parsed, with one log line, and loads as a
    // file that does not parse. The game writes less: a saved game's Lua
    // texts, read up to 8 MB, take at most six times that in the file.
    static constexpr size_t kUntrustedFileBytes = 64u << 20;
    static constexpr size_t kUntrustedTextBytes = 16u << 20;
    static constexpr size_t kUntrustedFileParts = 50000;
    static constexpr size_t kUntrustedElementAttributes = 256;

    // At most what a property costs once the store writes it and reads it
    // back untrusted: its parts, and its bytes in the file (every character
    // of a text counted at its longest escape).
    struct WrittenSize
    {
        size_t parts = 0;
        size_t bytes = 0;
    };
    static WrittenSize MeasureWritten(const AbstractProperty& property);
    // Whether properties of that size, written together, take at most half
    // of each bound of untrusted files: what a player file is read with can
    // always be written back, with room for what play adds.
    static bool WithinHalfTheUntrustedBounds(const WrittenSize& size);

    // The name becomes the only file to load and the path to save to; an
    // empty name leaves both empty.
    explicit PropertyStore(const std::string& fileName = std::string());

    std::shared_ptr<AbstractProperty> Clone() const override;
    void CopyFrom(const AbstractProperty& other) override;

    // Reads every file of the list, merging into the tree; true only when all
    // of them loaded. A failed file does not stop the others.
    bool Load();
    // Reads one file under the given storage mode (1: the default mode).
    bool LoadFile(const std::string& fileName, int storageMode);
    // The same for a file of the profile folder, named relative to it.
    bool LoadFile(const ProfileFolder& folder, const std::string& fileName, int storageMode);
    // Parses text and merges the document; false when it does not parse.
    static bool LoadText(PropertyStore& store, const std::string& text);
    // Whether the file is well-formed XML under the store's storage mode;
    // touches nothing and reports nothing.
    static bool CanParse(const std::string& fileName, const PropertyStore& store);
    static bool CanParseText(const std::string& text);

    // Writes the tree to the path (enciphered when the storage mode says so)
    // through a temporary file; true when the file was written.
    bool Save() const;
    // The same into a file of the profile folder, named relative to it.
    bool Save(const ProfileFolder& folder, const std::string& fileName) const;
    // The XML text that Save writes, before any enciphering.
    std::string ToXml() const;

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
    // bounds above; the game's own data is read whatever its size.
    bool IsUntrusted() const { return m_Untrusted; }
    void SetUntrusted(bool flag) { m_Untrusted = flag; }

protected:
    virtual void WriteXml(const AbstractProperty& property, TiXmlNode& parent, bool childOfNode) const;
    virtual void WriteIdAttribute(const AbstractProperty& property, TiXmlElement& element) const;

private:
    // LoadFile from the folder, or from the file system when there is none.
    bool LoadFileFrom(const ProfileFolder* folder, const std::string& fileName, int storageMode);
    // What Save writes: the XML text, enciphered when the mode says so.
    std::string StoredBytes() const;
    // Parses the text of the file (empty: no file) and merges the document;
    // false when it does not parse (shown in a message box when
    // reportErrors) or is refused (logged in an untrusted store).
    bool LoadDocument(std::string text, const std::string& fileName, bool reportErrors);
    void Merge(const TiXmlDocument& document);
    PropertyPtr Convert(const TiXmlNode& xml) const;
    void CopyFileFields(const PropertyStore& other);

    OvVector<std::string> m_Files;
    std::string m_Path;
    int m_StorageMode = 1;
    bool m_PlainElementsAsNodes = true;
    bool m_CondenseWhiteSpace = true;
    bool m_KeepComments = false;
    bool m_Untrusted = false;
};

} // namespace Ov2
