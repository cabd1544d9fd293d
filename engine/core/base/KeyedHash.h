#pragma once
// The hash of tables whose keys may come from a file that someone else
// wrote (ids of a player file, names, constants of a saved text): SipHash-1-3
// under a key drawn at random once per process, so that no file can hold
// keys chosen to fall into one bucket.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace Ov2 {

// SipHash-1-3 of the bytes under the process's key.
uint64_t KeyedHashBytes(const void* data, size_t size);

struct KeyedHash
{
    size_t operator()(std::string_view text) const noexcept
    {
        return static_cast<size_t>(KeyedHashBytes(text.data(), text.size()));
    }
    // Numbers that compare equal hash equal (0 and -0).
    size_t operator()(double number) const noexcept
    {
        const double value = number == 0 ? 0.0 : number;
        return static_cast<size_t>(KeyedHashBytes(&value, sizeof value));
    }
};

} // namespace Ov2

#ifdef __GLIBCXX__
// The tables keep each key's hash in its node, as they do for the standard
// string hash: a key is hashed once, not again on every step of a search.
template <>
struct std::__is_fast_hash<Ov2::KeyedHash> : std::false_type
{
};
#endif
