/*
 * Counts finished sites and reports them according to the mode: a bar redrawn in place, a line per
 * site, or failures alone. The caller reports each end through site_ok or site_failed, calls tick
 * while it waits, and finish once at the end. Failed sites count as done too, and sites done
 * before the run count towards the total but not towards the estimate of the time left.
 */
#include "progress.h"

#include <cstdio>

#include "records/io.h"
#include "records/unit.h"

namespace batch {

namespace {

// Writes text on standard output and shows it at once: a whole line, or the progress bar, which
// stays open to be drawn over.
void show(std::string_view text, bool whole_line) {
    static const rec::Layout line("(A)"), open("(A,$)");
    rec::write(rec::console_out, whole_line ? line : open, text);
    rec::flush_all();
}

std::string count(std::size_t n) { return std::to_string(n); }

// Rounds to the nearest second first, so that 59.6 shows as 1:00; 3725 shows as 1:02:05.
std::string clock_text(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char b[32];
    if (s >= 3600) std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
    return b;
}

}  // namespace

Progress::Progress(Mode mode, std::size_t total, std::size_t done_before)
    : mode_(mode), total_(total), done_before_(done_before), start_(std::chrono::steady_clock::now()) {
    if (mode_ == Mode::lines && done_before_ > 0)
        show(count(done_before_) + " of " + count(total_) + " sites done before, " + count(total_ - done_before_) +
                 " to run",
             true);
}

void print_line(std::string_view line) { show(line, true); }

void Progress::site_ok(const std::string& name, double seconds) {
    ++done_;
    if (mode_ == Mode::lines) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", seconds);
        show("ok      " + name + "  " + time + " s  (" + count(done_before_ + done_) + " of " + count(total_) + ")", true);
    }
    tick();
}

void Progress::site_failed(const std::string& name, const std::string& stage, const std::string& problem) {
    ++done_;
    ++failed_;
    // The bar's line is still open, so it is wiped before the message goes to standard error, and
    // drawn again at once afterwards, without waiting for tick.
    clear_bar();
    if (mode_ == Mode::lines)
        show("failed  " + name + "  in " + stage + "  (" + count(done_before_ + done_) + " of " + count(total_) + ")", true);
    std::string text = "rnfbatch: site " + name + " failed in " + stage + ": ";
    for (char c : problem) {
        text += c;
        if (c == '\n') text += "    ";
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (mode_ == Mode::bar) draw();
}

void Progress::tick() {
    if (mode_ != Mode::bar) return;
    const auto now = std::chrono::steady_clock::now();
    if (bar_shown_ && now - drawn_ < std::chrono::milliseconds(200)) return;
    draw();
}

void Progress::draw() {
    drawn_ = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(drawn_ - start_).count();
    const std::size_t all = done_before_ + done_;
    constexpr int width = 30;
    // Whole cells only: 10 of 40 sites fill 7 of 30. With no sites at all the bar is full.
    const int filled = total_ == 0 ? width : static_cast<int>(width * all / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::string left = "--:--";
    const std::size_t to_run = total_ - done_before_;
    // Elapsed time per site finished in this run, times the sites left: with 100 sites, 20 done
    // before and 10 finished in 60 s, that is 6 s times 70, shown as 7:00.
    if (done_ > 0 && to_run > 0) left = clock_text(elapsed / static_cast<double>(done_) * static_cast<double>(to_run - done_));
    show("\r[" + bar + "] " + count(all) + " done, " + count(failed_) + " failed, " + count(total_) + " sites, " +
             clock_text(elapsed) + " elapsed, " + left + " left\x1b[K",
         false);
    bar_shown_ = true;
}

void Progress::clear_bar() {
    if (mode_ == Mode::bar && bar_shown_) show("\r\x1b[K", false);
}

void Progress::finish() {
    if (mode_ == Mode::bar) {
        // Drawn regardless of the 200 ms limit, so the last counts are the ones left on the
        // screen.
        draw();
        show("", true);
    }
}

}  // namespace batch
