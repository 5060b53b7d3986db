// The PiPL resource, byte by byte against its layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entry/pipl.h"

using namespace vexa::plugin;

namespace {

using namespace std::string_literals;

struct Property {
    const char* stored_key;  // the key's bytes as stored (reversed code)
    std::uint32_t length;    // the length field
    std::string data;        // the data with its padding
};

std::string LittleEndian32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

TEST(PiPL, MatchesTheLayoutByteForByte) {
    const Property properties[] = {
        {"dnik", 4, "TKFe"},
        {"eman", 12, "\x0bVexa Tessel"},
        {"gtac", 12, "\x0bVexa Tiling"},
        {"4668", 12, "EffectMain\0\0"s},
        {"RVPe", 4, "\x02\0\0\0"s},      // PiPL version 2.0
        {"RVSe", 4, "\x0d\0\x1d\0"s},    // protocol 13.29
        {"REVe", 4, "\x01\x06\x08\0"s},  // 525825
        {"FNIe", 2, "\0\0\0\0"s},        // 16-bit 0 and two padding bytes
        {"OLGe", 4, "\0\0\0\x04"s},      // 0x04000000
        {"2LGe", 4, "\x08\x14\0\x08"s},  // 0x08001408
        {"ANMe", 12, "\x0bVexa_Tessel"},
        {"LFea", 4, "\0\0\0\0"s},
        {"LRUe", 4, "\0\0\0\0"s},
    };
    std::string expected = "\x01\0"s + LittleEndian32(0) + LittleEndian32(13);
    for (const Property& p : properties) {
        expected += "MIB8"s + p.stored_key + LittleEndian32(0) + LittleEndian32(p.length) + p.data;
    }
    ASSERT_EQ(expected.size(), 302u);

    const std::vector<std::uint8_t> actual = BuildPiPL();
    ASSERT_EQ(actual.size(), kPiPLSize);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], static_cast<std::uint8_t>(expected[i])) << "byte " << i;
    }
}

}  // namespace
