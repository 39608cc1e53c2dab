#include "progress.h"

#include <cstdio>

namespace batch {

namespace {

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
        std::printf("%zu of %zu sites done before, %zu to run\n", done_before_, total_, total_ - done_before_);
    std::fflush(stdout);
}

void Progress::site_ok(const std::string& name, double seconds) {
    ++done_;
    if (mode_ == Mode::lines) {
        std::printf("ok      %s  %.2f s  (%zu of %zu)\n", name.c_str(), seconds, done_before_ + done_, total_);
        std::fflush(stdout);
    }
    tick();
}

void Progress::site_failed(const std::string& name, const std::string& stage, const std::string& problem) {
    ++done_;
    ++failed_;
    clear_bar();
    if (mode_ == Mode::lines) {
        std::printf("failed  %s  in %s  (%zu of %zu)\n", name.c_str(), stage.c_str(), done_before_ + done_, total_);
        std::fflush(stdout);
    }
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
    const int filled = total_ == 0 ? width : static_cast<int>(width * all / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::string left = "--:--";
    const std::size_t to_run = total_ - done_before_;
    if (done_ > 0 && to_run > 0) left = clock_text(elapsed / static_cast<double>(done_) * static_cast<double>(to_run - done_));
    std::printf("\r[%s] %zu done, %zu failed, %zu sites, %s elapsed, %s left\x1b[K", bar.c_str(), all, failed_, total_,
                clock_text(elapsed).c_str(), left.c_str());
    std::fflush(stdout);
    bar_shown_ = true;
}

void Progress::clear_bar() {
    if (mode_ == Mode::bar && bar_shown_) {
        std::printf("\r\x1b[K");
        std::fflush(stdout);
    }
}

void Progress::finish() {
    if (mode_ == Mode::bar) {
        draw();
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace batch
