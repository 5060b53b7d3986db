#include "stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace vexa::cli::serve {
namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

// How often the watcher looks whether it is still wanted.
constexpr long kPollNanoseconds = 100'000'000;

}  // namespace

StopSignals::StopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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
    const sigset_t set = StopSet();
    const timespec poll{0, kPollNanoseconds};
    while (true) {
        if (sigtimedwait(&set, nullptr, &poll) >= 0) break;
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
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
}

}  // namespace vexa::cli::serve
