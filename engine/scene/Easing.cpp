#include "engine/scene/Easing.h"

namespace Ov2 {

float EaseIdentity(float x)
{
    return x;
}

float EaseSquare(float x)
{
    return x * x;
}

float EaseZero(float)
{
    return 0.0f;
}

float EaseBack(float x)
{
    return 3.0f * x * x - x * x * x - x;
}

EasingPair GetEasingCurves(int kind)
{
    switch (kind) {
    case 1: return {EaseSquare, EaseSquare};
    case 2: return {EaseZero, EaseIdentity};
    case 3: return {EaseIdentity, EaseZero};
    case 4: return {EaseBack, EaseIdentity};
    case 5: return {EaseIdentity, EaseBack};
    case 6: return {EaseBack, EaseBack};
    case 7: return {EaseBack, EaseZero};
    case 8: return {EaseZero, EaseBack};
    default: return {EaseIdentity, EaseIdentity};
    }
}

float Ease(const EasingPair& pair, float x)
{
    const double rest = 1.0 - x;
    const double second = double(x) * (1.0 - pair.out(float(rest)));
    return float(rest * pair.in(x) + second);
}

} // namespace Ov2
