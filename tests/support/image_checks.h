// Comparisons of whole images, for GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "world.h"

namespace test_support {

// The same bytes in every pixel; the message names the first that differs.
inline void ExpectSameImage(const vexa::host::World& actual, const vexa::host::World& expected,
                            const std::string& label) {
    std::string where;
    EXPECT_TRUE(actual.SameBytes(expected, &where)) << label << ": " << where;
}

}  // namespace test_support
