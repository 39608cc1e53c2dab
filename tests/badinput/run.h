// Running the real programs in scratch folders: files in, console and exit status out.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace badinput {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

using support::slurp;
using support::spill;
using support::Result;
using support::nobody;
using support::Launch;
using support::Started;
using support::start;
using support::finish;
using support::run;

// A scratch folder under /tmp (where the user nobody may enter), removed with everything in it: the
// program's working folder work/, and beside it the files of its console.
class Scratch {
public:
    explicit Scratch(const char* tag) : folder_(std::string("runoff-") + tag, "/tmp") {
        fs::create_directories(work());
    }
    fs::path work() const { return base() / "work"; }
    fs::path base() const { return folder_.path(); }

private:
    support::ScratchFolder folder_;
};

// Every entry under dir (relative path), regular files with their contents, others with a mark.
inline Files listing(const fs::path& dir) {
    Files l;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_directory()) l[rel + "/"] = "";
        else if (e.is_regular_file()) l[rel] = slurp(e.path());
        else l[rel] = "(special)";
    }
    return l;
}

// FNV-1a of a text, to name a file's contents in messages.
inline std::uint64_t hash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// An hourly rain file of whole days: a header record, then 24 hours a day for `days` days from 1 January
// 1961, rain (inches, columns 124-129) in a few hours. About 130 bytes an hour.
inline std::string hourly_rain(int days) {
    std::string t = "HOURLY WS-7 HOURLY RAIN 1961 |61 station 7\n";
    const std::string filler(111, '5');
    char head[32];
    char rain[16];
    for (int d = 0; d < days; ++d) {
        const int yy = 61 + d / 336, mm = d / 28 % 12 + 1, dd = d % 28 + 1;
        for (int h = 1; h <= 24; ++h) {
            std::snprintf(head, sizeof head, " %2d %2d %2d %2d", yy, mm, dd, h);
            const int r = (d * 7 + h * 13) % 97 < 8 ? (d + h) % 60 : 0;
            std::snprintf(rain, sizeof rain, "%3d.%02d", r / 100, r % 100);
            t += head + filler + rain + "\n";
        }
    }
    return t;
}

// Hands the folder to nobody (as root), so that an unprivileged run may write where a case allows.
inline void give_to_nobody(const fs::path& dir) {
    if (::geteuid() != 0) return;
    if (::chown(dir.c_str(), nobody, nobody) != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return;
    }
}

// Runs stopped by a signal (SIGKILL unless another is given) at random moments over a little more
// than a whole run takes.
class RandomStops {
public:
    explicit RandomStops(std::chrono::steady_clock::duration whole_run)
        : seed_(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count())),
          random_(seed_),
          span_us_(std::max<long>(std::chrono::duration_cast<std::chrono::microseconds>(whole_run).count() * 12 / 10, 1)),
          moment_(0, span_us_) {}

    std::string seed_text() const { return "random seed " + std::to_string(seed_); }

    struct Stopped {
        Result result;
        std::string when;  // when the signal was sent, for the trace
    };
    // Starts the program, sends the signal at the next moment and waits for the program's end.
    Stopped stop_one(const std::string& bin, const fs::path& dir, const Launch& launch, int sig = SIGKILL,
                     int wait_ms = 120000) {
        const long at = moment_(random_);
        const Started p = start(bin, dir, launch);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        ::kill(p.pid, sig);
        return {finish(p, wait_ms), std::string(strsignal(sig)) + " after " + std::to_string(at) + " us of a " +
                                        std::to_string(span_us_) + " us span"};
    }

private:
    unsigned seed_;
    std::mt19937 random_;
    long span_us_;
    std::uniform_int_distribution<long> moment_;
};

}  // namespace badinput
