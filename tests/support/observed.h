// Observed-event files for test fixtures: the twelve header records and one record per event.
#pragma once

#include <cstdio>
#include <string>

namespace support {

// Twelve header records; record 10 holds "runoff" in columns 62-67 when a second plot is present
// ("Runoff" otherwise, which does not count).
inline std::string obs_header(bool two_plots) {
    std::string h;
    for (int i = 1; i <= 12; ++i) {
        std::string rec = "header " + std::to_string(i);
        if (i == 10) rec = std::string(61, ' ') + (two_plots ? "runoff" : "Runoff");
        h += rec + "\n";
    }
    return h;
}

// An event record: month (columns 11-12), year (29-30), then the rain (33-39) and the runoff of plot 1
// (42-48) and plot 2 (60-66) as written, in mm.
inline std::string event(int month, int yy, const char* rain, const char* r1, const char* r2 = "") {
    char rec[96];
    std::snprintf(rec, sizeof rec, "%10s%2d%16s%2d  %7s  %7s%11s%7s", "", month, "", yy, rain, r1, "", r2);
    return std::string(rec) + "\n";
}

}  // namespace support
