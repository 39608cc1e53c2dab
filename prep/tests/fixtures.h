// Rain exports and events sheets written for the tests, in each form rnfprep reads.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace fixtures {

// The hours of an hourly rain file: "YYMMDD HH" -> the rain field (columns 124-129).
inline std::map<std::string, std::string> hours_of(const std::string& file) {
    std::map<std::string, std::string> h;
    std::size_t p = file.find('\n');
    while (p != std::string::npos && p + 1 < file.size()) {
        const std::size_t e = file.find('\n', p + 1);
        const std::string rec = file.substr(p + 1, e - p - 1);
        if (rec.size() >= 129) {
            std::string key = rec.substr(1, 2) + rec.substr(4, 2) + rec.substr(7, 2) + " " + rec.substr(10, 2);
            for (char& c : key) {
                if (c == ' ') c = '0';
            }
            key[6] = ' ';
            h[key] = rec.substr(123, 6);
        }
        p = e;
    }
    return h;
}

// Fixed 15-minute intervals: timestamps "YYYY-MM-DD HH:MM", rain in mm, with a temperature column
// beside it, from 1 January of `first` to 1 January of `last` + 1. Every day from the 3rd to the 5th
// of each month rains 0.5 mm in each of the four intervals of hours 7 and 8 (hours ending 7:00 and
// 8:00), so each such day holds 4 mm.
inline std::string fifteen_minutes(int first, int last) {
    std::string s = "Date Time,Rain (mm),Air T (C)\n";
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char line[64];
    for (int y = first; y <= last; ++y) {
        const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        for (int m = 1; m <= 12; ++m) {
            const int n = days[m - 1] + (m == 2 && leap ? 1 : 0);
            for (int d = 1; d <= n; ++d) {
                for (int q = 1; q <= 96; ++q) {
                    const int minute = q * 15;
                    const bool wet = d >= 3 && d <= 5 && minute > 6 * 60 && minute <= 8 * 60;
                    if (minute == 24 * 60) continue;  // written as 0:00 of the next day
                    std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d,%s,12.5\n", y, m, d, minute / 60, minute % 60,
                                  wet ? "0.5" : "0");
                    s += line;
                }
                // The interval that ends at midnight, stamped 0:00 of the next day.
                int ny = y, nm = m, nd = d + 1;
                if (nd > n) {
                    nd = 1;
                    if (++nm > 12) {
                        nm = 1;
                        ++ny;
                    }
                }
                std::snprintf(line, sizeof line, "%04d-%02d-%02d 00:00,0,12.5\n", ny, nm, nd);
                s += line;
            }
        }
    }
    return s;
}

inline const char* events_sheet =
    "Date,Rain (mm),Plot1 runoff (mm),Plot2 runoff (mm)\n"
    "2016-05-04,25.4,3.1,2.0\n"
    "2017-07-14,40.2,10.5,8.1\n"
    "2018-03-03,12.0,0.5,0.7\n";

}  // namespace fixtures
