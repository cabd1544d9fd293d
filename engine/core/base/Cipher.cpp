#include "engine/core/base/Cipher.h"

#include <atomic>
#include <cstring>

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

// The value whose bytes in memory run from its lowest byte up.
uint64_t LittleEndian(uint64_t value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(value);
#else
    return value;
#endif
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
    // and the byte's position, so the same call deciphers. A block of eight
    // bytes takes the stream's bytes from the lowest up.
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const uint64_t seed = CurrentSeed();
    const uint64_t wholeBlocks = length / 8;
    for (uint64_t block = 0; block < wholeBlocks; ++block) {
        const uint64_t stream = Mix(seed + block * 0x9E3779B97F4A7C15ull);
        uint64_t word;
        std::memcpy(&word, bytes + block * 8, 8);
        word ^= LittleEndian(stream);
        std::memcpy(bytes + block * 8, &word, 8);
    }
    uint64_t stream = Mix(seed + wholeBlocks * 0x9E3779B97F4A7C15ull);
    for (uint64_t i = wholeBlocks * 8; i < length; ++i, stream >>= 8)
        bytes[i] ^= static_cast<unsigned char>(stream);
}

} // namespace Ov2
