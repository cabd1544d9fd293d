#include "engine/core/base/Cipher.h"

#include <atomic>

namespace Ov2 {
namespace {

uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

uint64_t KeySeed(const std::string& key)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return Mix(hash);
}

std::atomic<uint64_t>& CurrentSeed()
{
    static std::atomic<uint64_t> seed{KeySeed(GetDefaultCipherKey())};
    return seed;
}

} // namespace

std::string GetDefaultCipherKey()
{
    // Made by a small generator rather than kept as text in the program.
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string key;
    uint32_t state = 0x7E11A3C5u;
    for (int i = 0; i < 24; ++i) {
        state = state * 1103515245u + 12345u;
        key += kDigits[(state >> 16) & 31];
    }
    return key;
}

void SetCipherKey(const std::string& key)
{
    CurrentSeed() = KeySeed(key);
}

void CipherBuffer(void* data, uint64_t length)
{
    // Each byte is combined with a key stream that depends only on the key
    // and the byte's position, so the same call deciphers.
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const uint64_t seed = CurrentSeed();
    for (uint64_t block = 0; block * 8 < length; ++block) {
        uint64_t stream = Mix(seed + block * 0x9E3779B97F4A7C15ull);
        const uint64_t end = length - block * 8 < 8 ? length : block * 8 + 8;
        for (uint64_t i = block * 8; i < end; ++i, stream >>= 8)
            bytes[i] ^= static_cast<unsigned char>(stream);
    }
}

} // namespace Ov2
