#pragma once
// The data cipher of enciphered files (names ending in ".!"). It only
// obscures data files; it protects nothing.

#include <cstdint>
#include <string>

namespace Ov2 {

// Enciphers or deciphers in place: applying it twice restores the input.
void CipherBuffer(void* data, uint64_t length);

// The key in use is the one built into the program; nothing the player's
// files or settings hold changes it. Setting another is for tests.
void SetCipherKey(const std::string& key);
std::string GetDefaultCipherKey();

} // namespace Ov2
