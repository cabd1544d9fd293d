// Reading markup tags and their values.
#include "engine/gui/StyleParser.h"

#include "engine/core/base/UTF8String.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Ov2 {

// The position of each word is the value stored in the layout setting by ApplyStacked; for
// example, "truncate" stores 2.
const std::vector<const char*> kWrapStyleWords = {"autowidth", "wordwrap", "truncate"};
const std::vector<const char*> kAlignVWords = {"top", "center", "baseline", "bottom"};
const std::vector<const char*> kAlignHWords = {"left", "center", "right"};

namespace {

// Encodes the code points from begin up to, but not including, end, each as UTF-8.
std::string EncodeRange(const std::u32string& text, int begin, int end)
{
    std::string bytes;
    for (int i = begin; i < end; ++i)
        bytes += EncodeUTF8(text[i]);
    return bytes;
}

} // namespace

// The index open must be that of a "[".
StyleTag ReadStyleTag(const std::u32string& text, int open)
{
    const int length = static_cast<int>(text.size());
    StyleTag tag;
    int i = open + 1;
    // For example, "[color=#FF0000FF]" gives the name "color" and the value "#FF0000FF". Any later
    // "=" stays inside the value.
    while (i < length && text[i] != U']' && text[i] != U'=')
        ++i;
    tag.name = EncodeRange(text, open + 1, i);
    // A tag without "=" keeps an empty value.
    if (i < length && text[i] == U'=') {
        const int valueStart = i + 1;
        i = valueStart;
        while (i < length && text[i] != U']')
            ++i;
        tag.value = EncodeRange(text, valueStart, i);
    }
    tag.end = i;
    return tag;
}

bool IsEscapedBracket(const std::u32string& text, int open)
{
    // Only the single character before the bracket is checked, so "\\[" still counts as escaped.
    return open > 0 && text[open - 1] == U'\\';
}

std::string EscapeMarkup(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '[')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool ScanStyleInteger(const std::string& text, int& out)
{
    int value = 0;
    // sscanf skips leading whitespace and ignores trailing text, so "12px" reads as 12.
    if (std::sscanf(text.c_str(), "%i", &value) != 1)
        return false;
    out = value;
    return true;
}

void ParseStyleColor(const std::string& value, Color& color, int& layer)
{
    // The layer is reset first, so a value without a comma always gives layer 0.
    layer = 0;
    std::string digits = value;
    const size_t comma = digits.find(',');
    if (comma != std::string::npos) {
        // As "%d" reads it, a number past the int range clamped to it.
        const char* const start = digits.c_str() + comma + 1;
        char* end = nullptr;
        const long long read = std::strtoll(start, &end, 10);
        if (end != start)
            layer = static_cast<int>(std::clamp<long long>(read, INT_MIN, INT_MAX));
        // After the layer is read, only the text before the comma is left for the colour.
        digits.resize(comma);
    }
    unsigned int argb = 0;
    if (!digits.empty()) {
        if (digits[0] == '#')
            digits.erase(0, 1);
        else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits.erase(0, 2);
        // A failed read sets argb to 0, so every component comes out as 0.
        if (std::sscanf(digits.c_str(), "%x", &argb) != 1)
            argb = 0;
    }
    // The highest byte goes to Color's first argument and the lowest to its last. For example,
    // "0x80" gives 0, 0, 0 and 128/255.
    color = Color(((argb >> 24) & 0xFF) / 255.0f, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                  (argb & 0xFF) / 255.0f);
}

std::vector<int> ParseTabStops(const std::string& value)
{
    std::vector<int> stops;
    if (value.empty())
        return stops;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // For example, "40,,80" yields the pieces "40", "" and "80"; the empty piece fails the
        // scan, so the stops are {40, 80}.
        const std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int stop = 0;
        if (ScanStyleInteger(piece, stop))
            stops.push_back(stop);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return stops;
}

std::array<std::string, 4> SplitStyleImageValue(const std::string& value)
{
    std::array<std::string, 4> parts;
    // A value without a comma returns four empty strings.
    if (value.find(',') == std::string::npos)
        return parts;
    size_t start = 0;
    for (size_t part = 0; part < parts.size(); ++part) {
        // The last part takes the rest of the value, commas included, so "a,b,left,none,x" gives
        // the flow "none,x".
        const size_t comma = part + 1 < parts.size() ? value.find(',', start) : std::string::npos;
        parts[part] = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

int StyleWordIndex(const std::string& value, const std::vector<const char*>& words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        // The comparison is exact and case-sensitive, and the first match in list order wins.
        if (value == words[i])
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace Ov2
