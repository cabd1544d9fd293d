#include "engine/core/base/StringUtils.h"

#include "engine/platform/CLocale.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ov2 {

namespace {

using Platform::CLocaleScope;

std::string VFormat(const char* format, va_list args)
{
    CLocaleScope cLocale;
    char stackBuffer[256];
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(stackBuffer, sizeof(stackBuffer), format, copy);
    va_end(copy);
    if (needed < 0)
        return std::string();
    if (static_cast<size_t>(needed) < sizeof(stackBuffer))
        return std::string(stackBuffer, static_cast<size_t>(needed));
    std::string result(static_cast<size_t>(needed), '\0');
    // The string owns needed + 1 bytes, the last one being its terminator.
    vsnprintf(&result[0], result.size() + 1, format, args);
    return result;
}

// Hex digits after an optional sign and "0x" (as "%x" reads them), modulo 2^32.
bool ScanHex(const char* text, int& value)
{
    CLocaleScope cLocale;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 16);
    if (end == text)
        return false;
    value = static_cast<int>(static_cast<uint32_t>(parsed));
    return true;
}

bool ScanDecimal(const char* text, int& value)
{
    CLocaleScope cLocale;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    value = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : static_cast<int>(parsed);
    return true;
}

} // namespace

std::string StringFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

int ParseInt(const std::string& text)
{
    int value = 0;
    if (text.empty())
        return 0;
    if (text[0] == '#')
        return ScanHex(text.c_str() + 1, value) ? value : 0;
    if (text.size() >= 3 && text[0] == '0')
    {
        if (text[1] == 'x' || text[1] == 'X')
            return ScanHex(text.c_str() + 2, value) ? value : 0;
        return 0;
    }
    return ScanDecimal(text.c_str(), value) ? value : 0;
}

double ParseDouble(const std::string& text)
{
    CLocaleScope cLocale;
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? 0.0 : value;
}

std::string IntToString(int value)
{
    return StringFormat("%d", value);
}

std::string IntToHexString(int width, uint32_t value)
{
    if (width > 0)
        return StringFormat("%0*X", width, value);
    return StringFormat("%X", value);
}

std::string FormatHex(uint32_t value)
{
    return "0x" + IntToHexString(8, value);
}

std::string FormatHex(const void* address)
{
    return StringFormat("0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

std::string DoubleToString(double value)
{
    return StringFormat("%lg", value);
}

std::string DoubleToString(double value, int precision, bool trim)
{
    std::string text = precision < 0 ? StringFormat("%lf", value) : StringFormat("%.*lf", precision, value);
    if (!trim)
        return text;
    if (text.find('.') != std::string::npos)
    {
        const size_t last = text.find_last_not_of('0');
        text.erase(text[last] == '.' ? last : last + 1);
    }
    // Both zeros read back as zero: one text for them.
    return text == "-0" ? "0" : text;
}

void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out)
{
    if (separator.empty())
    {
        if (!text.empty())
            out.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(separator, start);
        const size_t end = found == std::string::npos ? text.size() : found;
        if (end > start)
            out.push_back(text.substr(start, end - start));
        if (found == std::string::npos)
            return;
        start = found + separator.size();
    }
}

bool ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement)
{
    if (pattern.empty())
        return false;
    // A shorter replacement may join the text before it into a new occurrence
    // ("///" with "//" -> "/"), so the search backs up over it; every pass
    // shortens the text, so this ends. Otherwise the search goes on after the
    // inserted text, which is never searched again.
    const bool shrinks = replacement.size() < pattern.size();
    bool replaced = false;
    size_t from = 0;
    for (;;)
    {
        const size_t found = text.find(pattern, from);
        if (found == std::string::npos)
            return replaced;
        text.replace(found, pattern.size(), replacement);
        replaced = true;
        if (shrinks)
            from = found >= pattern.size() - 1 ? found - (pattern.size() - 1) : 0;
        else
            from = found + replacement.size();
    }
}

