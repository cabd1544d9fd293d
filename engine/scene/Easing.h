#pragma once

namespace Ov2 {

// A curve of the easing: maps a share of time to a float.
using EaseCurve = float (*)(float x);

float EaseIdentity(float x); // x
float EaseSquare(float x);   // x * x
float EaseZero(float x);     // 0
float EaseBack(float x);     // 3x^2 - x^3 - x, overshoots below 0

// An in-curve and an out-curve blended by Ease.
struct EasingPair
{
    EaseCurve in = EaseIdentity;
    EaseCurve out = EaseIdentity;
};

// Easing kinds: 0 linear, 1 ease in and out, 2 ease in, 3 ease out, 4 back in,
// 5 back out, 6 back at both ends, 7 back in with an ease-out end, 8 ease in
// with a back end. Any other kind is linear.
EasingPair GetEasingCurves(int kind);

// (1 - x) * in(x) + x * (1 - out(1 - x))
float Ease(const EasingPair& pair, float x);

} // namespace Ov2
