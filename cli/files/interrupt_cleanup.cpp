#include "interrupt_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vexa::cli {
namespace {

// Enough for the files one command writes at a time.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
    std::atomic<int> state{0};  // kFree, kFilling or kArmed
    char path[kPathBytes];
};
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kArmed = 2;

Slot gSlots[kSlots];

// Signals whose default action ends the process and that a program can
// catch; SIGXFSZ is handled apart.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

void RemovePendingOnSignal(int signal) {
    const int saved = errno;
    for (Slot& slot : gSlots) {
        if (slot.state.load() == kArmed) unlink(slot.path);
    }
    errno = saved;
    // The handler was installed with SA_RESETHAND: raised again, the signal
    // takes its default action once this handler returns, so the parent
    // sees the process ended by it.
    raise(signal);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemovePendingOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : kEndingSignals) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int RemoveOnInterrupt(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(gSlots[i].path, path, length + 1);
        gSlots[i].state.store(kArmed);
        return i;
    }
    return -1;
}

void ForgetOnInterrupt(int slot) {
    if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree);
}

}  // namespace vexa::cli
