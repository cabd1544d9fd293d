#include "engine/script/PropertyStore.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/MemoryBuffer.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UserData.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"

#include <tinyxml.h>

#include <mutex>
#include <string>

namespace Ov2 {

namespace {

// TinyXML's white-space setting is process-wide and files are parsed on the
// loader thread too: the setting and the parse it applies to go together.
std::mutex& ParserLock()
{
    static std::mutex lock;
    return lock;
}

// Line ends become "\n" as when TinyXML reads a file itself.
std::string NormalizeLineEnds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

// The parser and the tree walks recurse per level, so a text nested deeper
// than a tree may be is turned away before it could exhaust the stack.
const int kMaxNesting = AbstractProperty::kMaxNesting;

// Whether elements nest deeper than kMaxNesting. Comments, declarations and
// character data are skipped; a malformed text may count deeper than it is,
// which only turns it away sooner.
bool NestsTooDeeply(const std::string& text)
{
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos)
    {
        const char* end = nullptr;
        if (text.compare(i, 4, "<!--") == 0)
            end = "-->";
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            end = "]]>";
        else if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0)
            end = ">";
        if (end)
        {
            i = text.find(end, i + 2);
            if (i == std::string::npos)
                return false;
            i += std::char_traits<char>::length(end);
            continue;
        }
        if (text.compare(i, 2, "</") == 0)
        {
            // The parser reads a closing tag outside every element as markup
            // of its own, so it never lowers the depth below the top level.
            if (depth > 0)
                --depth;
            i += 2;
            continue;
        }
        size_t j = i + 1;
        char quote = 0;
        for (; j < text.size(); ++j)
        {
            const char c = text[j];
            if (quote)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (j >= text.size())
            return false;
        if (text[j - 1] != '/' && ++depth > kMaxNesting)
            return true;
        i = j + 1;
    }
    return false;
}

const size_t kParserOverread = 8;

struct ParseError
{
    int row = 1;
    int column = 1;
    std::string description;
};

// Parses text into document; a document without a root element does not
// count as parsed. condense is applied when given.
bool Parse(TiXmlDocument& document, const std::string& text, const bool* condense, ParseError* error = nullptr)
{
    // Files declare UTF-8; a byte that is not (a name typed in another
    // encoding by another program) would make the parser take the bytes
    // after it, a closing quote among them, as part of one character.
    const std::string normalized = NormalizeLineEnds(ToValidUTF8(text));
    if (NestsTooDeeply(normalized))
    {
        if (error)
            error->description = "Elements nest too deeply.";
        return false;
    }
    // Reading UTF-8, the parser steps over a whole character as its lead
    // byte announces it (up to four bytes), also over the terminating zero
    // of a text cut inside one; zeros enough for the longest step keep it
    // inside the buffer.
    const std::string padded = normalized + std::string(kParserOverread, '\0');
    bool parsed;
    {
        std::lock_guard<std::mutex> guard(ParserLock());
        if (condense)
            TiXmlBase::SetCondenseWhiteSpace(*condense);
        document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        parsed = !document.Error() && document.RootElement();
    }
    if (!parsed && error)
    {
        if (document.Error())
        {
            error->row = document.ErrorRow();
            error->column = document.ErrorCol();
            error->description = document.ErrorDesc();
        }
        else
        {
            error->description = "Error document empty.";
        }
    }
    return parsed;
}

int EffectiveMode(int mode)
{
    return (mode & kStorageUseDefault) ? GetDefaultStorageMode() : mode;
}

bool ReadWhole(const std::string& fileName, int mode, std::string& text)
{
    MemoryBuffer_t<unsigned char> buffer;
    if (!ReadFile(fileName, buffer, mode))
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
    return true;
}

bool IsValueType(const std::string& tag)
{
    return tag == "Integer" || tag == "Double" || tag == "Float" || tag == "Boolean" || tag == "String";
}

// Whether the parser reads text back as a tag or attribute name: a letter,
// "_" or a multi-byte character first, then also digits, "-", "." and ":".
// Anything else would make the saved file unreadable.
bool IsXmlName(const std::string& text)
{
    if (text.empty() || !IsValidUTF8(text))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
        const bool later = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        if (!letter && (i == 0 || !later))
            return false;
    }
    return true;
}

