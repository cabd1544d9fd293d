/*
 * Fills the derived fields of message payloads: a scroll's magnitude and direction from its signed
 * notch count, and a key stroke's text from its code point.
 */
#include "engine/core/base/Message.h"

#include "engine/core/base/UTF8String.h"

#include <cmath>

namespace Ov2 {

ScrollMessageData::ScrollMessageData(float notches)
    : delta(notches)
    , magnitude(std::fabs(notches))
    , up(notches >= 0.0f)
{
}

void KeyStroke::SetCharacter(int codePoint)
{
    character = codePoint;
    text = codePoint == 0 ? std::string() : std::string(ToLowerCase(static_cast<uint32_t>(codePoint)));
    hasText = !text.empty();
}

} // namespace Ov2
