#pragma once
// Conversions between the engine's UTF-8 text and UTF-16. There is no
// separate system code page to convert from: system texts are UTF-8 too.

#include "engine/core/base/UTF8String.h"

#include <string>

namespace Ov2 {

// UTF-8 to UTF-16, up to the first zero byte: one character for each that
// UTF8String counts (Length), its CodePointAt, so bytes that are not UTF-8
// read as the text reads them. A code point UTF-16 cannot hold (a
// surrogate, or one past U+10FFFF) becomes U+FFFD.
std::u16string ToWide(const std::string& text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
UTF8String FromWide(const std::u16string& text);

} // namespace Ov2
