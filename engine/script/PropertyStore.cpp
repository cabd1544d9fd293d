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
    // Only the markup the game writes, which the parser reads as counted.
    bool gamesMarkupOnly = false;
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
        bounds.gamesMarkupOnly = true;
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

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// The length of the numeric character reference at text[at], "&#" digits
// ";" or "&#x" hex digits ";"; its value goes to value (past U+10FFFF as
// 0x110000). 0 when none starts there.
size_t NumericReferenceAt(std::string_view text, size_t at, uint32_t& value)
{
    if (text.compare(at, 2, "&#") != 0)
        return 0;
    size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    const size_t digits = hex ? ++i : i;
    value = 0;
    for (; i < text.size() && IsDigit(text[i], hex); ++i)
    {
        const char c = text[i];
        const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    return i == digits || i == text.size() || text[i] != ';' ? 0 : i + 1 - at;
}

// Whether the character is white space to the parser.
bool IsWhiteSpace(uint32_t c)
{
    return c != 0 && c < 0x80 && std::string_view(kWhiteSpace).find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether the parser reads the text of an element as blank, and so keeps
// no text: white space and character references to white space only.
bool IsBlankToTheParser(std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at)
    {
        if (IsWhiteSpace(static_cast<unsigned char>(text[at])))
            continue;
        uint32_t value = 0;
        const size_t length = NumericReferenceAt(text, at, value);
        if (!length || !IsWhiteSpace(value))
            return false;
        at += length - 1;
    }
    return !text.empty();
}

// Markup that the parser reads otherwise than MarkupOverBounds counts it,
// and that the game never writes; empty when the text holds none. The
// parser takes all up to the next ";" after "&#x" for one character, drops
// one past U+10FFFF and wraps long numbers, and reads the quoted values of
// a declaration ("<?xml", in any case) past a ">": only "&#" digits ";" and
// "&#x" hex digits ";" up to U+10FFFF, and declarations of quoted
// attributes, none holding "<" or ">", are taken.
std::string UnlikeTheGamesMarkup(const std::string& text)
{
    for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2))
    {
        uint32_t value = 0;
        if (!NumericReferenceAt(text, at, value) || value > 0x10FFFF)
            return "The file holds a malformed character reference.";
    }
    const std::string malformedDeclaration = "The file holds a malformed declaration.";
    for (size_t at = text.find("<?"); at != std::string::npos; at = text.find("<?", at + 2))
    {
        if (text.size() - at < 5 || strncasecmp(text.c_str() + at + 2, "xml", 3) != 0)
            continue;
        size_t i = at + 5;
        for (;;)
        {
            const size_t before = i;
            i = std::min(text.find_first_not_of(kWhiteSpace, i), text.size());
            if (text.compare(i, 2, "?>") == 0)
                break;
            if (i == before || i == text.size() || !(IsAsciiLetter(text[i]) || text[i] == '_'))
                return malformedDeclaration;
            while (i < text.size() && (IsAsciiLetter(text[i]) || IsDigit(text[i], false) || text[i] == '_' ||
                                       text[i] == '.' || text[i] == ':' || text[i] == '-'))
                ++i;
            if (text.size() - i < 3 || text[i] != '=' || (text[i + 1] != '"' && text[i + 1] != '\''))
                return malformedDeclaration;
            const char quote = text[i + 1];
            const size_t close = text.find_first_of(std::string(1, quote) + "<>", i + 2);
            if (close == std::string::npos || text[close] != quote)
                return malformedDeclaration;
            i = close + 1;
        }
    }
    return std::string();
}

