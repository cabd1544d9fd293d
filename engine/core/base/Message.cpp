#include "engine/core/base/Message.h"

#include <cmath>

namespace Ov2 {

ScrollMessageData::ScrollMessageData(float notches)
    : delta(notches)
    , magnitude(std::fabs(notches))
    , up(notches >= 0.0f)
{
}

namespace {

// Interim: ASCII lower-case only, until the text library's mapping lands.
std::string LowerCaseText(int cp)
{
    if (cp >= 'A' && cp <= 'Z')
        cp += 'a' - 'A';
    std::string out;
    const unsigned u = static_cast<unsigned>(cp);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x110000) {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

} // namespace

void KeyStroke::SetCharacter(int codePoint)
{
    character = codePoint;
    text = codePoint == 0 ? std::string() : LowerCaseText(codePoint);
    hasText = !text.empty();
}

} // namespace Ov2