namespace
{

// Length of the well-formed sequence at text[i], 0 when none starts there.
size_t ValidSequenceAt(const std::string& text, size_t i)
{
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    // The second byte's range is narrowed where the lead alone would allow
    // overlong forms, surrogates or code points past U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace

bool IsValidUTF8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const size_t length = ValidSequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

size_t ValidUTF8Size(const std::string& text)
{
    size_t size = 0;
    for (size_t i = 0; i < text.size();)
    {
        // Runs of ASCII, eight bytes at a time.
        if (i + 8 <= text.size())
        {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0)
            {
                i += 8;
                size += 8;
                continue;
            }
        }
        const size_t length = ValidSequenceAt(text, i);
        // U+FFFD takes three bytes.
        size += length == 0 ? 3 : length;
        i += length == 0 ? 1 : length;
    }
    return size;
}

std::string ToValidUTF8(const std::string& text)
{
    const size_t validSize = ValidUTF8Size(text);
    if (validSize == text.size())
        return text;
    std::string out;
    out.reserve(validSize);
    out = text;
    MendUTF8InPlace(out, validSize);
    return out;
}

namespace
{

// Makes each byte of the text that does not belong to a well-formed sequence
// the three bytes that replace gives for it, in place (see MendUTF8InPlace).
template <class Replace>
void ReplaceIllFormedInPlace(std::string& text, size_t validSize, Replace replace)
{
    const size_t size = text.size();
    if (validSize == size)
        return;
    // The text moves to the end of its mended length and is mended from
    // there to the front: each byte replaced adds two, so what is written
    // never overtakes what is still to be read.
    const size_t shift = validSize - size;
    text.resize(validSize);
    char* const data = &text[0];
    std::memmove(data + shift, data, size);
    size_t out = 0;
    for (size_t in = shift; in < validSize;)
    {
        size_t end = in;
        while (end < validSize)
        {
            uint64_t word;
            if (end + 8 <= validSize && (std::memcpy(&word, data + end, 8), (word & 0x8080808080808080ull) == 0))
            {
                end += 8;
                continue;
            }
            const size_t length = ValidSequenceAt(text, end);
            if (length == 0)
                break;
            end += length;
        }
        std::memmove(data + out, data + in, end - in);
        out += end - in;
        in = end;
        if (in < validSize)
        {
            replace(static_cast<unsigned char>(data[in]), data + out);
            out += 3;
            ++in;
        }
    }
}

} // namespace

void MendUTF8InPlace(std::string& text, size_t validSize)
{
    ReplaceIllFormedInPlace(text, validSize, [](unsigned char, char* out) { std::memcpy(out, "\xEF\xBF\xBD", 3); });
}

void EscapeBytesInPlace(std::string& text, size_t validSize)
{
    // Only bytes from 0x80 up are ever ill-formed.
    ReplaceIllFormedInPlace(text, validSize, [](unsigned char byte, char* out) {
        out[0] = static_cast<char>(0xE0);
        out[1] = static_cast<char>(0x80 | (byte >> 6));
        out[2] = static_cast<char>(0x80 | (byte & 0x3F));
    });
}

std::string UnescapeBytes(const std::string& text)
{
    size_t at = text.find('\xE0');
    if (at == std::string::npos)
        return text;
    std::string bytes(text, 0, at);
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    while (at < text.size())
    {
        if (byte(at) == 0xE0 && at + 2 < text.size() && (byte(at + 1) == 0x82 || byte(at + 1) == 0x83) &&
            (byte(at + 2) & 0xC0) == 0x80)
        {
            bytes += static_cast<char>(((byte(at + 1) & 0x03) << 6) | (byte(at + 2) & 0x3F));
            at += 3;
        }
        else
        {
            bytes += text[at++];
        }
    }
    return bytes;
}

std::string EscapeForLogLine(const std::string& text, size_t maxBytes)
{
    std::string line;
    for (const char c : text) {
        if (line.size() >= maxBytes) {
            line += "...";
            break;
        }
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && c != '\\') {
            line += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03u", byte);
            line += escaped;
        }
    }
    return line;
}

} // namespace Ov2
