#pragma once
// The engine's trigonometry, in radians: the same bits on every compiler, processor and C
// library, so that a seed replays the same match in every build (the native one on glibc, the
// browser one on musl). C libraries round a few results in a thousand of their single-precision
// functions each their own way. These work in double precision with only addition,
// subtraction, multiplication, division and square root, which IEEE 754 fixes to the bit, and
// round once to float. Each result is within one unit in the last place of the exact value and
// is the correctly rounded float but for rare inputs whose exact value lies within about
// 2^-51 of the point halfway between two floats.
namespace engine {

// Angles beyond 2^19 radians are first taken modulo the double nearest to 2 pi: still the same
// bits everywhere, no longer the sine of the exact angle (no game angle comes near).
float Sin(float x);
float Cos(float x);
// The angle of the point (x, y) from the +x axis, in -pi..pi, with the C library's results for
// zeros and infinities (atan2(+0, -0) is pi, atan2(inf, inf) is pi/4, ...).
float Atan2(float y, float x);
// NaN outside -1..1. Every NaN they return is the same quiet NaN.
float Asin(float x);
float Acos(float x);

}  // namespace engine
