// One deliberate fault per run, named on the command line. A sanitizer build
// must stop each with a report and a failing exit; ctest expects the failure,
// so a build whose sanitizer misses a fault, or reports without failing,
// breaks the test run.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// volatile, so the compiler cannot prove the faults away.
volatile int g_index = 8;
volatile int g_big = INT_MAX;
volatile double g_huge = 1e300;
int g_shared = 0;
// Where a leaked block's address is kept, scrambled, so no scan finds it.
volatile std::uintptr_t g_scrambled = 0;

int HeapOverflow() {
    // The size is only known at run time, so only the address checks see
    // the read past the end.
    const std::size_t size = static_cast<std::size_t>(g_index);
    char* bytes = static_cast<char*>(std::malloc(size));
    std::memset(bytes, 0, size);
    const int value = bytes[g_index];
    std::free(bytes);
    return value;
}

int UseAfterFree() {
    int* volatile value = new int(3);
    delete value;
    return *value;
}

int Leak() {
    void* lost = std::malloc(64);
    std::memset(lost, 1, 64);
    g_scrambled = reinterpret_cast<std::uintptr_t>(lost) ^ 0x5A5A5A5A5A5A5A5Au;
    return 0;
}

int SignedOverflow() { return g_big + 1; }

int MisalignedLoad() {
    alignas(8) unsigned char bytes[16] = {};
    const int* p = reinterpret_cast<const int*>(bytes + 1 + (g_index - 8));
    return *p;
}

int FloatToInt() { return static_cast<int>(g_huge); }

int DataRace() {
    std::thread other([] { ++g_shared; });
    ++g_shared;
    other.join();
    return g_shared;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sanitizer_canary FAULT\n");
        return 2;
    }
    const char* fault = argv[1];
    int result = 0;
    if (std::strcmp(fault, "heap-overflow") == 0) {
        result = HeapOverflow();
    } else if (std::strcmp(fault, "use-after-free") == 0) {
        result = UseAfterFree();
    } else if (std::strcmp(fault, "leak") == 0) {
        result = Leak();
    } else if (std::strcmp(fault, "signed-overflow") == 0) {
        result = SignedOverflow();
    } else if (std::strcmp(fault, "misaligned-load") == 0) {
        result = MisalignedLoad();
    } else if (std::strcmp(fault, "float-to-int") == 0) {
        result = FloatToInt();
    } else if (std::strcmp(fault, "data-race") == 0) {
        result = DataRace();
    } else {
        std::fprintf(stderr, "sanitizer_canary: unknown fault %s\n", fault);
        return 2;
    }
    // Reaching here means the sanitizer let the fault pass.
    std::printf("%s went unreported (%d)\n", fault, result);
    return 0;
}