const char* Attribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// The first text child of an element, or null.
const TiXmlText* FirstText(const TiXmlElement& element)
{
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
        if (const TiXmlText* text = child->ToText())
            return text;
    return nullptr;
}

} // namespace

PropertyStore::PropertyStore(const std::string& fileName) : PropertyNode(std::string(), "root"), m_Path(fileName)
{
    if (!fileName.empty())
        m_Files.PushBack(fileName);
}

void PropertyStore::CopyFileFields(const PropertyStore& other)
{
    if (&other == this)
        return;
    m_Files = other.m_Files;
    m_Path = other.m_Path;
    m_StorageMode = other.m_StorageMode;
    m_PlainElementsAsNodes = other.m_PlainElementsAsNodes;
    m_CondenseWhiteSpace = other.m_CondenseWhiteSpace;
    m_KeepComments = other.m_KeepComments;
}

std::shared_ptr<AbstractProperty> PropertyStore::Clone() const
{
    auto copy = std::make_shared<PropertyStore>();
    copy->CopyFileFields(*this);
    for (const PropertyPtr& child : GetIndexedChildren())
        copy->Add(child->Clone());
    return copy;
}

void PropertyStore::CopyFrom(const AbstractProperty& other)
{
    PropertyNode::CopyFrom(other);
    if (auto store = dynamic_cast<const PropertyStore*>(&other))
        CopyFileFields(*store);
}

// --- Reading ----------------------------------------------------------------

bool PropertyStore::Load()
{
    bool all = true;
    // A copy: a file list is not changed by loading, but stay safe if it is.
    const OvVector<std::string> files = m_Files;
    for (const std::string& file : files)
        if (!LoadFile(file, m_StorageMode))
            all = false;
    return all;
}

bool PropertyStore::LoadFile(const std::string& fileName, int storageMode)
{
    const std::string name = NormalizePath(fileName);
    const int mode = EffectiveMode(storageMode);
    std::string text;
    if (mode != 0)
    {
        if (!ReadWhole(name, mode, text))
        {
            LogPrintf("The %s file '%s' couldn't be loaded.\n", (mode & kStorageEnciphered) ? "ENCRYPTED" : "ZIP",
                      name.c_str());
            return false;
        }
        return LoadText(*this, text);
    }

    if (!FileExists(name))
    {
        if (FileExists(GetStorageFileName(name, kStorageEnciphered)))
        {
            LogMessage(std::string(), "The file '" + name + "' could not be found." + " Trying the encrypted version...\n");
            return LoadFile(name, kStorageEnciphered);
        }
        ShowMessageBox(name, "XML file not found.");
        return false;
    }

    ReadWhole(name, 0, text); // an empty or unreadable file parses as an empty document
    TiXmlDocument document;
    ParseError error;
    if (!Parse(document, text, &m_CondenseWhiteSpace, &error))
    {
        ShowMessageBox(StringFormat("%s\\%s(%d) : column %d: \"%s\"", GetCurrentDirectory().c_str(), name.c_str(),
                                    error.row, error.column, error.description.c_str()),
                       "Error loading XML file.");
        return false;
    }
    Merge(document);
    return true;
}

bool PropertyStore::LoadText(PropertyStore& store, const std::string& text)
{
    TiXmlDocument document;
    if (!Parse(document, text, &store.m_CondenseWhiteSpace))
        return false;
    store.Merge(document);
    return true;
}

bool PropertyStore::CanParse(const std::string& fileName, const PropertyStore& store)
{
    const std::string name = NormalizePath(fileName);
    const int mode = EffectiveMode(store.m_StorageMode);
    if (!(mode & kStorageArchive) && !FileExists(GetStorageFileName(name, mode)))
        return false;
    std::string text;
    ReadWhole(name, mode, text);
    TiXmlDocument document;
    return Parse(document, text, nullptr);
}

bool PropertyStore::CanParseText(const std::string& text)
{
    TiXmlDocument document;
    return Parse(document, text, nullptr);
}

void PropertyStore::Merge(const TiXmlDocument& document)
{
    for (const TiXmlElement* top = document.FirstChildElement(); top; top = top->NextSiblingElement())
        for (const TiXmlNode* child = top->FirstChild(); child; child = child->NextSibling())
            Add(Convert(*child)); // Add ignores the null of a skipped child
}

