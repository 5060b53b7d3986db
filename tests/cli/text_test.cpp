/*
 * Checks that Printable passes plain ASCII and well-formed UTF-8 letters through unchanged, and
 * puts '?' in place of control characters and malformed bytes.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa::cli {
namespace {

// Messages carry file names and library text; what reaches the terminal
// must not be able to drive it.
TEST(Text, PrintableKeepsUtf8AndReplacesWhatCouldDriveATerminal) {
    struct Case {
        const char* label;
        std::string text;
        std::string expected;
    };
    // A well-formed control such as c2 9b becomes one '?', while malformed input gives one per
    // byte, three for the surrogate. Some literals are split because a hex escape would swallow
    // the hex digits after it.
    const Case cases[] = {
        {"plain", "cannot read \"a.png\"", "cannot read \"a.png\""},
        {"escape sequence", "x\033]0;owned\007y", "x?]0;owned?y"},
        {"newline and tab", "a\nb\tc", "a?b?c"},
        {"delete",
         "a\x7f"
         "b",
         "a?b"},
        {"UTF-8 letters", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xa8",
         "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xa8"},
        {"C1 control CSI as UTF-8",
         "a\xc2\x9b"
         "31mb",
         "a?31mb"},
        {"bare 8-bit CSI",
         "a\x9b"
         "31mb",
         "a?31mb"},
        {"overlong slash", "\xc0\xaf", "??"},
        {"cut-off sequence", "ab\xe6\x97", "ab??"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.expected) << c.label;
}

}  // namespace
}  // namespace vexa::cli
