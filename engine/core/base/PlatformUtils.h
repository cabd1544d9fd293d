#pragma once
// Conversions between the engine's UTF-8 text and UTF-16. There is no
// separate system code page to convert from: system texts are UTF-8 too.

#include "engine/core/base/UTF8String.h"

#include <string>

namespace Ov2 {

// UTF-8 to UTF-16, up to the first zero byte, character by character as
// UTF8Iterator reads them (each byte of an ill-formed sequence U+FFFD).
std::u16string ToWide(const std::string& text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
UTF8String FromWide(const std::u16string& text);

} // namespace Ov2
