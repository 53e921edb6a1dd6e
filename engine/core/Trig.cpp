#include "engine/core/Trig.h"

#include <cmath>
#include <limits>

namespace engine {
namespace {

// Every NaN result is this one: processors differ in the sign and payload of the NaNs their
// arithmetic makes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 and pi as the nearest double plus what that double misses, for sums accurate past the
// last bit of one double.
constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts: the first two of 33 bits, so that k times each is exact for every
// k < 2^20 (Cody and Waite's reduction).
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
// Past this the three-part reduction is no longer exact.
constexpr double kReduceLimit = 0x1p19;

// sin and cos of |r| <= pi/4 (a little more when the quadrant rounds the other way) by their
// Taylor series: the first left-out term is below 2^-60 of the result.
double SinKernel(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 6.0 +
        z * (1.0 / 120.0 +
             z * (-1.0 / 5040.0 +
                  z * (1.0 / 362880.0 +
                       z * (-1.0 / 39916800.0 +
                            z * (1.0 / 6227020800.0 +
                                 z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
    return r + r * z * p;
}

double CosKernel(double r) {
    const double z = r * r;
    const double p =
        -1.0 / 2.0 +
        z * (1.0 / 24.0 +
             z * (-1.0 / 720.0 +
                  z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 +
                                            z * (1.0 / 479001600.0 +
                                                 z * (-1.0 / 87178291200.0 +
                                                      z * (1.0 / 20922789888000.0 +
                                                           z * (-1.0 / 6402373705728000.0))))))));
    return 1.0 + z * p;
}

// x = r + quadrant * pi/2 with |r| about pi/4 at most; x is finite.
struct Reduced {
    double r;
    int quadrant;
};

Reduced Reduce(double x) {
    if (std::fabs(x) <= kQuarterPi) {
        return {x, 0};
    }
    if (std::fabs(x) > kReduceLimit) {
        x = std::fmod(x, 2.0 * kPiHi);
    }
    const double k = std::round(x * kTwoOverPi);
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    int quadrant = static_cast<int>(std::fmod(k, 4.0));
    if (quadrant < 0) {
        quadrant += 4;
    }
    return {r, quadrant};
}

// atan(k/8) for k = 0..8, each the nearest double.
constexpr double kAtanEighths[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};

// atan(t) for 0 <= t <= 1: atan(c) of the nearest c = k/8 plus the atan of what is left,
// u = (t - c) / (1 + t c) with |u| <= 1/16, by its series (the first left-out term is below
// 2^-70 of u).
double AtanUnit(double t) {
    const int k = static_cast<int>(t * 8.0 + 0.5);
    const double c = k / 8.0;
    const double u = (t - c) / (1.0 + t * c);
    const double z = u * u;
    const double p =
        -1.0 / 3.0 +
        z * (1.0 / 5.0 +
             z * (-1.0 / 7.0 +
                  z * (1.0 / 9.0 + z * (-1.0 / 11.0 + z * (1.0 / 13.0 + z * (-1.0 / 15.0))))));
    return kAtanEighths[k] + (u + u * z * p);
}

double Atan2Double(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) {
        return kNaN;
    }
    const double ay = std::fabs(y);
    const double ax = std::fabs(x);
    double a = 0.0;  // the angle of (x, |y|), 0..pi
    if (ay == 0.0) {
        a = std::signbit(x) ? kPiHi : 0.0;
    } else if (std::isinf(ay)) {
        a = std::isinf(x) ? (x > 0.0 ? kQuarterPi : kThreeQuarterPi) : kHalfPiHi;
    } else if (ax == 0.0) {
        a = kHalfPiHi;
    } else if (std::isinf(ax)) {
        a = x > 0.0 ? 0.0 : kPiHi;
    } else {
        // The angle of (|x|, |y|), 0..pi/2. Floats' quotients stay well inside the doubles.
        const double b = ay <= ax ? AtanUnit(ay / ax) : (kHalfPiHi - AtanUnit(ax / ay)) + kHalfPiLo;
        a = x > 0.0 ? b : (kPiHi - b) + kPiLo;
    }
    return std::signbit(y) ? -a : a;
}

// sin(x + shift * pi/2) of a finite x.
double ShiftedSine(double x, int shift) {
    const Reduced red = Reduce(x);
    switch ((red.quadrant + shift) & 3) {
        case 0:
            return SinKernel(red.r);
        case 1:
            return CosKernel(red.r);
        case 2:
            return -SinKernel(red.r);
        default:
            return -CosKernel(red.r);
    }
}

// sqrt(1 - x^2) of a float in -1..1, NaN outside: (1 - x)(1 + x) of a float is exact or nearly
// so in double, also next to 1.
double Cosine(double x) {
    if (!(std::fabs(x) <= 1.0)) {
        return kNaN;
    }
    return std::sqrt((1.0 - x) * (1.0 + x));
}

}  // namespace

float Sin(float x) {
    if (!std::isfinite(x)) {
        return kNaN;
    }
    if (x == 0.0f) {
        return x;  // -0 stays -0
    }
    return static_cast<float>(ShiftedSine(x, 0));
}

float Cos(float x) {
    if (!std::isfinite(x)) {
        return kNaN;
    }
    return static_cast<float>(ShiftedSine(x, 1));
}

float Atan2(float y, float x) {
    return static_cast<float>(Atan2Double(y, x));
}

// asin x = atan2(x, sqrt(1 - x^2)) and acos x = atan2(sqrt(1 - x^2), x).
float Asin(float x) {
    return static_cast<float>(Atan2Double(x, Cosine(x)));
}

float Acos(float x) {
    return static_cast<float>(Atan2Double(Cosine(x), x));
}

}  // namespace engine
