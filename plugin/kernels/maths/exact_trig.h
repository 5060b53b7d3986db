// Sine and cosine rounded correctly to the nearest double, from nothing but
// IEEE double additions and multiplications, so they give the same bits on
// every compiler and C library.
//
// Why the module carries its own: the render settings turn "Grid Rotation"
// into cos r and sin r once per render, and every pixel's lattice position
// depends on them. The C libraries do not agree on the last bit: glibc's sin
// and cos miss the correctly rounded result for about one argument in seven
// hundred, and the MinGW-w64 runtime computes them on the x87 unit (a 66-bit
// pi, then a second rounding from 64 to 53 bits) and misses elsewhere, 90
// degrees among them. With its own correctly rounded functions the module
// renders the same bits on Linux and on Windows.
//
// Method: reduce the argument by the nearest multiple k of pi/2 in
// double-double arithmetic (pi/2 held as four doubles, the first two short
// enough that k times them is exact), then sum the Taylor series of sin or
// cos of the remainder, |r| <= pi/4, in double-double. The result carries
// about 100 good bits before its single rounding to a double. Arguments with
// |x| >= 2^19 (beyond 80,000 turns, far outside any rotation) and non-finite
// ones go to the C library.
#pragma once

#include <cmath>
#include <cstdint>

namespace vexa::plugin {

// pi / 180, the double nearest to it: degrees, as the controls give angles,
// to the radians SinCos takes.
constexpr double kRadiansPerDegree = 0.017453292519943295;

namespace exact_trig {

// A value held as the unevaluated sum hi + lo, |lo| <= half an ulp of hi.
struct DD {
    double hi;
    double lo;
};

// a + b exactly, for any a, b.
inline DD TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a + b exactly, when |a| >= |b| or a is zero.
inline DD FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a * b exactly (Dekker's product; no fused multiply-add is used or needed).
inline DD TwoProd(double a, double b) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1: splits a double into two 26-bit halves
    const double p = a * b;
    const double ca = kSplitter * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplitter * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

// Error relative to the sum, not to the operands, so cancellation between
// the terms costs no accuracy.
inline DD Add(DD a, DD b) {
    DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = FastTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return FastTwoSum(s.hi, s.lo);
}

inline DD Add(DD a, double b) {
    DD s = TwoSum(a.hi, b);
    s.lo += a.lo;
    return FastTwoSum(s.hi, s.lo);
}

inline DD Mul(DD a, DD b) {
    DD p = TwoProd(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return FastTwoSum(p.hi, p.lo);
}

// a / b for a double b that is an exact small integer.
inline DD Div(DD a, double b) {
    const double q1 = a.hi / b;
    const DD p = TwoProd(q1, b);
    const double rest = ((a.hi - p.hi) - p.lo + a.lo) / b;
    return FastTwoSum(q1, rest);
}

// pi/2 = kPiOver2[0] + ... + kPiOver2[3] to within 2^-175. The first two
// parts have 33 significant bits, so k times them is exact for |k| < 2^20.
inline constexpr double kPiOver2[4] = {
    0x1.921fb544p+0,
    0x1.0b4611a6p-34,
    0x1.3198a2e037073p-69,
    0x1.129024e088a67p-123,
};
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Largest |x| handled: keeps |k| below 2^19 so k * kPiOver2[0..1] stays exact.
inline constexpr double kMaxArgument = 0x1p19;
// Enough Taylor terms for |r| <= pi/4: the first one left out, r^33 / 33!,
// is below 2^-130.
inline constexpr int kTaylorPairs = 16;

// x - k * pi/2 as a double-double.
inline DD Reduce(double x, double k) {
    // x and k * part0 lie within a factor of two of each other (or k is 0),
    // so their difference is exact.
    const double t = x - k * kPiOver2[0];
    DD r = TwoSum(t, -(k * kPiOver2[1]));
    const DD p2 = TwoProd(k, kPiOver2[2]);
    r = Add(r, DD{-p2.hi, -p2.lo});
    return Add(r, -(k * kPiOver2[3]));
}

// sin r for |r| <= pi/4: r (1 - r^2/(2*3) (1 - r^2/(4*5) (1 - ...))).
inline DD SinReduced(DD r) {
    const DD r2 = Mul(r, r);
    DD s{1.0, 0.0};
    for (int n = kTaylorPairs; n >= 1; --n) {
        const DD t = Div(Mul(r2, s), static_cast<double>((2 * n) * (2 * n + 1)));
        s = Add(DD{1.0, 0.0}, DD{-t.hi, -t.lo});
    }
    return Mul(r, s);
}

// cos r for |r| <= pi/4: 1 - r^2/(1*2) (1 - r^2/(3*4) (1 - ...)).
inline DD CosReduced(DD r) {
    const DD r2 = Mul(r, r);
    DD c{1.0, 0.0};
    for (int n = kTaylorPairs; n >= 1; --n) {
        const DD t = Div(Mul(r2, c), static_cast<double>((2 * n - 1) * (2 * n)));
        c = Add(DD{1.0, 0.0}, DD{-t.hi, -t.lo});
    }
    return c;
}

// Both at once; the quadrant of x picks which series gives which and the sign.
inline void SinCos(double x, double* sinOut, double* cosOut) {
    if (!(x > -kMaxArgument && x < kMaxArgument)) {  // also NaN
        *sinOut = std::sin(x);
        *cosOut = std::cos(x);
        return;
    }
    // Zero keeps its sign in the sine, which the sums below would lose.
    if (x == 0) {
        *sinOut = x;
        *cosOut = 1.0;
        return;
    }
    // Round to the nearest multiple of pi/2; exact halves cannot occur for a
    // double x, and either neighbour would do.
    const double k =
        static_cast<double>(static_cast<std::int64_t>(x * kTwoOverPi + (x < 0 ? -0.5 : 0.5)));
    const DD r = Reduce(x, k);
    const double s = SinReduced(r).hi;
    const double c = CosReduced(r).hi;
    switch (static_cast<std::int64_t>(k) & 3) {
        case 0:
            *sinOut = s;
            *cosOut = c;
            break;
        case 1:
            *sinOut = c;
            *cosOut = -s;
            break;
        case 2:
            *sinOut = -s;
            *cosOut = -c;
            break;
        default:
            *sinOut = -c;
            *cosOut = s;
            break;
    }
}

}  // namespace exact_trig

}  // namespace vexa::plugin
