// Ends the server on Ctrl-C, SIGTERM or SIGHUP by letting the requests in
// progress finish, so that a save under way either completes or removes its
// temporary file, and no render is cut off inside the module.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vexa::cli::serve {

class StopSignals {
public:
    // Blocks the signals in the calling thread, and so in every thread it
    // starts from now on, and waits for them on a thread of its own. A signal
    // the parent set to be ignored (nohup) stays ignored. Construct it before
    // any other thread starts.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Called once, on the watcher thread, when the first signal arrives
    // (at once if one already has). A second signal then ends the process
    // the way it ends other tessel commands.
    void OnStop(std::function<void()> stop);
    bool stopped() const;

private:
    void Watch();

    sigset_t watched_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> stop_;
    bool signalled_ = false;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace vexa::cli::serve
