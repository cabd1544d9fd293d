#include "engine/script/PropertyStore.h"

#include "engine/core/base/FileUtils.h"
#include "engine/core/base/Cipher.h"
#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"
#include "engine/core/base/UserData.h"
#include "engine/core/base/StringUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/MessageBox.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>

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
void NormalizeLineEnds(std::string& text)
{
    size_t out = text.find('\r');
    if (out == std::string::npos)
        return;
    size_t in = out;
    while (in < text.size())
    {
        // text[in] is a "\r": the line end and the text up to the next one.
        text[out++] = '\n';
        in += in + 1 < text.size() && text[in + 1] == '\n' ? 2 : 1;
        const size_t next = std::min(text.find('\r', in), text.size());
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(in), text.begin() + static_cast<std::ptrdiff_t>(next),
                  text.begin() + static_cast<std::ptrdiff_t>(out));
        out += next - in;
        in = next;
    }
    text.resize(out);
}

// The parser and the tree walks recurse per level, so a text nested deeper
// than a tree may be is turned away before it could exhaust the stack.
const int kMaxNesting = AbstractProperty::kMaxNesting;

// What a text may hold to be given to the parser; SIZE_MAX bounds nothing.
struct MarkupBounds
{
    size_t bytes = SIZE_MAX;
    // What the parser keeps of the text (see PropertyStore).
    size_t textBytes = SIZE_MAX;
    // Elements, attributes, texts, comments and other markup.
    size_t parts = SIZE_MAX;
    // Of one element: the parser compares each with all before it.
    size_t attributes = SIZE_MAX;
    // Bytes that are not UTF-8 are escaped rather than mended, and line ends
    // stay as they are: the tree holds the text as it is stored.
    bool keepsBytes = false;
};

MarkupBounds BoundsFor(const std::optional<PropertyStore::UntrustedBounds>& untrusted)
{
    MarkupBounds bounds;
    if (untrusted)
    {
        bounds.bytes = untrusted->fileBytes;
        bounds.textBytes = untrusted->textBytes;
        bounds.parts = PropertyStore::kUntrustedFileParts;
        bounds.attributes = PropertyStore::kUntrustedElementAttributes;
        bounds.keepsBytes = true;
    }
    return bounds;
}

std::string TooLarge(const MarkupBounds& bounds)
{
    return StringFormat("The file holds more than %zu bytes.", bounds.bytes);
}

// The parser's white space: a text of nothing else makes no node.
const char kWhiteSpace[] = " \t\n\v\f\r";

// The length of the character reference at text[at] that the parser reads
// as one character ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;"); 0 when
// none starts there.
size_t NamedReferenceAt(const std::string& text, size_t at)
{
    const std::string_view rest = std::string_view(text).substr(at + 1);
    const auto starts = [&rest](std::string_view name) { return rest.compare(0, name.size(), name) == 0; };
    switch (rest.empty() ? '\0' : rest[0])
    {
    case 'a':
        return starts("amp;") ? 5 : starts("apos;") ? 6 : 0;
    case 'l':
        return starts("lt;") ? 4 : 0;
    case 'g':
        return starts("gt;") ? 4 : 0;
    case 'q':
        return starts("quot;") ? 6 : 0;
    default:
        return 0;
    }
}

// Whether an element's name starts at text[at], as the parser tells an
// element from other markup: a letter, "_" or any byte from 127 up.
bool StartsElementName(const std::string& text, size_t at)
{
    const unsigned char c = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 127;
}

