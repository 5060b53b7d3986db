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
// catch, the real-time ones aside; SIGXFSZ is handled apart. Those that
// faults raise (SEGV, BUS, FPE, ILL, ABRT) end it too, and their temporary
// file goes with it. KILL and STOP cannot be caught: a file a KILL leaves
// is left, hidden by its name.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
                                  SIGIO,   SIGSYS,  SIGTRAP,   SIGABRT, SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL};

// What each signal did before: a sanitizer's report of a fault, say, or
// the default action; it follows the cleanup.
struct sigaction gPrevious[NSIG];

void RemovePendingOnSignal(int signal) {
    const int saved = errno;
    for (Slot& slot : gSlots) {
        if (slot.state.load() == kArmed) unlink(slot.path);
    }
    errno = saved;
    // Raised again under what it did before (the default action, mostly),
    // it takes that action once this handler returns, so the parent sees
    // the process ended by it. A fault comes back as the instruction runs
    // again.
    sigaction(signal, &gPrevious[signal], nullptr);
    raise(signal);
}

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
    for (const int signal : kEndingSignals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemovePendingOnSignal;
    sigemptyset(&action.sa_mask);
    // On the stack set aside for signals where there is one, as a
    // sanitizer's is: a fault from an overflowing stack still gets here.
    action.sa_flags = SA_ONSTACK;
    ForEachEndingSignal([&](int signal) { sigaddset(&action.sa_mask, signal); });
    ForEachEndingSignal([&](int signal) {
        struct sigaction& inherited = gPrevious[signal];
        if (sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) return;
        sigaction(signal, &action, nullptr);
    });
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

void ForgetAllOnInterrupt() {
    for (Slot& slot : gSlots) slot.state.store(kFree);
}

}  // namespace vexa::cli
