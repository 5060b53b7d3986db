/*
 * Draws the bar from a background thread that wakes at least every 200 ms, while the working code
 * only raises an atomic count. One mutex covers the label, the flags and the writes to stderr, so
 * a printed line and a redraw never mix. When the bar is disabled no thread starts, and printed
 * lines go out plain.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vexa::cli {
namespace {

// Single steps quicker than this finish without a bar.
constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kRedrawEvery{200};

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

Progress::Progress(std::string label, int steps, bool shown)
    : label_(std::move(label)),
      steps_(std::max(1, steps)),
      enabled_(shown && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {
    if (enabled_) ticker_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        // Released before the join: Run must retake the mutex to leave its wait, so holding it
        // there would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void Progress::Advance() {
    done_.fetch_add(1);
    // Sent without the mutex: a wake-up missed during a draw only delays the new count until the
    // next timeout.
    if (enabled_) wake_.notify_all();
}

void Progress::SetLabel(std::string label) {
    std::lock_guard<std::mutex> lock(mutex_);
    label_ = std::move(label);
}

void Progress::Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "%s\n", line.c_str());
    if (drawn_) Draw();
    std::fflush(stderr);
}

void Progress::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Waiting releases the mutex, which lets SetLabel and Print in between redraws.
        wake_.wait_for(lock, kRedrawEvery);
        if (stop_) break;
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        if (steps_ > 1 || elapsed >= kQuietStart) Draw();
    }
}

void Progress::Draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string bar = Render(label_, done_.load(), steps_, seconds, TerminalColumns());
    std::fprintf(stderr, "\r%s\033[K", bar.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

std::string Progress::Render(const std::string& label, int done, int steps, double seconds,
                             int columns) {
    // Needs steps of at least 1, as the constructor ensures; the clamp keeps the fill inside the
    // bar.
    done = std::clamp(done, 0, steps);
    char tail[64];
    if (steps > 1) {
        std::snprintf(tail, sizeof tail, " %d/%d %.1fs", done, steps, seconds);
    } else {
        std::snprintf(tail, sizeof tail, " %.1fs", seconds);
    }
    std::string head = label + " [";
    // One column stays free against wrapping. "tiles" at 3/8 and 1.5s in 80 columns: 80 - 1 - 7 -
    // 1 - 9 = 62 cells, 23 filled.
    const int width =
        std::max(10, columns - 1 - int(head.size()) - 1 - int(std::string(tail).size()));
    const int filled = int(double(width) * double(done) / double(steps));
    std::string bar(std::size_t(width), ' ');
    if (steps > 1) {
        std::fill(bar.begin(), bar.begin() + filled, '=');
    } else {
        // One step has no fraction to show: a block that sweeps while it works.
        const int at = int(seconds * 8.0) % width;
        bar[std::size_t(at)] = '#';
    }
    return head + bar + "]" + tail;
}

}  // namespace vexa::cli
