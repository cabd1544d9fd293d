#pragma once

// Ids that all have one hash under the standard library's string hash
// (libstdc++'s 64-bit _Hash_bytes), as a hostile file may hold them: they
// fall into one bucket whatever the size of the table.
//
// The hash takes a text of 16 bytes in two blocks of eight: state =
// (state ^ Mix(block)) * kMul, Mix a bijection, then mixes the state once
// more. For any first block the second block that leads to a chosen state
// can be solved for; it is kept when all its bytes are ASCII (1 to 127, but
// the carriage return, which a read takes for a line end), which one block
// in a few hundred is.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

namespace colliding {

constexpr uint64_t kMul = (uint64_t(0xc6a4a793) << 32) + 0x5bd1e995;
constexpr uint64_t kSeed = 0xc70f6907;

inline uint64_t ShiftMix(uint64_t v)
{
    return v ^ (v >> 47);
}

// The inverse of kMul modulo 2^64 (Newton's iteration).
inline uint64_t InverseMul()
{
    uint64_t inverse = kMul;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kMul * inverse;
    return inverse;
}

inline uint64_t Mix(uint64_t block)
{
    return ShiftMix(block * kMul) * kMul;
}

// ShiftMix by 47 is its own inverse.
inline uint64_t Unmix(uint64_t mixed, uint64_t inverse)
{
    return ShiftMix(mixed * inverse) * inverse;
}

inline bool AsciiBlock(uint64_t block)
{
    for (int i = 0; i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(block >> (8 * i));
        if (c == 0 || c == '\r' || c > 127)
            return false;
    }
    return true;
}

} // namespace colliding

// count ids of 16 ASCII bytes that share one std::hash<std::string>.
inline std::vector<std::string> CollidingIds(size_t count)
{
    using namespace colliding;
    const uint64_t inverse = InverseMul();
    const uint64_t start = kSeed ^ (16 * kMul);
    // The state every id ends in: that of the id "0000000000000000".
    const uint64_t zeros = 0x3030303030303030ull;
    const uint64_t target = (((start ^ Mix(zeros)) * kMul) ^ Mix(zeros)) * kMul;
    std::vector<std::string> ids;
    ids.reserve(count);
    for (uint64_t n = 0; ids.size() < count; ++n) {
        // The first block: n in base 64, each digit a printable character.
        uint64_t first = 0;
        for (int i = 0; i < 8; ++i)
            first |= (' ' + ((n >> (6 * i)) & 63)) << (8 * i);
        const uint64_t state = (start ^ Mix(first)) * kMul;
        const uint64_t second = Unmix((target * inverse) ^ state, inverse);
        if (!AsciiBlock(second))
            continue;
        std::string id(16, ' ');
        std::memcpy(&id[0], &first, 8);
        std::memcpy(&id[8], &second, 8);
        ids.push_back(std::move(id));
    }
    return ids;
}

// The id as an XML attribute value in double quotes: "<", "&" and the quote
// as named character references, other bytes as they are.
inline std::string XmlAttributeText(const std::string& id)
{
    std::string text;
    for (const char c : id)
        text += c == '<' ? "&lt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return text;
}

} // namespace test
