#pragma once

// Lua texts whose keys and strings collide in Lua 5.1's hash, as a hostile
// saved game may hold them.
#include <string>

namespace test {

// A table of 20,000 string constants of 32 bytes that differ only where
// Lua's hash of a string that long does not look, given to storyState.
inline std::string CollidingStringConstantsText()
{
    std::string text = "local t = {";
    for (int i = 0; i < 20000; ++i) {
        std::string constant(32, 'a');
        for (int bit = 0; bit < 15; ++bit)
            constant[2 * bit] = (i >> bit) & 1 ? 'b' : 'a';
        text += "'" + constant + "',";
    }
    return text + "} storyState = t";
}

// A table grown over 32,769 number keys that collide once it has 65,536
// slots, given to storyState.
inline const char* CollidingNumberKeysText()
{
    return "local t = {} for m = 0, 32768 do t[2 + m * 65535 * 2^-51] = 1 end storyState = t";
}

} // namespace test