// Why the text must not be parsed: elements nested deeper than kMaxNesting,
// or more of it than the bounds allow; empty when it may be, keptBytes then
// being what the parser keeps of it and dropped what it drops without a
// trace (each text outside every element, each "&" in a text or value
// that starts no character reference, and each element of a blank text
// only). Counts what the parser would make
// of the text: a malformed text may count more than it holds, which only
// turns it away sooner. Bytes that are not UTF-8 count as they are: the
// parser reads their mended or escaped text, which differs only in them.
std::string MarkupOverBounds(const std::string& text, const MarkupBounds& bounds, size_t& keptBytes, size_t& dropped)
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
    // Where the pass found no markup that it looked for: at the end of the
    // text, or at its limit.
    const auto stopped = [&]() {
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
            if (text[at] == '&')
            {
                if (const size_t length = NamedReferenceAt(text, at))
                    saved += length - 1;
                else if (text.compare(at + 1, 1, "#") != 0)
                    ++dropped;
            }
        }
    };
    size_t i = 0;
    // Where the text of the last element opened begins, until other markup
    // follows.
    size_t elementText = std::string::npos;
    for (;;)
    {
        const size_t open = readText(i, '<');
        const size_t textEnd = open == std::string::npos ? limit() : open;
        // An element of a blank text only: the parser keeps no text.
        if (elementText == i && open != std::string::npos && text.compare(open, 2, "</") == 0 &&
            IsBlankToTheParser(std::string_view(text).substr(i, open - i)))
            ++dropped;
        elementText = std::string::npos;
        if (std::string_view(text.data(), textEnd).find_first_not_of(kWhiteSpace, i) != std::string::npos)
        {
            if (++parts > bounds.parts)
                return tooManyParts;
            // The parser stops at it, or skips it (a byte-order mark).
            dropped += depth == 0 ? 1 : 0;
        }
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
            i = within().find(end, from);
            if (i == std::string::npos)
                return stopped();
            i += std::char_traits<char>::length(end);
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
        if (text[j - 1] != '/')
        {
            if (++depth > kMaxNesting)
                return "Elements nest too deeply.";
            elementText = j + 1;
        }
        i = j + 1;
    }
}

