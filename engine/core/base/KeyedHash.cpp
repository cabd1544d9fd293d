/*
 * Computes SipHash-1-3 of a byte range under a 128-bit key that is drawn once per process.
 * ProcessKey builds the key through DrawKey on its first use and hands the same key to every later
 * call. KeyedHashBytes mixes the key into four state words, compresses each whole 8-byte block
 * with one Round, folds the tail bytes together with the length into one last block, and then runs
 * three finishing rounds.
 */
#include "engine/core/base/KeyedHash.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

namespace Ov2 {

namespace {

struct SipKey
{
    uint64_t k0;
    uint64_t k1;
};

// Drawn once per process from the kernel; should that fail, the clock, the
// process id and an address still make it differ between processes.
SipKey DrawKey()
{
    uint64_t words[2] = {0, 0};
    size_t got = 0;
    // getrandom may return fewer bytes than asked for or fail with EINTR, so it is called again
    // until both words are filled; any other error leaves the loop with got short.
    while (got < sizeof words)
    {
        const ssize_t read = getrandom(reinterpret_cast<char*>(words) + got, sizeof words - got, 0);
        if (read > 0)
            got += static_cast<size_t>(read);
        else if (read < 0 && errno != EINTR)
            break;
    }
    // Whatever bytes did arrive are kept, and the clock and id are XORed over them.
    if (got < sizeof words)
    {
        words[0] ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        words[1] ^= (static_cast<uint64_t>(getpid()) << 32) ^ reinterpret_cast<uintptr_t>(&got);
    }
    return {words[0], words[1]};
}

const SipKey& ProcessKey()
{
    // The language initialises this local static exactly once, even when several threads hash at
    // the same time, so each table in the process hashes under the same key.
    static const SipKey key = DrawKey();
    return key;
}

inline uint64_t Rotate(uint64_t x, int bits)
{
    // Round only passes counts from 13 to 32, so neither shift is by 0 or 64.
    return (x << bits) | (x >> (64 - bits));
}

inline void Round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
}

} // namespace

uint64_t KeyedHashBytes(const void* data, size_t size)
{
    const SipKey& key = ProcessKey();
    uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = key.k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = key.k1 ^ 0x7465646279746573ull;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // For size 13, whole is 8: one block is compressed here and 5 bytes go to the tail.
    const size_t whole = size & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8)
    {
        uint64_t m;
        std::memcpy(&m, bytes + i, 8);
        v3 ^= m;
        Round(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The last bytes, little-endian, with the length in the top byte.
    uint64_t last = static_cast<uint64_t>(size) << 56;
    for (size_t i = whole; i < size; ++i)
        last |= static_cast<uint64_t>(bytes[i]) << (8 * (i - whole));
    v3 ^= last;
    Round(v0, v1, v2, v3);
    v0 ^= last;
    // Marks the start of finalisation, so that the finishing rounds differ from the compression
    // rounds.
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        Round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace Ov2
