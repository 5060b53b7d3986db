/*
 * Checks a rendered progress line at four stages and two terminal widths: it fits its columns,
 * fills its bar as expected and shows the done/steps count.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vexa::cli {
namespace {

TEST(Progress, BarFillsWithTheStepsAndFitsTheTerminal) {
    struct Case {
        int done;
        int steps;
        int columns;
        std::size_t filled;
    };
    const Case cases[] = {{0, 10, 80, 0}, {5, 10, 80, 30}, {10, 10, 80, 59}, {3, 4, 40, 15}};
    for (const auto& c : cases) {
        const std::string bar = Progress::Render("frames", c.done, c.steps, 1.0, c.columns);
        EXPECT_LE(bar.size(), std::size_t(c.columns)) << bar;
        // The count runs over the whole line, so only the bar may contain '='; the label "frames"
        // has none.
        EXPECT_EQ(std::size_t(std::count(bar.begin(), bar.end(), '=')), c.filled) << bar;
        EXPECT_NE(bar.find(std::to_string(c.done) + "/" + std::to_string(c.steps)),
                  std::string::npos)
            << bar;
    }
}

}  // namespace
}  // namespace vexa::cli
