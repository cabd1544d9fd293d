/*
 * Converts text between UTF-8 and UTF-16: ToWide walks the UTF8String's characters and encodes
 * each code point as one or two units with AppendUtf16, and FromWide joins surrogate pairs back
 * into code points.
 */
#include "engine/core/base/PlatformUtils.h"

namespace Ov2 {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// A code point UTF-16 cannot hold, a surrogate or one past U+10FFFF, goes in
// as U+FFFD.
void AppendUtf16(std::u16string& out, uint32_t codePoint)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = kReplacement;
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        // Example: U+1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD800 | 0x3D = 0xD83D
        // and low ten bits 0xDC00 | 0x200 = 0xDE00.
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    }
}

} // namespace

std::u16string ToWide(const std::string& text)
{
    // Text after the first zero byte is dropped; with none, the whole string is kept.
    const UTF8String characters(text.substr(0, text.find('\0')));
    std::u16string out;
    for (int at = characters.NextCharStart(-1); at >= 0; at = characters.NextCharStart(at))
        AppendUtf16(out, characters.CodePointAt(at));
    return out;
}

UTF8String FromWide(const std::u16string& text)
{
    UTF8String out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The pair 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = kReplacement;
        }
        out.AppendCodePoint(unit);
    }
    return out;
}

} // namespace Ov2
