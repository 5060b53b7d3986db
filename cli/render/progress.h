// A progress bar on stderr, drawn only when stderr is a terminal: at once
// for work of several steps (frames, tiles), and for one long step only
// once it has taken about a second. Nothing is printed otherwise, so logs
// and pipes see only real messages. Lines printed through it appear above
// the bar.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vexa::cli {

class Progress {
public:
    // `shown`: false keeps the bar hidden even on a terminal (tessel -q).
    Progress(std::string label, int steps, bool shown = true);
    ~Progress();  // clears the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Advance();  // one step done
    // What the steps are, as the bar says it ("frame 12, tiles").
    void SetLabel(std::string label);
    // One whole line on stderr, with the bar cleared first and drawn again
    // after.
    void Print(const std::string& line);

    // The bar as drawn, for a terminal `columns` wide (exposed for tests).
    static std::string Render(const std::string& label, int done, int steps, double seconds,
                              int columns);

private:
    void Run();
    void Draw();  // needs mutex_ held

    std::string label_;
    int steps_;
    std::atomic<int> done_{0};
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread ticker_;
};

}  // namespace vexa::cli
