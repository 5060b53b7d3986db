// Comparing shading results with printed values: bit for bit where a value
// is printed in full, within a relative 1e-12 where it is printed rounded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace shading_test {

// Printed in full: the computation must reproduce it to the last bit.
constexpr double kExact = 0.0;
// Printed rounded (49.5 for 49.499999999999986): a double computation lands
// within a unit or two in the last place.
constexpr double kRounded = 1e-12;

// Relative tolerance, with an absolute floor of the same size near zero.
inline ::testing::AssertionResult Close(double actual, double expected, double tolerance) {
    if (tolerance == kExact
            ? actual == expected
            : std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(actual) << " is not " << ::testing::PrintToString(expected)
           << (tolerance == kExact ? " exactly" : " within the rounding tolerance");
}

}  // namespace shading_test