// Why the text must not be parsed under the bounds (see MarkupOverBounds),
// its size once mended counted too; empty when it may be, validSize then
// being its ValidUTF8Size.
std::string OverBounds(const std::string& text, const MarkupBounds& bounds, size_t& validSize, size_t& dropped)
{
    if (text.size() > bounds.bytes)
        return TooLarge(bounds);
    size_t keptBytes = 0;
    std::string why = MarkupOverBounds(text, bounds, keptBytes, dropped);
    if (why.empty() && bounds.gamesMarkupOnly)
        why = UnlikeTheGamesMarkup(text);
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

// What the document does not show of the text it was parsed from.
struct ParsedText
{
    // Parts the parser dropped without a trace (see MarkupOverBounds).
    size_t dropped = 0;
    // Whether the text begins with the declaration that the writer writes.
    bool writersDeclaration = false;
};

// The declaration every written file begins with.
TiXmlDeclaration WritersDeclaration()
{
    return TiXmlDeclaration("1.0", "utf-8", "");
}

// Whether the text begins with the declaration that the writer writes,
// after white space and a byte-order mark (which count on their own).
bool BeginsWithWritersDeclaration(const std::string& text)
{
    static const std::string printed = [] {
        TiXmlPrinter printer;
        printer.SetLineBreak("");
        WritersDeclaration().Accept(&printer);
        return printer.Str();
    }();
    const size_t start = text.find_first_not_of(kWhiteSpace, text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    return start != std::string::npos && text.compare(start, printed.size(), printed) == 0;
}

// Parses text into document; a document without a root element does not
// count as parsed. condense is applied when given. The text is taken over,
// so that it is freed once the document is made.
bool Parse(TiXmlDocument& document, std::string text, const bool* condense, const MarkupBounds& bounds,
           ParseError* error = nullptr, ParsedText* parsed = nullptr)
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
    size_t dropped = 0;
    const std::string why = OverBounds(text, bounds, validSize, dropped);
    if (!why.empty())
        return refuse(why);
    if (parsed)
    {
        parsed->dropped = dropped;
        parsed->writersDeclaration = BeginsWithWritersDeclaration(text);
    }
    // Files declare UTF-8; a byte that is not (a name typed in another
    // encoding by another program) would make the parser take the bytes
    // after it, a closing quote among them, as part of one character. It is
    // mended in place, in the room ReadWhole leaves, or escaped where the
    // tree keeps the bytes (UnescapeBytes gives them back).
    if (bounds.keepsBytes)
    {
        EscapeBytesInPlace(text, validSize);
    }
    else
    {
        MendUTF8InPlace(text, validSize);
        NormalizeLineEnds(text);
    }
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
    m_LeftOutOnLoad = other.m_LeftOutOnLoad;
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

bool PropertyStore::LoadFile(const ProfileFolder& folder, const std::string& fileName, int storageMode)
{
    return LoadFileFrom(&folder, fileName, storageMode);
}

bool PropertyStore::LoadFileFrom(const ProfileFolder* folder, const std::string& fileName, int storageMode)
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
    const FileRead read = ReadWhole(folder, name, mode, bounds, text);
    if (read == FileRead::kTooLarge)
    {
        LogRefusal(shown, TooLarge(bounds));
        return false;
    }
    if (mode != 0 && read != FileRead::kRead)
    {
        LogPrintf("The %s file '%s' couldn't be loaded.\n", (mode & kStorageEnciphered) ? "ENCRYPTED" : "ZIP",
                  shown.c_str());
        return false;
    }
    // An empty or unreadable plain file parses as an empty document.
    return LoadDocument(std::move(text), shown, !folder && mode == 0);
}

bool PropertyStore::LoadText(PropertyStore& store, const std::string& text)
{
    return store.LoadDocument(text, std::string(), false);
}

bool PropertyStore::LoadDocument(std::string text, const std::string& fileName, bool reportErrors)
{
    TiXmlDocument document;
    ParseError error;
    ParsedText parsed;
    if (!Parse(document, std::move(text), &m_CondenseWhiteSpace, BoundsFor(m_Untrusted), &error, &parsed))
    {
        if (error.refused && m_Untrusted)
            LogRefusal(fileName, error.description);
        else if (reportErrors)
            ShowMessageBox(StringFormat("%s\\%s(%d) : column %d: \"%s\"", GetCurrentDirectory().c_str(),
                                        fileName.c_str(), error.row, error.column, error.description.c_str()),
                           "Error loading XML file.");
        return false;
    }
    m_LeftOutOnLoad += parsed.dropped;
    Merge(document, parsed.writersDeclaration);
    return true;
}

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

bool PropertyStore::CanParseText(const std::string& text)
{
    TiXmlDocument document;
    return Parse(document, text, nullptr, MarkupBounds());
}

namespace {

// The entries of the vectors within the property, each counted once.
size_t VectorEntries(const AbstractProperty& property)
{
    if (property.IsVector())
        return static_cast<size_t>(static_cast<const PropertyVector&>(property).GetCount());
    size_t entries = 0;
    if (property.IsNode())
        for (const PropertyPtr& child : static_cast<const PropertyNode&>(property).GetChildren())
            entries += VectorEntries(*child);
    return entries;
}

// Adds the converted child to the node; one whose id the node already holds
// takes the earlier one's place, which is left out with all it held.
void AddCounted(PropertyNode& node, const PropertyPtr& child, size_t& leftOut)
{
    if (!child)
        return;
    if (const PropertyPtr earlier = node.GetChild(child->GetId()))
        leftOut += std::max<size_t>(VectorEntries(*earlier), 1);
    node.Add(child);
}

// The attributes of the element other than the kept ones.
size_t OtherAttributes(const TiXmlElement& element, const char* kept, const char* alsoKept)
{
    size_t others = 0;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next())
        if (attribute->NameTStr() != kept && (!alsoKept || attribute->NameTStr() != alsoKept))
            ++others;
    return others;
}

// The children of the element other than the kept text.
size_t OtherContent(const TiXmlElement& element, const TiXmlText* kept)
{
    size_t others = 0;
    for (const TiXmlNode* child = element.FirstChild(); child; child = child->NextSibling())
        if (child != kept)
            ++others;
    return others;
}

} // namespace

void PropertyStore::Merge(const TiXmlDocument& document, bool writersDeclaration)
{
    const TiXmlElement* root = document.RootElement();
    for (const TiXmlNode* top = document.FirstChild(); top; top = top->NextSibling())
    {
        const TiXmlElement* element = top->ToElement();
        if (!element)
        {
            // The writer writes its declaration first and nothing else
            // beside the root element.
            const bool written = top == document.FirstChild() && top->ToDeclaration() && writersDeclaration;
            m_LeftOutOnLoad += written ? 0 : 1;
            continue;
        }
        // Elements after the root merge into the tree, which is written as
        // one root of the store's own tag.
        if (element != root || Kept(element->ValueStr()) != NodeTag(*this))
            ++m_LeftOutOnLoad;
        m_LeftOutOnLoad += OtherAttributes(*element, "", nullptr);
        for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
            AddCounted(*this, Convert(*child, m_LeftOutOnLoad), m_LeftOutOnLoad);
    }
}

