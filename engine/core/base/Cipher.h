#pragma once
// The data cipher of enciphered files (names ending in ".!"). It only
// obscures data files; it protects nothing.

#include <cstdint>
#include <string>

namespace Ov2 {

// Enciphers or deciphers in place: applying it twice restores the input.
void CipherBuffer(void* data, uint64_t length);

// The key in use; the settings may replace the default key built here.
void SetCipherKey(const std::string& key);
std::string GetDefaultCipherKey();

} // namespace Ov2
