// The tests' random numbers: a 64-bit linear congruential generator, whose
// numbers are the same with every compiler and standard library (the
// distributions of <random> are not), so a failure seen on one machine
// replays on any other. Each test makes its own, from its own seed, so what
// a test draws does not depend on which tests ran before it.
#pragma once

#include <cstdint>

namespace test_support {

class Random {
public:
    explicit constexpr Random(std::uint64_t seed) : state_(seed) {}

    // The whole state after one step. Its low bits repeat with short
    // periods; Bits and Unit use the high ones.
    constexpr std::uint64_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_;
    }

    // 32 random bits.
    constexpr std::uint32_t Bits() { return static_cast<std::uint32_t>(Next() >> 32); }

    // In [0, 1), on a grid of steps of 2^-53.
    constexpr double Unit() {
        return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    }

    // From lo towards hi (hi itself only by rounding).
    constexpr double Uniform(double lo, double hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint64_t state_;
};

}  // namespace test_support
