#include "engine/core/base/PlatformUtils.h"

#include <algorithm>

namespace Ov2 {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, uint32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    }
}

} // namespace

std::u16string ToWide(const std::string& text)
{
    std::u16string out;
    const size_t size = std::min(text.find('\0'), text.size());
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        uint32_t codePoint = 0;
        // Allowed range of the second byte; it rules out overlong forms,
        // surrogates and code points above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Take continuation bytes while they are valid; a broken sequence
        // becomes one replacement character and decoding goes on after it.
        size_t next = i + 1;
        for (int k = 1; k < length; ++k, ++next) {
            const unsigned char byte = next < size ? static_cast<unsigned char>(text[next]) : 0;
            if (byte < low || byte > high)
                break;
            codePoint = (codePoint << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        AppendUtf16(out, next - i == static_cast<size_t>(length) ? codePoint : kReplacement);
        i = next;
    }
    return out;
}

UTF8String FromWide(const std::u16string& text)
{
    UTF8String out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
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