std::string PropertyStore::Kept(const std::string& parsed) const
{
    return m_Untrusted ? UnescapeBytes(parsed) : parsed;
}

PropertyPtr PropertyStore::Convert(const TiXmlNode& xml, size_t& leftOut) const
{
    const TiXmlComment* comment = xml.ToComment();
    if (comment && m_KeepComments)
        return PropertyValue::FromComment(Kept(comment->ValueStr()));
    const TiXmlElement* element = xml.ToElement();
    if (!element)
    {
        // A text, comment or other markup where the tree holds none.
        ++leftOut;
        return nullptr;
    }

    const std::string tag = Kept(element->ValueStr());
    const std::string id = Kept(Attribute(*element, "id"));
    if (tag == "Vector")
    {
        leftOut += OtherAttributes(*element, "id", nullptr);
        auto vector = std::make_shared<PropertyVector>(id);
        for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
            vector->Add(Convert(*child, leftOut));
        return vector;
    }

    const TiXmlText* text = FirstText(*element);
    const bool isValue = IsValueType(tag);
    const TiXmlNode* first = element->FirstChild();
    if (isValue || (!m_PlainElementsAsNodes && (!first || first->ToText())))
    {
        // Element text wins over a "value" attribute.
        leftOut += OtherAttributes(*element, isValue ? "id" : "", text ? nullptr : "value") +
                   OtherContent(*element, text);
        const std::string content = Kept(text ? text->ValueStr() : Attribute(*element, "value"));
        if (isValue)
            return std::make_shared<PropertyValue>(id, tag, content);
        return std::make_shared<PropertyValue>(tag, std::string(), content);
    }

    auto node = std::make_shared<PropertyNode>(id, tag);
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        if (attribute->NameTStr() != "id")
            AddCounted(*node,
                       PropertyValue::FromString(Kept(attribute->NameTStr()), Kept(attribute->ValueStr()), true),
                       leftOut);
    const TiXmlText* kept = m_PlainElementsAsNodes ? text : nullptr;
    if (kept)
        AddCounted(*node, PropertyValue::FromString("value", Kept(kept->ValueStr()), false), leftOut);
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        if (child != kept)
            AddCounted(*node, Convert(*child, leftOut), leftOut);
    return node;
}

// --- Writing ----------------------------------------------------------------

namespace {

// The text of the markup as a saved file holds it, from the start of a line.
std::string PrintXml(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\r\n");
    node.Accept(&printer);
    return printer.Str();
}

// The parts of the markup as an untrusted read counts them: each element,
// attribute, text, comment and declaration.
size_t PartsOf(const TiXmlNode& node)
{
    size_t parts = 1;
    if (const TiXmlElement* element = node.ToElement())
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
            ++parts;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        parts += PartsOf(*child);
    return parts;
}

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
    TiXmlDocument document;
    store.BuildDocument(document);
    m_Parts = PartsOf(document) - 1;
    m_Bytes = PrintXml(document).size();
    const int depth = DepthIn(store, entries, 0);
    m_EntryDepth = static_cast<size_t>(std::max(depth, 0)) + 1;
    // The first entry turns the vector's "<Vector ... />" into "<Vector ...>"
    // and a closing line of its own, "</Vector>" after its indent.
    m_Bytes += m_EntryDepth - 1 + NodeTag(entries).size() + 3;
}

bool PropertyStore::WrittenBudget::Take(const AbstractProperty& property)
{
    TiXmlElement holder("Vector");
    m_Store.WriteXml(property, holder, false);
    size_t parts = m_Parts;
    size_t bytes = m_Bytes;
    for (const TiXmlNode* written = holder.FirstChild(); written; written = written->NextSibling())
    {
        // Each line of the entry is indented to its depth in the file.
        const std::string text = PrintXml(*written);
        bytes += text.size() + m_EntryDepth * static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        parts += PartsOf(*written);
    }
    // What the parser keeps of the text is never more than its bytes.
    if (parts > kUntrustedFileParts || bytes > std::min(m_Bounds.fileBytes, m_Bounds.textBytes))
        return false;
    m_Parts = parts;
    m_Bytes = bytes;
    return true;
}

