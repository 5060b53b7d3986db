// A stand-in host with the built module loaded and started (global setup,
// parameter setup, first UI update), as every test here begins.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "test_host.h"
#include "ui_suites.h"
#include "user_actions.h"

namespace ui_test {

// Parameter positions, as the module registers them.
constexpr int kGridGeometry = 2;
constexpr int kColor1 = 11;
constexpr int kOpacity1 = 12;
constexpr int kColor2 = 13;
constexpr int kOpacity2 = 14;
constexpr int kColor3 = 15;
constexpr int kOpacity3 = 16;
constexpr int kSwapColors = 17;
constexpr int kBlendMode = 19;
constexpr int kDitherSeed = 24;

// "Grid Geometry" values.
constexpr A_long kSquareValue = 1;
constexpr A_long kDiamondValue = 2;
constexpr A_long kTriangleValue = 3;
constexpr A_long kHexValue = 4;

using test_support::StartedHost;

// Sets a control the way a person would, and insists the commands it causes
// succeed and leave nothing behind.
inline void Set(vexa::host::Host& host, const std::string& name, const std::string& value) {
    const vexa::host::UserActionResult result = vexa::host::SetControl(host, name, value);
    ASSERT_TRUE(result.ok()) << name << "=" << value << ": " << result.Describe();
}

}  // namespace ui_test