bool IsDigit(char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Whether a numeric character reference at text[at] ("&#") is one the
// parser reads in place: "&#" digits ";" or "&#x" hex digits ";". Of any
// other, it takes all back from the next ";" to a "#" or an "x" for one
// character, also markup and quotes that the pass over the text counts.
bool IsNumericReferenceAt(std::string_view text, size_t at)
{
    size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    const size_t digits = hex ? ++i : i;
    while (i < text.size() && IsDigit(text[i], hex))
        ++i;
    return i > digits && i < text.size() && text[i] == ';';
}

const char kMalformedReference[] = "The file holds a malformed character reference.";

// Whether the parser reads the markup at text[at] as a declaration: "<?xml"
// in any case, also as the start of another name.
bool IsDeclarationAt(const std::string& text, size_t at)
{
    return text.size() - at >= 5 && strncasecmp(text.c_str() + at, "<?xml", 5) == 0;
}

// Whether the parser ends the declaration at the first ">" after it, as the
// pass over the markup does: it reads a quoted value after "=" up to its
// closing quote, and a value of one of its attribute names wherever white
// space parts what it reads over. So each quote must open a value after
// "=" and close before that ">", no white space in a value may come before
// such a name, and each numeric reference must be read in place.
// declaration runs from "<?xml" up to that ">".
bool EndsAtFirstClose(std::string_view declaration)
{
    for (size_t at = declaration.find("&#"); at != std::string_view::npos; at = declaration.find("&#", at + 2))
        if (!IsNumericReferenceAt(declaration, at))
            return false;
    for (size_t quote = declaration.find_first_of("\"'"); quote != std::string_view::npos;
         quote = declaration.find_first_of("\"'", quote + 1))
    {
        const size_t before = declaration.find_last_not_of(kWhiteSpace, quote - 1);
        const size_t close = declaration.find(declaration[quote], quote + 1);
        if (before == std::string_view::npos || declaration[before] != '=' || close == std::string_view::npos)
            return false;
        std::string value(declaration.substr(quote + 1, close - quote - 1));
        const size_t space = value.find_first_of(kWhiteSpace);
        if (space != std::string::npos)
        {
            std::transform(value.begin(), value.end(), value.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            for (const char* name : {"version", "encoding", "standalone"})
                if (value.find(name, space) != std::string::npos)
                    return false;
        }
        quote = close;
    }
    return true;
}

// Why the text must not be parsed: elements nested deeper than kMaxNesting,
// or more of it than the bounds allow; empty when it may be, keptBytes then
// being what the parser keeps of it. Counts what the parser would make of
// the text: a malformed text may count more than it holds, which only
// turns it away sooner. Bytes that are not UTF-8 count as they are: the
// parser reads their mended or escaped text, which differs only in them.
std::string MarkupOverBounds(const std::string& text, const MarkupBounds& bounds, size_t& keptBytes)
{
    const std::string tooManyParts =
        StringFormat("The file holds more than %zu elements, attributes and texts.", bounds.parts);
    int depth = 0;
    size_t parts = 0;
    // Element texts and attribute values keep each named reference as the
    // one character it stands for; every other byte is kept as it is. The
    // pass never looks past the first byte at which what is kept would
    // pass its bound.
    size_t saved = 0;
    const auto limit = [&]() {
        return bounds.textBytes >= text.size() - saved ? text.size() : bounds.textBytes + saved + 1;
    };
    const auto within = [&]() { return std::string_view(text.data(), limit()); };
    // A numeric reference in a text or a value that the parser reads
    // otherwise than in place stops the pass.
    bool malformedReference = false;
    // Where the pass found no markup that it looked for: at the end of the
    // text, or at its limit.
    const auto stopped = [&]() {
        if (malformedReference)
            return std::string(kMalformedReference);
        if (limit() < text.size())
            return StringFormat("The file holds more than %zu bytes of text.", bounds.textBytes);
        keptBytes = text.size() - saved;
        return std::string();
    };
    // The first stop at or after from, the named references before it
    // read; npos when the pass stops first.
    const auto readText = [&](size_t from, char stop) {
        for (size_t at = from;; ++at)
        {
            if (at >= limit())
                return std::string::npos;
            if (text[at] == stop)
                return at;
            if (text[at] != '&')
                continue;
            if (const size_t length = NamedReferenceAt(text, at))
                saved += length - 1;
            else if (text.compare(at + 1, 1, "#") == 0 && !IsNumericReferenceAt(text, at))
            {
                malformedReference = true;
                return std::string::npos;
            }
        }
    };
    size_t i = 0;
    for (;;)
    {
        const size_t open = readText(i, '<');
        const size_t textEnd = open == std::string::npos ? limit() : open;
        if (std::string_view(text.data(), textEnd).find_first_not_of(kWhiteSpace, i) != std::string::npos &&
            ++parts > bounds.parts)
            return tooManyParts;
        if (open == std::string::npos)
            return stopped();
        i = open;
        // Markup other than an element's tag: comments, character data,
        // closing tags, and whatever else the parser keeps up to a ">" (a
        // declaration, or "<" followed by anything but a name).
        const char* end = ">";
        size_t from = i + 1;
        if (text.compare(i, 4, "<!--") == 0)
        {
            end = "-->";
            from = i + 4;
        }
        else if (text.compare(i, 9, "<![CDATA[") == 0)
        {
            end = "]]>";
            from = i + 9;
        }
        else if (StartsElementName(text, i + 1))
        {
            end = nullptr;
        }
        if (end)
        {
            // The parser reads a closing tag outside every element as markup
            // of its own: it never lowers the depth below the top level.
            if (text[i + 1] == '/' && depth > 0)
                --depth;
            else if (++parts > bounds.parts)
                return tooManyParts;
            const size_t close = within().find(end, from);
            if (close == std::string::npos)
                return stopped();
            if (IsDeclarationAt(text, i) && !EndsAtFirstClose(std::string_view(text).substr(i, close - i)))
                return "The file holds a malformed declaration.";
            i = close + std::char_traits<char>::length(end);
            continue;
        }
        if (++parts > bounds.parts)
            return tooManyParts;
        // An element's tag: each attribute takes one "=" outside its quotes.
        size_t attributes = 0;
        size_t j = i + 1;
        for (; j < limit() && text[j] != '>'; ++j)
        {
            const char c = text[j];
            if (c == '"' || c == '\'')
            {
                j = readText(j + 1, c);
                if (j == std::string::npos)
                    return stopped();
            }
            else if (c == '=')
            {
                if (++attributes > bounds.attributes)
                    return StringFormat("An element holds more than %zu attributes.", bounds.attributes);
                if (++parts > bounds.parts)
                    return tooManyParts;
            }
        }
        if (j >= limit())
            return stopped();
        if (text[j - 1] != '/' && ++depth > kMaxNesting)
            return "Elements nest too deeply.";
        i = j + 1;
    }
}

// Why the text must not be parsed under the bounds (see MarkupOverBounds),
// its size once mended counted too; empty when it may be, validSize then
// being its ValidUTF8Size.
std::string OverBounds(const std::string& text, const MarkupBounds& bounds, size_t& validSize)
{
    if (text.size() > bounds.bytes)
        return TooLarge(bounds);
    size_t keptBytes = 0;
    const std::string why = MarkupOverBounds(text, bounds, keptBytes);
    if (!why.empty())
        return why;
    // Each byte that is not UTF-8 becomes three: U+FFFD or its escape.
    validSize = ValidUTF8Size(text);
    if (validSize > bounds.bytes)
        return TooLarge(bounds);
    if (keptBytes + (validSize - text.size()) > bounds.textBytes)
        return StringFormat("The file holds more than %zu bytes of text.", bounds.textBytes);
    return std::string();
}

// Where printed text goes, piece by piece.
class TextSink
{
public:
    virtual ~TextSink() = default;
    virtual void Put(std::string_view piece) = 0;
};

class StringSink : public TextSink
{
public:
    void Put(std::string_view piece) override { text.append(piece); }
    std::string text;
};

class ByteCount : public TextSink
{
public:
    void Put(std::string_view piece) override { bytes += piece.size(); }
    size_t bytes = 0;
};

// The digest of text as it comes (PropertyStore::TextDigest).
class DigestSink : public TextSink
{
public:
    void Put(std::string_view piece) override
    {
        m_Length += piece.size();
        while (!piece.empty())
        {
            const size_t taken = std::min(piece.size(), kBlock - m_Block.size());
            m_Block.append(piece.substr(0, taken));
            piece.remove_prefix(taken);
            if (m_Block.size() == kBlock)
                Fold();
        }
    }

    PropertyStore::TextDigest Digest()
    {
        Fold();
        return {m_Digest, m_Length};
    }

private:
    static constexpr size_t kBlock = 4096;
    void Fold()
    {
        const uint64_t folded[] = {m_Digest, KeyedHashBytes(m_Block.data(), m_Block.size())};
        m_Digest = KeyedHashBytes(folded, sizeof folded);
        m_Block.clear();
    }

    std::string m_Block;
    uint64_t m_Digest = 0;
    size_t m_Length = 0;
};

// The characters the parser skips before a name and between markup as it
// skips white space (U+FEFF, U+FFFE and U+FFFF), and their references.
struct SkippedCharacter
{
    const char* bytes;
    const char* reference;
};
const SkippedCharacter kSkippedCharacters[] = {
    {"\xEF\xBB\xBF", "&#xFEFF;"}, {"\xEF\xBF\xBE", "&#xFFFE;"}, {"\xEF\xBF\xBF", "&#xFFFF;"}};

} // namespace

// Prints markup as a saved file holds it to a sink, piece by piece, never
// holding the whole text: as the parser's own printer prints it,
// tab-indented, with "\r\n" line breaks, each text as the file holds it
// (an untrusted store's bytes as they are, other stores' as UTF-8, each
// byte that is not replaced by U+FFFD), except that each skipped character
// of a text or value is written as its reference, which reads back as that
// character. It counts the parts it prints as an untrusted read counts
// them: each element, attribute, text, comment and declaration.
class XmlPrinter
{
public:
    XmlPrinter(TextSink& sink, bool keepsBytes) : m_Sink(sink), m_KeepsBytes(keepsBytes) {}

    void Put(std::string_view markup) { m_Sink.Put(markup); }
    void Indent(size_t depth)
    {
        for (size_t i = 0; i < depth; ++i)
            m_Sink.Put("\t");
    }
    void LineBreak() { m_Sink.Put("\r\n"); }
    // A name or comment, as it is.
    void PutRaw(const std::string& text)
    {
        if (m_KeepsBytes)
            m_Sink.Put(text);
        else
            m_Sink.Put(ToValidUTF8(text));
    }
    // A text, with the five markup characters as named references, each
    // control character and skipped character as a numeric one.
    void PutText(const std::string& text)
    {
        if (m_KeepsBytes)
            PutEncoded(text);
        else
            PutEncoded(ToValidUTF8(text));
    }
    // An attribute of an element, after a space; quoted in apostrophes when
    // the value holds a quote.
    void PutAttribute(const std::string& name, const std::string& value)
    {
        ++parts;
        const char* quote = value.find('"') == std::string::npos ? "\"" : "'";
        m_Sink.Put(" ");
        PutText(name);
        m_Sink.Put("=");
        m_Sink.Put(quote);
        PutText(value);
        m_Sink.Put(quote);
    }

    size_t parts = 0;

private:
    void PutEncoded(const std::string& text)
    {
        const size_t kPiece = 4096;
        std::string encoded;
        encoded.reserve(kPiece + 16);
        for (size_t i = 0; i < text.size(); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const auto skipped =
                std::find_if(std::begin(kSkippedCharacters), std::end(kSkippedCharacters),
                             [&](const SkippedCharacter& s) { return text.compare(i, 3, s.bytes) == 0; });
            if (skipped != std::end(kSkippedCharacters))
            {
                encoded += skipped->reference;
                i += 2;
            }
            else if (c == '&')
                encoded += "&amp;";
            else if (c == '<')
                encoded += "&lt;";
            else if (c == '>')
                encoded += "&gt;";
            else if (c == '"')
                encoded += "&quot;";
            else if (c == '\'')
                encoded += "&apos;";
            else if (c < 32)
                encoded += StringFormat("&#x%02X;", c);
            else
                encoded += static_cast<char>(c);
            if (encoded.size() >= kPiece)
            {
                m_Sink.Put(encoded);
                encoded.clear();
            }
        }
        m_Sink.Put(encoded);
    }

    TextSink& m_Sink;
    const bool m_KeepsBytes;
};

namespace {

// The one log line of a refused file (empty: a text of no file).
void LogRefusal(const std::string& fileName, const std::string& why)
{
    if (fileName.empty())
        LogPrintf("Refused an XML text: %s\n", why.c_str());
    else
        LogPrintf("Refused the file '%s': %s\n", fileName.c_str(), why.c_str());
}

const size_t kParserOverread = 8;

struct ParseError
{
    int row = 1;
    int column = 1;
    std::string description;
    // Turned away before parsing, by its size or its markup.
    bool refused = false;
};

// Makes text, of ValidUTF8Size validSize, what the parser reads of it.
// Files declare UTF-8; a byte that is not (a name typed in another encoding
// by another program) would make the parser take the bytes after it, a
// closing quote among them, as part of one character. It is mended in
// place, in the room ReadWhole leaves, or escaped where the tree keeps the
// bytes (UnescapeBytes gives them back).
void AsTheParserReads(std::string& text, size_t validSize, const MarkupBounds& bounds)
{
    if (bounds.keepsBytes)
    {
        EscapeBytesInPlace(text, validSize);
    }
    else
    {
        MendUTF8InPlace(text, validSize);
        NormalizeLineEnds(text);
    }
}

// Parses text into document; a document without a root element does not
// count as parsed. condense is applied when given. The text is taken over,
// so that it is freed once the document is made.
bool Parse(TiXmlDocument& document, std::string text, const bool* condense, const MarkupBounds& bounds,
           ParseError* error = nullptr)
{
    auto refuse = [error](const std::string& why) {
        if (error)
        {
            error->description = why;
            error->refused = true;
        }
        return false;
    };
    size_t validSize = 0;
    const std::string why = OverBounds(text, bounds, validSize);
    if (!why.empty())
        return refuse(why);
    AsTheParserReads(text, validSize, bounds);
    // Reading UTF-8, the parser steps over a whole character as its lead
    // byte announces it (up to four bytes), also over the terminating zero
    // of a text cut inside one; zeros enough for the longest step keep it
    // inside the buffer.
    text.append(kParserOverread, '\0');
    bool whole;
    {
        std::lock_guard<std::mutex> guard(ParserLock());
        if (condense)
            TiXmlBase::SetCondenseWhiteSpace(*condense);
        // Kept bytes are read as UTF-8 whatever the file declares, so that
        // a character reference means the same in every file.
        document.Parse(text.c_str(), nullptr, bounds.keepsBytes ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_UNKNOWN);
        whole = !document.Error() && document.RootElement();
    }
    if (!whole && error)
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
    return whole;
}

int EffectiveMode(int mode)
{
    return (mode & kStorageUseDefault) ? GetDefaultStorageMode() : mode;
}

// The whole file (of the folder, when there is one) as text, within the
// bounds' bytes; empty unless it was read.
FileRead ReadWhole(const ProfileFolder* folder, const std::string& fileName, int mode, const MarkupBounds& bounds,
                   std::string& text)
{
    const auto memory = [&](size_t length) {
        // Room for what Parse appends, so that the text is not copied again:
        // a file within bounds is mended in place up to the bound (three
        // bytes for each that is not UTF-8). Room that mending does not use
        // is never touched, and costs no memory.
        const size_t mendingRoom = bounds.bytes == SIZE_MAX ? 0 : std::min(2 * length, bounds.bytes - length);
        text.reserve(length + mendingRoom + kParserOverread);
        text.resize(length);
        return reinterpret_cast<unsigned char*>(&text[0]);
    };
    const FileRead read = folder ? ReadFileWithin(*folder, fileName, mode, bounds.bytes, memory)
                                 : ReadFileWithin(fileName, mode, bounds.bytes, memory);
    if (read != FileRead::kRead)
        text.clear();
    return read;
}

bool IsValueType(const std::string& tag)
{
    return tag == "Integer" || tag == "Double" || tag == "Float" || tag == "Boolean" || tag == "String";
}

// Whether the parser reads text back as a tag or attribute name, as it
// tells a name (StartsElementName): a letter, "_" or a byte from 127 up
// first, then also digits, "-", "." and ":". Anything else would make the
// saved file unreadable; a name holds no skipped character, which the
// parser would skip before it and which the printed file holds as a
// reference (XmlPrinter).
bool IsXmlName(const std::string& text)
{
    if (text.empty())
        return false;
    for (const SkippedCharacter& skipped : kSkippedCharacters)
        if (text.find(skipped.bytes) != std::string::npos)
            return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool later = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
        if (!StartsElementName(text, i) && (i == 0 || !later))
            return false;
    }
    return true;
}

// The tag of a node's element: its type, or "Node" when that is no tag name.
std::string NodeTag(const AbstractProperty& property)
{
    return IsXmlName(property.GetType()) ? property.GetType() : std::string("Node");
}

// The attribute's value, all of it (a character reference may put a zero
// byte in it); empty when the element has none.
std::string Attribute(const TiXmlElement& element, const char* name)
{
    const std::string* value = element.Attribute(std::string(name));
    return value ? *value : std::string();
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
    m_Untrusted = other.m_Untrusted;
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
    return LoadFileFrom(nullptr, fileName, storageMode);
}

bool PropertyStore::LoadFile(const ProfileFolder& folder, const std::string& fileName, int storageMode,
                             TextDigest* read)
{
    return LoadFileFrom(&folder, fileName, storageMode, read);
}

bool PropertyStore::LoadFileFrom(const ProfileFolder* folder, const std::string& fileName, int storageMode,
                                 TextDigest* read)
{
    const std::string name = NormalizePath(fileName);
    const std::string shown = folder ? folder->PathOf(name) : name;
    const int mode = EffectiveMode(storageMode);
    if (!folder && mode == 0 && !FileExists(name))
    {
        if (FileExists(GetStorageFileName(name, kStorageEnciphered)))
        {
            LogMessage(std::string(), "The file '" + name + "' could not be found." + " Trying the encrypted version...\n");
            return LoadFile(name, kStorageEnciphered);
        }
        ShowMessageBox(name, "XML file not found.");
        return false;
    }
    const MarkupBounds bounds = BoundsFor(m_Untrusted);
    std::string text;
    const FileRead whole = ReadWhole(folder, name, mode, bounds, text);
    if (whole == FileRead::kTooLarge)
    {
        LogRefusal(shown, TooLarge(bounds));
        return false;
    }
    if (mode != 0 && whole != FileRead::kRead)
    {
        LogPrintf("The %s file '%s' couldn't be loaded.\n", (mode & kStorageEnciphered) ? "ENCRYPTED" : "ZIP",
                  shown.c_str());
        return false;
    }
    const TextDigest digest = read ? DigestOf(text) : TextDigest();
    // An empty or unreadable plain file parses as an empty document.
    if (!LoadDocument(std::move(text), shown, !folder && mode == 0))
        return false;
    if (read)
        *read = digest;
    return true;
}

bool PropertyStore::LoadText(PropertyStore& store, std::string text)
{
    return store.LoadDocument(std::move(text), std::string(), false);
}

bool PropertyStore::LoadDocument(std::string text, const std::string& fileName, bool reportErrors)
{
    TiXmlDocument document;
    ParseError error;
    if (!Parse(document, std::move(text), &m_CondenseWhiteSpace, BoundsFor(m_Untrusted), &error))
    {
        if (error.refused && m_Untrusted)
            LogRefusal(fileName, error.description);
        else if (reportErrors)
            ShowMessageBox(StringFormat("%s\\%s(%d) : column %d: \"%s\"", GetCurrentDirectory().c_str(),
                                        fileName.c_str(), error.row, error.column, error.description.c_str()),
                           "Error loading XML file.");
        return false;
    }
    Merge(document);
    return true;
}

namespace {

// The place of text[at] in the text: its line, and its character in that
// line (a byte that is not UTF-8 is escaped into a character of its own).
PropertyStore::TextPlace PlaceIn(const std::string& text, size_t at)
{
    const auto continues = [&text](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
    while (at > lineStart && at < text.size() && continues(at))
        --at;
    size_t column = 1;
    for (size_t i = lineStart; i < at; ++i)
        column += continues(i) ? 0 : 1;
    return {static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n')) + 1,
            column};
}

} // namespace


bool PropertyStore::CanParse(const std::string& fileName, const PropertyStore& store)
{
    const std::string name = NormalizePath(fileName);
    const int mode = EffectiveMode(store.m_StorageMode);
    if (!(mode & kStorageArchive) && !FileExists(GetStorageFileName(name, mode)))
        return false;
    const MarkupBounds bounds = BoundsFor(store.m_Untrusted);
    std::string text;
    if (ReadWhole(nullptr, name, mode, bounds, text) == FileRead::kTooLarge)
        return false;
    TiXmlDocument document;
    return Parse(document, std::move(text), nullptr, bounds);
}

bool PropertyStore::CanParseText(std::string text)
{
    TiXmlDocument document;
    return Parse(document, std::move(text), nullptr, MarkupBounds());
}

void PropertyStore::Merge(const TiXmlDocument& document)
{
    // Elements after the root merge into the tree too.
    for (const TiXmlNode* top = document.FirstChild(); top; top = top->NextSibling())
        if (const TiXmlElement* element = top->ToElement())
            for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
                if (const PropertyPtr property = Convert(*child))
                    Add(property);
}

std::string PropertyStore::Kept(const std::string& parsed) const
{
    return m_Untrusted ? UnescapeBytes(parsed) : parsed;
}

PropertyPtr PropertyStore::Convert(const TiXmlNode& xml) const
{
    const TiXmlComment* comment = xml.ToComment();
    if (comment && m_KeepComments)
        return PropertyValue::FromComment(Kept(comment->ValueStr()));
    const TiXmlElement* element = xml.ToElement();
    if (!element)
        return nullptr;

    const std::string tag = Kept(element->ValueStr());
    const std::string id = Kept(Attribute(*element, "id"));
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
        const std::string content = Kept(text ? text->ValueStr() : Attribute(*element, "value"));
        if (isValue)
            return std::make_shared<PropertyValue>(id, tag, content);
        return std::make_shared<PropertyValue>(tag, std::string(), content);
    }

    auto node = std::make_shared<PropertyNode>(id, tag);
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        if (attribute->NameTStr() != "id")
            node->Add(PropertyValue::FromString(Kept(attribute->NameTStr()), Kept(attribute->ValueStr()), true));
    const TiXmlText* kept = m_PlainElementsAsNodes ? text : nullptr;
    if (kept)
        node->Add(PropertyValue::FromString("value", Kept(kept->ValueStr()), false));
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        if (const PropertyPtr property = child != kept ? Convert(*child) : nullptr)
            node->Add(property);
    return node;
}

// --- Writing ----------------------------------------------------------------

namespace {

// Compares printed text, as it comes, byte for byte with a text whose bytes
// that are not UTF-8 are escaped (EscapeBytesInPlace), each escape standing
// for its byte.
class ReadTextSink : public TextSink
{
public:
    explicit ReadTextSink(const std::string& read) : m_Read(read) {}

    void Put(std::string_view piece) override
    {
        for (size_t i = 0; i < piece.size() && !m_Differs; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(piece[i]);
            const size_t length = EscapedByteAt(m_At) ? 3 : 1;
            if (m_At >= m_Read.size() || (length == 3 ? EscapedByte(m_At) : ReadByte(m_At)) != c)
                m_Differs = true;
            else
                m_At += length;
        }
    }

    // Where the printed text first differs from the read one, or none.
    std::optional<size_t> FirstDifference() const
    {
        if (!m_Differs && m_At == m_Read.size())
            return std::nullopt;
        return m_At;
    }

private:
    unsigned char ReadByte(size_t at) const { return static_cast<unsigned char>(m_Read[at]); }
    bool EscapedByteAt(size_t at) const
    {
        return at + 2 < m_Read.size() && ReadByte(at) == 0xE0 &&
               (ReadByte(at + 1) == 0x82 || ReadByte(at + 1) == 0x83) && (ReadByte(at + 2) & 0xC0) == 0x80;
    }
    unsigned char EscapedByte(size_t at) const
    {
        return static_cast<unsigned char>(((ReadByte(at + 1) & 0x03) << 6) | (ReadByte(at + 2) & 0x3F));
    }

    const std::string& m_Read;
    size_t m_At = 0;
    bool m_Differs = false;
};

// How deep the target lies below the tree (its root element at depth 0);
// -1 when it is not in it.
int DepthIn(const AbstractProperty& tree, const AbstractProperty& target, int depth)
{
    if (&tree == &target)
        return depth;
    const PropertyList children = tree.IsVector() ? static_cast<const PropertyVector&>(tree).GetElements()
                                  : tree.IsNode() ? static_cast<const PropertyNode&>(tree).GetChildren()
                                                  : PropertyList();
    for (const PropertyPtr& child : children)
        if (const int found = child ? DepthIn(*child, target, depth + 1) : -1; found >= 0)
            return found;
    return -1;
}

} // namespace

PropertyStore::WrittenBudget::WrittenBudget(const PropertyStore& store, const PropertyVector& entries,
                                            const UntrustedBounds& bounds)
    : m_Store(store), m_Bounds(bounds)
{
    ByteCount bytes;
    XmlPrinter printer(bytes, store.IsUntrusted());
    store.PrintFile(printer);
    m_Parts = printer.parts;
    m_Bytes = bytes.bytes;
    const int depth = DepthIn(store, entries, 0);
    m_EntryDepth = static_cast<size_t>(std::max(depth, 0)) + 1;
    // The first entry turns the vector's "<Vector ... />" into "<Vector ...>"
    // and a closing line of its own, "</Vector>" after its indent.
    m_Bytes += m_EntryDepth - 1 + NodeTag(entries).size() + 3;
}

bool PropertyStore::WrittenBudget::Take(const AbstractProperty& property)
{
    ByteCount entryBytes;
    XmlPrinter printer(entryBytes, m_Store.IsUntrusted());
    m_Store.WriteXml(property, printer, m_EntryDepth, false);
    const size_t parts = m_Parts + printer.parts;
    const size_t bytes = m_Bytes + entryBytes.bytes;
    // What the parser keeps of the text is never more than its bytes.
    if (parts > kUntrustedFileParts || bytes > std::min(m_Bounds.fileBytes, m_Bounds.textBytes))
        return false;
    m_Parts = parts;
    m_Bytes = bytes;
    return true;
}

bool PropertyStore::IsAttributeValue(const AbstractProperty& property) const
{
    return property.IsValue() && property.GetType().empty() && m_PlainElementsAsNodes && IsXmlName(property.GetId()) &&
           property.GetId() != "id";
}

void PropertyStore::WriteIdAttribute(const AbstractProperty& property, XmlPrinter& element) const
{
    if (!property.GetId().empty())
        element.PutAttribute("id", property.GetId());
}

void PropertyStore::WriteXml(const AbstractProperty& property, XmlPrinter& out, size_t depth, bool childOfNode) const
{
    if (property.IsComment())
    {
        if (m_KeepComments)
        {
            ++out.parts;
            out.Indent(depth);
            out.Put("<!--");
            out.PutRaw(property.GetId());
            out.Put("-->");
            out.LineBreak();
        }
        return;
    }
    if (childOfNode && IsAttributeValue(property))
    {
        out.PutAttribute(property.GetId(), static_cast<const PropertyValue&>(property).GetString());
        return;
    }
    ++out.parts;
    // A value whose type is no tag name is written as a "String", a node's
    // as a plain "Node".
    const std::string& type = property.GetType();
    const std::string tag = !property.IsValue() ? NodeTag(property) : IsXmlName(type) ? type : "String";
    out.Indent(depth);
    out.Put("<");
    out.PutRaw(tag);
    WriteIdAttribute(property, out);
    const auto close = [&] {
        out.Put("</");
        out.PutRaw(tag);
        out.Put(">");
        out.LineBreak();
    };
    if (property.IsValue())
    {
        // The parser keeps no text of white space alone: such a value is
        // written as the "value" attribute, which reads back the same.
        const std::string& text = static_cast<const PropertyValue&>(property).GetString();
        if (!text.empty() && text.find_first_not_of(kWhiteSpace) == std::string::npos)
        {
            out.PutAttribute("value", text);
            out.Put(" />");
            out.LineBreak();
            return;
        }
        ++out.parts;
        out.Put(">");
        out.PutText(text);
        close();
        return;
    }

    // Attributes of the root element are not read back, so the store's own
    // untyped values are written as elements; so are those beyond the
    // attributes an element may hold where it is read untrusted (its id
    // among them), which read back as the same texts.
    const bool vector = property.IsVector();
    const bool root = &property == this;
    const PropertyList& children = vector ? static_cast<const PropertyVector&>(property).GetElements()
                                          : static_cast<const PropertyNode&>(property).GetChildren();
    size_t attributes = property.GetId().empty() ? 0 : 1;
    std::vector<const AbstractProperty*> elements;
    for (const PropertyPtr& child : children)
    {
        if (!vector && !root && attributes < kUntrustedElementAttributes && IsAttributeValue(*child))
        {
            ++attributes;
            WriteXml(*child, out, depth + 1, true);
        }
        else if (!child->IsComment() || m_KeepComments)
        {
            elements.push_back(child.get());
        }
    }
    if (elements.empty())
    {
        out.Put(" />");
        out.LineBreak();
        return;
    }
    out.Put(">");
    out.LineBreak();
    for (const AbstractProperty* element : elements)
        WriteXml(*element, out, depth + 1, false);
    out.Indent(depth);
    close();
}

void PropertyStore::PrintFile(XmlPrinter& out) const
{
    // The declaration every written file begins with.
    ++out.parts;
    out.Put("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    out.LineBreak();
    WriteXml(*this, out, 0, false);
}

std::string PropertyStore::ToXml() const
{
    StringSink text;
    XmlPrinter printer(text, IsUntrusted());
    PrintFile(printer);
    return std::move(text.text);
}

PropertyStore::TextDigest PropertyStore::DigestOf(std::string_view text)
{
    DigestSink digest;
    digest.Put(text);
    return digest.Digest();
}

PropertyStore::TextDigest PropertyStore::WrittenDigest() const
{
    DigestSink digest;
    XmlPrinter printer(digest, IsUntrusted());
    PrintFile(printer);
    return digest.Digest();
}

std::optional<PropertyStore::TextPlace> PropertyStore::FirstDifference(std::string text) const
{
    // Escaped, each byte that is not UTF-8 is a character of its own.
    const size_t validSize = ValidUTF8Size(text);
    text.reserve(validSize);
    EscapeBytesInPlace(text, validSize);
    ReadTextSink compared(text);
    XmlPrinter printer(compared, IsUntrusted());
    PrintFile(printer);
    const std::optional<size_t> differs = compared.FirstDifference();
    if (!differs)
        return std::nullopt;
    return PlaceIn(text, *differs);
}

bool PropertyStore::WithinBounds(const std::string& xml) const
{
    size_t validSize = 0;
    return !m_Untrusted || OverBounds(xml, BoundsFor(m_Untrusted), validSize).empty();
}

bool PropertyStore::IsWithinBounds() const
{
    return WithinBounds(ToXml());
}

bool PropertyStore::StoredBytes(const std::string& shownName, std::string& bytes) const
{
    bytes = ToXml();
    if (!WithinBounds(bytes))
    {
        NoteWriteFailure(shownName, "it would be larger than the game reads back");
        return false;
    }
    const int mode = EffectiveMode(m_StorageMode);
    if ((mode & kStorageEnciphered) && !bytes.empty())
        CipherBuffer(&bytes[0], bytes.size());
    return true;
}

bool PropertyStore::Save() const
{
    if (m_Path.empty())
    {
        NoteWriteFailure(m_Path, "the file has no name");
        return false;
    }
    std::string name;
    const ProfileFolder folder = ProfileFolder::OfFileAt(m_Path, name);
    if (!Save(folder, name, {}))
        return false;
    GrantEveryoneAccess(GetStorageFileName(m_Path, m_StorageMode));
    return true;
}

bool PropertyStore::Save(const ProfileFolder& folder, const std::string& fileName,
                         const ProfileFolder::CheckStored& isGameWritten) const
{
    const std::string stored = GetStorageFileName(fileName, m_StorageMode);
    std::string bytes;
    return StoredBytes(folder.PathOf(stored), bytes) &&
           folder.WriteAtomic(stored, bytes.data(), bytes.size(), isGameWritten);
}

} // namespace Ov2
