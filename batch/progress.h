// What the batch shows while it runs: on a terminal one progress line, redrawn (done, failed, total,
// elapsed and estimated time left); otherwise one plain line per finished site; with --quiet nothing
// but the failures. Failures are always told on standard error with the last lines of the failing
// program's standard error.
//
// Standard output is the record layer's console: a write to it that fails (a full disk) is reported
// on standard error and ends the batch with exit status 2, at its end at the latest, as for every
// program of the toolkit.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace batch {

// Writes one line on standard output at once (the batch's own lines besides the progress).
void print_line(std::string_view line);

class Progress {
public:
    enum class Mode { bar, lines, quiet };
    Progress(Mode mode, std::size_t total, std::size_t done_before);

    void site_ok(const std::string& name, double seconds);
    void site_failed(const std::string& name, const std::string& stage, const std::string& problem);
    // Redraws the bar when it is due (at most a few times a second).
    void tick();
    // Ends the bar's line.
    void finish();
    std::size_t failed() const { return failed_; }

private:
    void draw();
    void clear_bar();
    Mode mode_;
    std::size_t total_, done_before_, done_ = 0, failed_ = 0;
    std::chrono::steady_clock::time_point start_, drawn_;
    bool bar_shown_ = false;
};

}  // namespace batch
