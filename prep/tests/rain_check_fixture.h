// A station's hourly export in the NOAA form (a CSV of the hours with rain, each stamped at the end of
// its hour in local standard time, 00:00 closing the day before; inches; flags beside the value),
// written to hold one of each thing the rain check looks for, and nothing else:
//   - 1 January 2010 to 31 December 2013, with a storm every seventh day from 3 January 2010: three
//     wet hours, 10 to 12 (0.10 in, 0.20 to 0.24 in, 0.05 in);
//   - a missing summer: 1 June to 31 August 2011, flagged [ ... ];
//   - an accumulation: 10 March 2012, hour 8, to 12 March 2012, hour 7, flagged a ... A, its total
//     1.31 in on the closing row (it would be the largest hour);
//   - a stuck gauge: 0.03 in in each of hours 3 to 10 of 2 April 2013 (eight hours).
// The storms that fall in the two periods are not listed (the periods' hours hold no value).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

struct NoaaStorm {
    int year, month, day;
    int hundredths;  // its rain, in hundredths of an inch
};

namespace noaa_detail {
inline bool leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
inline int month_days(int y, int m) {
    static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return d[m - 1] + (m == 2 && leap(y) ? 1 : 0);
}
// The days from 1 January 2010 to 31 December 2013, in order.
struct Day {
    int y, m, d;
};
inline std::vector<Day> days() {
    std::vector<Day> v;
    for (int y = 2010; y <= 2013; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= month_days(y, m); ++d) v.push_back({y, m, d});
    return v;
}
inline bool in_missing_summer(const Day& t) { return t.y == 2011 && t.m >= 6 && t.m <= 8; }
inline bool in_accumulation(const Day& t) { return t.y == 2012 && t.m == 3 && t.d >= 10 && t.d <= 12; }
inline bool stuck_day(const Day& t) { return t.y == 2013 && t.m == 4 && t.d == 2; }
}  // namespace noaa_detail

// The storms as listed, in order (those inside the flagged periods are not).
inline std::vector<NoaaStorm> noaa_storms() {
    std::vector<NoaaStorm> s;
    const auto all = noaa_detail::days();
    for (std::size_t i = 2, k = 0; i < all.size(); i += 7, ++k) {
        const auto& t = all[i];
        if (noaa_detail::in_missing_summer(t) || noaa_detail::in_accumulation(t) || noaa_detail::stuck_day(t)) continue;
        s.push_back({t.y, t.m, t.d, 10 + 20 + static_cast<int>(k % 5) + 5});
    }
    return s;
}

inline std::string noaa_export() {
    std::string out = "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,Quality Flag\n";
    auto row = [&](const noaa_detail::Day& t, int hour, const char* value, char flag) {
        // Hour 24 is stamped 00:00 of the next day.
        noaa_detail::Day s = t;
        if (hour == 24) {
            hour = 0;
            if (++s.d > noaa_detail::month_days(s.y, s.m)) {
                s.d = 1;
                if (++s.m > 12) {
                    s.m = 1;
                    ++s.y;
                }
            }
        }
        char line[160];
        std::snprintf(line, sizeof line, "COOP:100001,RIVERTON 2 NE XX US,210.3,41.10000,-88.20000,%04d%02d%02d %02d:00,%s,%c, \n", s.y,
                      s.m, s.d, hour, value, flag);
        out += line;
    };
    const auto all = noaa_detail::days();
    const auto storms = noaa_storms();
    std::size_t next = 0;
    // The first hour of the record and its last: listed, dry, so that the station's period of record
    // runs over the four years whole.
    row(all.front(), 1, "0.00", ' ');
    for (const auto& t : all) {
        if (t.y == 2011 && t.m == 6 && t.d == 1) row(t, 1, "999.99", '[');
        if (t.y == 2011 && t.m == 8 && t.d == 31) row(t, 24, "999.99", ']');
        if (t.y == 2012 && t.m == 3 && t.d == 10) row(t, 8, "999.99", 'a');
        if (t.y == 2012 && t.m == 3 && t.d == 12) row(t, 7, "1.31", 'A');
        if (noaa_detail::stuck_day(t))
            for (int h = 3; h <= 10; ++h) row(t, h, "0.03", ' ');
        if (next < storms.size() && storms[next].year == t.y && storms[next].month == t.m && storms[next].day == t.d) {
            const int middle = storms[next].hundredths - 15;
            char v[16];
            std::snprintf(v, sizeof v, "0.%02d", middle);
            row(t, 10, "0.10", ' ');
            row(t, 11, v, ' ');
            row(t, 12, "0.05", ' ');
            ++next;
        }
    }
    row(all.back(), 24, "0.00", ' ');
    return out;
}

}  // namespace fixtures
