// Writes the effect's PiPL resource bytes to a file, for the Windows build
// to embed as resource "PIPL" 16000.
#include <cstdio>

#include "entry/pipl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argc > 0 ? argv[0] : "tessel_pipl_dump");
        return 2;
    }
    const auto bytes = vexa::plugin::BuildPiPL();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: could not write the %zu PiPL bytes\n", argv[1], bytes.size());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
