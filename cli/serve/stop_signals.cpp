#include "stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace vexa::cli::serve {
namespace {

// The stop signals the parent did not set to be ignored.
sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaddset(&set, signal);
    }
    return set;
}

// How often the watcher looks whether it is still wanted.
constexpr long kPollNanoseconds = 100'000'000;

}  // namespace

StopSignals::StopSignals() : watched_(StopSet()) {
    pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
    watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    pthread_sigmask(SIG_UNBLOCK, &watched_, nullptr);
}

void StopSignals::OnStop(std::function<void()> stop) {
    bool now = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = std::move(stop);
        now = signalled_;
    }
    if (now) stop_();
}

bool StopSignals::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

void StopSignals::Watch() {
    const timespec poll{0, kPollNanoseconds};
    while (true) {
        if (sigtimedwait(&watched_, nullptr, &poll) >= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (done_) return;
    }
    std::function<void()> stop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        stop = stop_;
    }
    if (stop) stop();
    // From here a second signal reaches this thread's handlers, which
    // remove a pending temporary file and end the process.
    pthread_sigmask(SIG_UNBLOCK, &watched_, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
}

}  // namespace vexa::cli::serve
