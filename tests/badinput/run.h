// Running the real programs in scratch folders: files in, console and exit status out.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// A scratch folder, removed with everything in it.
class Scratch {
public:
    explicit Scratch(const char* tag) {
        std::string t = std::string("/tmp/runoff-") + tag + "-XXXXXX";
        std::vector<char> buf(t.begin(), t.end());
        buf.push_back('\0');
        dir_ = ::mkdtemp(buf.data());
        fs::create_directories(dir_ / "work");
    }
    ~Scratch() {
        // A folder made read-only by a case must be writable again to be removed.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path work() const { return dir_ / "work"; }
    fs::path base() const { return dir_; }

private:
    fs::path dir_;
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

}  // namespace badinput
