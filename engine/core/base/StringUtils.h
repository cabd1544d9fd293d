#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text formatting and parsing. Every function here works in the "C" locale,
// whatever locale the process has set.

namespace Ov2 {

// printf-style formatting into a string of any length.
std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Decimal, "#hex" or "0x"/"0X" hex; a leading "0" followed by anything else gives 0.
// Hex values above 0x7FFFFFFF keep their 32-bit pattern. Unreadable text gives 0.
int ParseInt(const std::string& text);
// Unreadable text gives 0.0.
double ParseDouble(const std::string& text);

std::string IntToString(int value);
// Upper-case hex without prefix, zero-padded to width when width > 0.
std::string IntToHexString(int width, uint32_t value);
// "0x" and eight upper-case hex digits.
std::string FormatHex(uint32_t value);
// "0x" and the address in upper-case hex, at least eight digits.
std::string FormatHex(const void* address);

// "%lg".
std::string DoubleToString(double value);
// precision < 0 prints six decimals; trim drops trailing fraction zeros and a
// bare point, and the sign of a value that prints as zero.
std::string DoubleToString(double value, int precision, bool trim);

// Appends the non-empty pieces of text between occurrences of separator.
void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out);

// Replaces every occurrence of pattern; true when at least one was replaced.
// Inserted text is never searched again, so any replacement ends, also one
// that contains the pattern. Only a replacement shorter than the pattern is
// searched again together with the text before it, so that runs collapse
// ("///" with "//" -> "/" gives "/").
bool ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code
// points beyond U+10FFFF).
bool IsValidUTF8(const std::string& text);
// The text with each byte that does not belong to a well-formed sequence
// replaced by U+FFFD; well-formed text comes back unchanged.
std::string ToValidUTF8(const std::string& text);
// The length of ToValidUTF8(text), found without making it.
size_t ValidUTF8Size(const std::string& text);
// Makes text ToValidUTF8(text) in place, given validSize, its ValidUTF8Size:
// it grows into the room it has reserved, and no second copy is made.
void MendUTF8InPlace(std::string& text, size_t validSize);
// The same, but each byte that does not belong to a well-formed sequence
// becomes the overlong three-byte form of its value (0x80..0xFF as
// E0 82 80..E0 83 BF), which no well-formed text holds: UnescapeBytes turns
// it back into the byte.
void EscapeBytesInPlace(std::string& text, size_t validSize);
// The text with each overlong form that EscapeBytesInPlace writes turned
// back into its byte.
std::string UnescapeBytes(const std::string& text);

// Text for one log line: each byte that is not printable ASCII, and the
// backslash, as "\" and three decimal digits; cut, with "...", once the
// result reaches maxBytes.
std::string EscapeForLogLine(const std::string& text, size_t maxBytes);

} // namespace Ov2