std::string PropertyStore::Written(const std::string& text) const
{
    return m_Untrusted ? text : ToValidUTF8(text);
}

bool PropertyStore::IsAttributeValue(const AbstractProperty& property) const
{
    return property.IsValue() && property.GetType().empty() && m_PlainElementsAsNodes && IsXmlName(property.GetId()) &&
           property.GetId() != "id";
}

void PropertyStore::WriteIdAttribute(const AbstractProperty& property, TiXmlElement& element) const
{
    if (!property.GetId().empty())
        element.SetAttribute("id", Written(property.GetId()));
}

void PropertyStore::WriteXml(const AbstractProperty& property, TiXmlNode& parent, bool childOfNode) const
{
    if (property.IsComment())
    {
        if (m_KeepComments)
        {
            auto* comment = new TiXmlComment();
            comment->SetValue(Written(property.GetId()));
            parent.LinkEndChild(comment);
        }
        return;
    }
    if (property.IsValue())
    {
        const auto& value = static_cast<const PropertyValue&>(property);
        TiXmlElement* parentElement = parent.ToElement();
        if (childOfNode && parentElement && IsAttributeValue(value))
        {
            parentElement->SetAttribute(value.GetId(), Written(value.GetString()));
            return;
        }
        auto* element = new TiXmlElement(IsXmlName(value.GetType()) ? value.GetType() : std::string("String"));
        parent.LinkEndChild(element);
        WriteIdAttribute(value, *element);
        // The parser keeps no text of white space alone: such a value is
        // written as the "value" attribute, which reads back the same.
        const std::string& text = value.GetString();
        if (!text.empty() && text.find_first_not_of(kWhiteSpace) == std::string::npos)
            element->SetAttribute("value", Written(text));
        else
            element->LinkEndChild(new TiXmlText(Written(text)));
        return;
    }

    // A node whose type is no tag name is written as a plain "Node".
    auto* element = new TiXmlElement(NodeTag(property));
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
        // own untyped values are written as elements; so are those beyond
        // the attributes an element may hold where it is read untrusted
        // (its id among them), which read back as the same texts.
        const bool asAttributes = &property != this;
        size_t attributes = property.GetId().empty() ? 0 : 1;
        for (const PropertyPtr& child : static_cast<const PropertyNode&>(property).GetChildren())
        {
            const bool asAttribute =
                asAttributes && attributes < kUntrustedElementAttributes && IsAttributeValue(*child);
            attributes += asAttribute ? 1 : 0;
            WriteXml(*child, *element, asAttribute);
        }
    }
}

void PropertyStore::BuildDocument(TiXmlDocument& document) const
{
    document.LinkEndChild(WritersDeclaration().Clone());
    WriteXml(*this, document, false);
}

std::string PropertyStore::ToXml() const
{
    TiXmlDocument document;
    BuildDocument(document);
    return PrintXml(document);
}

bool PropertyStore::WithinBounds(const std::string& xml) const
{
    size_t validSize = 0;
    size_t dropped = 0;
    return !m_Untrusted || OverBounds(xml, BoundsFor(m_Untrusted), validSize, dropped).empty();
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
    const std::string fileName = GetStorageFileName(m_Path, m_StorageMode);
    std::string bytes;
    if (!StoredBytes(fileName, bytes))
        return false;
    // Written as any player file, so that a file marked or held back is
    // known whatever path names it.
    std::string name;
    const ProfileFolder folder = ProfileFolder::OfFileAt(fileName, name);
    if (!folder.WriteAtomic(name, bytes.data(), bytes.size(), {}))
        return false;
    GrantEveryoneAccess(fileName);
    return true;
}

bool PropertyStore::Save(const ProfileFolder& folder, const std::string& fileName) const
{
    const std::string stored = GetStorageFileName(fileName, m_StorageMode);
    std::string bytes;
    return StoredBytes(folder.PathOf(stored), bytes) && folder.WriteAtomic(stored, bytes.data(), bytes.size(), {});
}

} // namespace Ov2
