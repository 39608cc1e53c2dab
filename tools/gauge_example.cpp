// Writes the raw data of a runoff-plot site as people hold it, for rnfprep: the export of the
// tipping-bucket logger beside the plots (WF03_gauge.csv) and the spreadsheet of the runoff events
// the plots caught (WF03_events.csv), into a folder.
//
//   gauge_example FOLDER [SEED]
//
// The logger (0.01 inch a tip) was launched on 1 June 2009 at 10:00 and read out on 3 January 2019
// at 9:30, its clock at UTC-05:00 all year. Its export has a title line, a quoted header whose time
// column names that offset, US-style 12-hour timestamps, one line per tip with the running count of
// tips, and a line for each of the logger's own events (the launch, the read-out, the end of the
// file). The rain follows the seasons of the west field (see example_data.h); the events are storms
// of that rain, as the plots' own gauge measured them, with the runoff of both plots. SEED (a whole
// number) makes another record of the same climate. The output is the same on every machine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "example_data.h"

namespace {

using example::fixed;
using example::Random;

constexpr int first_year = 2009;         // time is counted in seconds from 1 January of it, 0:00
constexpr long long day_seconds = 86400;

// Seconds from the start of first_year to the start of a day.
long long at(int year, int month, int day) {
    long long days = day - 1;
    for (int y = first_year; y < year; ++y) days += example::leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += example::days_of(year, m);
    return days * day_seconds;
}

struct Civil {
    int year, month, day, second;  // second of the day
};
Civil civil(long long t) {
    Civil c{first_year, 1, 1, static_cast<int>(t % day_seconds)};
    long long days = t / day_seconds;
    for (int n; days >= (n = example::leap(c.year) ? 366 : 365); days -= n) ++c.year;
    for (int n; days >= (n = example::days_of(c.year, c.month)); days -= n) ++c.month;
    c.day = static_cast<int>(days) + 1;
    return c;
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "06/02/09 02:15:14 AM": the logger's month-first date and 12-hour clock.
std::string logger_time(long long t) {
    const Civil c = civil(t);
    const int hour = c.second / 3600;
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return two(c.month) + "/" + two(c.day) + "/" + two(c.year % 100) + " " + two(twelve) + ":" + two(c.second / 60 % 60) +
           ":" + two(c.second % 60) + (hour < 12 ? " AM" : " PM");
}

// "2010-08-12": the spreadsheet's date.
std::string sheet_date(long long t) {
    const Civil c = civil(t);
    return std::to_string(c.year) + "-" + two(c.month) + "-" + two(c.day);
}

struct Storm {
    long long start = 0, end = 0;  // seconds
    int tips = 0;
};

const long long launch = at(2009, 6, 1) + 10 * 3600;
const long long read_out = at(2019, 1, 3) + 9 * 3600 + 30 * 60;

// The tips of the whole record, in order, and the storms they came in. A storm's tips fall around
// a peak somewhere in it (the mean of two uniform numbers, stretched to either side of the peak);
// now and then a lone tip of drizzle falls that no storm is made of.
std::vector<long long> rain(Random& rnd, std::vector<Storm>& storms) {
    std::vector<long long> tips;
    for (long long day = launch - launch % day_seconds; day < read_out; day += day_seconds) {
        const int month = civil(day).month;
        if (rnd.chance(0.04)) tips.push_back(day + rnd.between(0, 86399));
        if (!rnd.chance(example::rain_day_chance[month - 1])) continue;
        const int count = rnd.chance(0.12) ? 2 : 1;
        for (int s = 0; s < count; ++s) {
            Storm storm;
            storm.tips = example::storm_hundredths(month, rnd.uniform());
            const int hours = std::min(rnd.between(1, example::storm_hours_max[month - 1]), storm.tips);
            const double length = hours * 3600.0;
            storm.start = day + rnd.between(0, 86399);
            storm.end = storm.start + hours * 3600;
            const double peak = 0.1 + 0.8 * rnd.uniform();
            for (int i = 0; i < storm.tips; ++i) {
                const double a = (rnd.uniform() + rnd.uniform()) / 2.0;
                const double f = a < 0.5 ? a * 2.0 * peak : peak + (a - 0.5) * 2.0 * (1.0 - peak);
                tips.push_back(storm.start + static_cast<long long>(f * length));
            }
            storms.push_back(storm);
        }
    }
    // The logger writes one line a tip: tips within one second are written a second apart.
    std::sort(tips.begin(), tips.end());
    for (std::size_t i = 1; i < tips.size(); ++i) tips[i] = std::max(tips[i], tips[i - 1] + 1);
    std::erase_if(tips, [](long long t) { return t <= launch || t >= read_out; });
    std::erase_if(storms, [](const Storm& s) { return s.start <= launch || s.end >= read_out; });
    return tips;
}

bool write_gauge(const std::filesystem::path& path, const std::vector<long long>& tips) {
    std::ofstream out(path, std::ios::binary);
    const std::string sn = " (LGR S/N: 10203040)";
    out << "\"Plot Title: WF03 west field gauge\"\n"
        << "\"#\",\"Date Time, GMT-05:00\",\"Event, units (LGR S/N: 10203040, SEN S/N: 10203040)\",\"Coupler Detached" << sn
        << "\",\"Coupler Attached" << sn << "\",\"Host Connected" << sn << "\",\"End Of File" << sn << "\"\n";
    long long line = 0;
    // A logger event: its word in the column of its kind (4 to 7), the other cells empty.
    auto event = [&](long long t, int column) {
        out << ++line << ',' << logger_time(t) << std::string(static_cast<std::size_t>(column - 2), ',') << "Logged"
            << std::string(static_cast<std::size_t>(7 - column), ',') << '\n';
    };
    event(launch, 4);
    for (std::size_t i = 0; i < tips.size(); ++i) out << ++line << ',' << logger_time(tips[i]) << ',' << i + 1 << ",,,,\n";
    event(read_out, 6);
    event(read_out + 60, 7);
    return static_cast<bool>(out.flush());
}

// The events the plots caught: three to six storms of at least 10 mm a year (fewer in the first, half
// year), each with the rain of the plots' own gauge, a little off the logger's, and the runoff of both
// plots: a share of the rain above the surface store that grows with the rain and with short showers.
bool write_events(const std::filesystem::path& path, Random& rnd, const std::vector<Storm>& storms) {
    std::ofstream out(path, std::ios::binary);
    out << "Date,Rain (mm),Plot1 runoff (mm),Plot2 runoff (mm),Notes\n";
    const char* notes[] = {"hail", "plot 2 sampled next morning", "thunderstorm", "soil crusted", "after mowing"};
    for (int year = first_year; year <= 2018; ++year) {
        std::vector<const Storm*> large;
        for (const Storm& s : storms) {
            if (civil(s.start).year == year && s.tips >= 40) large.push_back(&s);
        }
        const int wanted = year == first_year ? rnd.between(1, 3) : rnd.between(3, 6);
        std::vector<const Storm*> caught;
        while (static_cast<int>(caught.size()) < wanted && !large.empty()) {
            const std::size_t k = static_cast<std::size_t>(rnd.between(0, static_cast<int>(large.size()) - 1));
            caught.push_back(large[k]);
            large.erase(large.begin() + static_cast<long>(k));
        }
        std::sort(caught.begin(), caught.end(), [](const Storm* a, const Storm* b) { return a->start < b->start; });
        for (const Storm* s : caught) {
            const double rain_mm = s->tips * 0.254 * (0.95 + 0.1 * rnd.uniform());
            const double excess = rain_mm - 5.0;
            const double share = 0.12 + 0.004 * excess + 0.15 * rnd.uniform() + (s->end - s->start <= 3 * 3600 ? 0.05 : 0.0);
            const double plot1 = excess * share;
            const double plot2 = plot1 * (0.75 + 0.5 * rnd.uniform());
            out << sheet_date(s->start) << ',' << fixed(example::round_to_long(rain_mm * 10.0), 1, 0) << ','
                << fixed(example::round_to_long(plot1 * 10.0), 1, 0) << ',' << fixed(example::round_to_long(plot2 * 10.0), 1, 0)
                << ',' << (rnd.chance(0.1) ? notes[rnd.between(0, 4)] : "") << '\n';
        }
    }
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const auto where = example::folder_and_seed(
        argc, argv, "gauge_example", 0x3f03ULL,
        "Writes the raw data of rnfprep's worked example into FOLDER (made when missing): the logger's\n"
        "export WF03_gauge.csv and the events sheet WF03_events.csv.");
    if (!where) return 1;
    const std::filesystem::path dir = where->folder;
    const std::uint64_t seed = where->seed;
    Random rnd(seed);
    std::vector<Storm> storms;
    const std::vector<long long> tips = rain(rnd, storms);
    for (const auto& [name, ok] : {std::pair{"WF03_gauge.csv", write_gauge(dir / "WF03_gauge.csv", tips)},
                                   std::pair{"WF03_events.csv", write_events(dir / "WF03_events.csv", rnd, storms)}}) {
        if (!ok) {
            std::fprintf(stderr, "gauge_example: could not write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