PropertyPtr PropertyStore::Convert(const TiXmlNode& xml) const
{
    if (const TiXmlComment* comment = xml.ToComment())
        return m_KeepComments ? PropertyValue::FromComment(comment->ValueStr()) : nullptr;
    const TiXmlElement* element = xml.ToElement();
    if (!element)
        return nullptr;

    const std::string& tag = element->ValueStr();
    const std::string id = Attribute(*element, "id");
    if (tag == "Vector")
    {
        auto vector = std::make_shared<PropertyVector>(id);
        for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
            vector->Add(Convert(*child));
        return vector;
    }

    const TiXmlText* text = FirstText(*element);
    const bool isValue = IsValueType(tag);
    const TiXmlNode* first = element->FirstChild();
    if (isValue || (!m_PlainElementsAsNodes && (!first || first->ToText())))
    {
        // Element text wins over a "value" attribute.
        const std::string content = text ? text->ValueStr() : std::string(Attribute(*element, "value"));
        if (isValue)
            return std::make_shared<PropertyValue>(id, tag, content);
        return std::make_shared<PropertyValue>(tag, std::string(), content);
    }

    auto node = std::make_shared<PropertyNode>(id, tag);
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        if (attribute->NameTStr() != "id")
            node->Add(PropertyValue::FromString(attribute->NameTStr(), attribute->ValueStr(), true));
    if (text && m_PlainElementsAsNodes)
        node->Add(PropertyValue::FromString("value", text->ValueStr(), false));
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        node->Add(Convert(*child));
    return node;
}

// --- Writing ----------------------------------------------------------------

void PropertyStore::WriteIdAttribute(const AbstractProperty& property, TiXmlElement& element) const
{
    if (!property.GetId().empty())
        element.SetAttribute("id", ToValidUTF8(property.GetId()));
}

void PropertyStore::WriteXml(const AbstractProperty& property, TiXmlNode& parent, bool childOfNode) const
{
    if (property.IsComment())
    {
        if (m_KeepComments)
            parent.LinkEndChild(new TiXmlComment(ToValidUTF8(property.GetId()).c_str()));
        return;
    }
    if (property.IsValue())
    {
        const auto& value = static_cast<const PropertyValue&>(property);
        TiXmlElement* parentElement = parent.ToElement();
        // A name that cannot be an attribute, or would be read as the
        // parent's own id, is kept as an element.
        if (childOfNode && value.GetType().empty() && m_PlainElementsAsNodes && parentElement &&
            IsXmlName(value.GetId()) && value.GetId() != "id")
        {
            parentElement->SetAttribute(value.GetId(), ToValidUTF8(value.GetString()));
            return;
        }
        auto* element = new TiXmlElement(IsXmlName(value.GetType()) ? value.GetType() : std::string("String"));
        parent.LinkEndChild(element);
        WriteIdAttribute(value, *element);
        element->LinkEndChild(new TiXmlText(ToValidUTF8(value.GetString())));
        return;
    }

    // A node whose type is no tag name is written as a plain "Node".
    auto* element = new TiXmlElement(IsXmlName(property.GetType()) ? property.GetType() : std::string("Node"));
    parent.LinkEndChild(element);
    WriteIdAttribute(property, *element);
    if (property.IsVector())
    {
        for (const PropertyPtr& child : static_cast<const PropertyVector&>(property).GetElements())
            WriteXml(*child, *element, false);
    }
    else
    {
        // Attributes of the root element are not read back, so the store's
        // own untyped values are written as elements.
        const bool asAttributes = &property != this;
        for (const PropertyPtr& child : static_cast<const PropertyNode&>(property).GetChildren())
            WriteXml(*child, *element, asAttributes);
    }
}

std::string PropertyStore::ToXml() const
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
    WriteXml(*this, document, false);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return printer.Str();
}

bool PropertyStore::Save() const
{
    if (m_Path.empty())
        return false;
    std::string bytes = ToXml();
    const int mode = EffectiveMode(m_StorageMode);
    if ((mode & kStorageEnciphered) && !bytes.empty())
        CipherBuffer(&bytes[0], bytes.size());
    const std::string fileName = GetStorageFileName(m_Path, m_StorageMode);
    if (!WriteFileAtomic(fileName, bytes.data(), bytes.size()))
        return false;
    GrantEveryoneAccess(fileName);
    return true;
}

} // namespace Ov2
