// Writes an example hillslope for rnftest into a folder: the control file "infile", a soil file, an
// observed-event file with two runoff plots, and thirty years (1961 to 1990) of hourly weather with
// rain, one file per year, as the logger of the hillslope exports them. The control file and the soil
// file are written through rnftest's folder library, and the columns that rnftest reads of the
// observed events are the library's.
//
//   hillslope_example FOLDER [SEED]
//
// SEED (a whole number) makes another hillslope of the same climate: other storms, other events.
// The data are made up, but they follow the seasons: storms in every month, long soaking rains in the
// cool months and short heavy showers in summer, the weather fields that a logger records besides the
// rain, and now and then an hour the rain gauge missed. The output is the same on every machine: the
// random numbers come from a fixed-seed generator of our own and every value is formed with integer
// steps or with the basic operations of double arithmetic only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/calibration.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/fields.h"
#include "rnftest/folder/files.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/soil.h"
#include "rnftest/folder/year_files.h"
#include "example_data.h"

namespace {

namespace folder = rnf::folder;
using example::days_in_month;
using example::fixed;
using example::leap;
using example::Random;
using example::round_to_long;
using example::storm_depth_in;
using example::storm_hours_max;

std::string integer(long long v, int width) { return fixed(v, 0, width); }

// Appends text to a record from the given column on (1-based), blanks before it; a field of rnftest's
// columns from its first.
void put(std::string& line, int column, const std::string& text) {
    if (line.size() < static_cast<std::size_t>(column - 1)) line.resize(static_cast<std::size_t>(column - 1), ' ');
    line += text;
}
void put(std::string& line, const folder::FieldColumns& field, const std::string& text) { put(line, field.first, text); }
std::string padded(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// The weather besides the rain, month by month.
const int mean_temp_tenths[12] = {-12, 5, 48, 105, 155, 203, 228, 219, 175, 112, 48, 2};
const int sun_peak_wm2[12] = {330, 430, 560, 690, 790, 850, 860, 780, 650, 500, 360, 300};
// Hour of the day (1 to 24) to a share of the day's warmth, in tenths of the daily range.
const int diurnal_tenths[24] = {-5, -6, -7, -8, -9, -9, -8, -5, -2, 1, 4, 6, 8, 9, 10, 9, 8, 6, 4, 2, 0, -1, -3, -4};
// Hour of the day to the share of the noon sunshine, in per cent.
const int daylight_pct[24] = {0, 0, 0, 0, 0, 2, 10, 25, 42, 60, 76, 88, 96, 100, 96, 88, 76, 60, 42, 25, 10, 2, 0, 0};

// Rain of every hour of one year, in hundredths of an inch; -1 marks an hour the gauge missed.
std::vector<int> rain_of_year(Random& rnd, int year, int hours_in_year) {
    std::vector<int> rain(static_cast<std::size_t>(hours_in_year), 0);
    int hour0 = 0;
    for (int m = 0; m < 12; ++m) {
        const int days = days_in_month[m] + (m == 1 && leap(year) ? 1 : 0);
        for (int d = 0; d < days; ++d, hour0 += 24) {
            if (rnd.chance(0.04)) {
                // Drizzle: a trace or two that no storm is made of.
                rain[static_cast<std::size_t>(hour0 + rnd.between(0, 23))] += 1;
            }
            if (!rnd.chance(example::rain_day_chance[m])) continue;
            const int storms = rnd.chance(0.12) ? 2 : 1;
            for (int s = 0; s < storms; ++s) {
                const int total = example::storm_hundredths(m + 1, rnd.uniform());
                int length = rnd.between(1, storm_hours_max[m]);
                if (length > total) length = total;
                const int start = hour0 + rnd.between(0, 23);
                const int peak = rnd.between(0, length - 1);
                // A triangular hyetograph with some noise, shared out in whole hundredths.
                std::vector<int> weight(static_cast<std::size_t>(length));
                int sum = 0;
                for (int i = 0; i < length; ++i) {
                    weight[static_cast<std::size_t>(i)] = (length - std::abs(i - peak)) * 4 + rnd.between(0, 3);
                    sum += weight[static_cast<std::size_t>(i)];
                }
                int given = 0;
                for (int i = 0; i < length; ++i) {
                    const int share = total * weight[static_cast<std::size_t>(i)] / sum;
                    const int h = start + i;
                    if (h < hours_in_year) rain[static_cast<std::size_t>(h)] += share;
                    given += share;
                }
                const int h = start + peak;
                if (h < hours_in_year) rain[static_cast<std::size_t>(h)] += total - given;
            }
        }
    }
    // Once or twice a year the gauge misses a few hours.
    const int outages = rnd.between(1, 2);
    for (int o = 0; o < outages; ++o) {
        const int start = rnd.between(0, hours_in_year - 8);
        const int length = rnd.between(2, 6);
        for (int i = 0; i < length; ++i) rain[static_cast<std::size_t>(start + i)] = -1;
    }
    return rain;
}

// One year's hourly file: the header, then every hour's weather and rain.
void write_year(const std::filesystem::path& path, Random& rnd, int yy) {
    const int year = 1900 + yy;
    const int hours_in_year = (leap(year) ? 366 : 365) * 24;
    const std::vector<int> rain = rain_of_year(rnd, year, hours_in_year);

    std::ofstream out(path, std::ios::binary);
    out << "HL04WF " << padded("West field, plot 03", 22) << ' ' << fixed(yy, 0, 2)
        << "  hourly weather, gauge WF03, tipping bucket 0.01 in\r\n";

    int anomaly = 0;         // the day's departure from the month's warmth, tenths of a degree
    int wind_dir = 240;      // degrees
    int pressure = 10130;    // tenths of hPa
    int soil5 = mean_temp_tenths[0], soil20 = mean_temp_tenths[0];
    int wet10 = 260, wet30 = 300;  // soil water, thousandths
    int snow = 0;            // tenths of cm
    int hour_index = 0;
    std::string line;
    for (int m = 0; m < 12; ++m) {
        const int days = days_in_month[m] + (m == 1 && leap(year) ? 1 : 0);
        for (int d = 1; d <= days; ++d) {
            anomaly = anomaly * 7 / 10 + rnd.between(-25, 25);
            const int range = 60 + rnd.between(0, 50);
            for (int h = 1; h <= 24; ++h, ++hour_index) {
                const int r = rain[static_cast<std::size_t>(hour_index)];
                const bool raining = r > 0;
                const int temp = mean_temp_tenths[m] + anomaly + range * diurnal_tenths[h - 1] / 10 - (raining ? 15 : 0);
                const int depression = raining ? rnd.between(0, 8) : 20 + rnd.between(0, 70);
                const int dew = temp - depression;
                int rh = 1000 - 50 * depression / 10;
                rh = std::clamp(rh, 200, 1000);
                const int wind = (raining ? 45 : 20) + rnd.between(0, 30);
                wind_dir = (wind_dir + rnd.between(-20, 20) + 360) % 360;
                const int gust = wind + 10 + rnd.between(0, 40);
                const int cloud_pct = raining ? 25 : 60 + rnd.between(0, 40);
                const int solar = sun_peak_wm2[m] * daylight_pct[h - 1] / 100 * cloud_pct / 100 * 10 + rnd.between(0, 9) * (daylight_pct[h - 1] > 0);
                const int net = solar * 6 / 10 - 400 + rnd.between(-50, 50);
                pressure = std::clamp(pressure + rnd.between(-6, 6) - (raining ? 4 : 0) + (10130 - pressure) / 50, 9700, 10450);
                soil5 += (temp - soil5) / 6;
                soil20 += (temp - soil20) / 40;
                if (raining) {
                    wet10 = std::min(wet10 + r * 3, 440);
                    wet30 = std::min(wet30 + r, 420);
                } else if (h == 24) {
                    wet10 = std::max(wet10 - 6, 120);
                    wet30 = std::max(wet30 - 2, 160);
                }
                if (raining && temp < 0) snow += r * 25;
                if (temp > 10 && snow > 0) snow = std::max(snow - 8, 0);
                const char* flags = r < 0 ? "00000090" : "00000000";

                line.clear();
                line += ' ';
                line += fixed(yy, 0, 2);
                line += ' ';
                line += fixed(m + 1, 0, 2);
                line += ' ';
                line += fixed(d, 0, 2);
                line += ' ';
                line += fixed(h, 0, 2);
                line += fixed(temp, 1, 7);
                line += fixed(dew, 1, 7);
                line += fixed(rh, 1, 6);
                line += fixed(wind, 1, 6);
                line += integer(wind_dir, 6);
                line += fixed(gust, 1, 6);
                line += fixed(solar, 1, 8);
                line += fixed(net, 1, 8);
                line += fixed(pressure, 1, 8);
                line += fixed(soil5, 1, 7);
                line += fixed(soil20, 1, 7);
                line += fixed(wet10, 3, 7);
                line += fixed(wet30, 3, 7);
                line += fixed(snow, 1, 6);
                line += "   WF03";
                line += flags;
                line += r < 0 ? std::string("999.99") : fixed(r, 2, 6);
                line += "\r\n";
                out << line;
            }
        }
    }
}

// The observed-event file: twelve header records, then one record per storm whose runoff both plots
// caught, rain and runoff in mm.
void write_events(const std::filesystem::path& path, Random& rnd) {
    std::ofstream out(path, std::ios::binary);
    // The heading of the columns sits in records 9 to 11; "runoff" of plot 2 in columns 62-67.
    auto place = [](std::initializer_list<std::pair<int, std::string_view>> words) {
        std::string s(73, ' ');
        for (const auto& [col, w] : words) s.replace(static_cast<std::size_t>(col - 1), w.size(), w);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    const std::string head[12] = {
        "Hillslope 04, west field: natural rainfall events on runoff plots 03 (plot 1) and 04 (plot 2)",
        "Plots 22.1 m long, 1.83 m wide, 9 per cent slope; tipping-bucket runoff gauges",
        "Rain from the recording gauge WF03 beside the plots",
        "Columns: event number, month, day, start time, duration, year, rain, then for each plot",
        "the runoff and its peak rate",
        "",
        "",
        "",
        place({{43, "plot 1"}, {61, "plot 2"}}),
        place({{2, "event"}, {11, "mo"}, {14, "dy"}, {17, "start"}, {23, "dur"}, {29, "yr"}, {36, "rain"},
               {43, "runoff"}, {51, "peak"}, {folder::second_plot_column, folder::second_plot_word}, {70, "peak"}}),
        place({{17, "hhmm"}, {25, "h"}, {38, "mm"}, {47, "mm"}, {51, "mm/h"}, {65, "mm"}, {70, "mm/h"}}),
        std::string(73, '-'),
    };
    for (const std::string& h : head) out << h << '\n';
    int number = 0;
    for (int yy = 81; yy <= 90; ++yy) {
        const int events = rnd.between(3, 6);
        std::vector<int> months;
        for (int e = 0; e < events; ++e) months.push_back(rnd.between(1, 12));
        std::sort(months.begin(), months.end());
        for (int month : months) {
            ++number;
            const int day = rnd.between(1, days_in_month[month - 1]);
            const int start = rnd.between(0, 23) * 100 + rnd.between(0, 5) * 10;
            const int duration = rnd.between(5, 10 * storm_hours_max[month - 1]);  // tenths of hours
            const double u = rnd.uniform();
            const int rain = 60 + static_cast<int>(round_to_long(storm_depth_in[month - 1] * 254.0 * (0.4 + 3.0 * u * u)));
            // Runoff of the rain above the store, a share that grows with the rain (tenths of mm).
            const double excess = rain / 10.0 - 5.0;
            const double share = 0.22 + 0.004 * excess + 0.2 * rnd.uniform();
            const int run1 = excess > 0 ? static_cast<int>(round_to_long(excess * share * 100.0)) : 0;
            const int run2 = excess > 0 ? static_cast<int>(round_to_long(excess * share * (0.7 + 0.6 * rnd.uniform()) * 100.0)) : 0;
            const int peak1 = run1 * 30 / (duration + 5);
            const int peak2 = run2 * 30 / (duration + 5);
            // The event's number, day, start time, duration and peak rates in columns of the logger's
            // own; month, year, rain and the two runoffs where rnftest reads them.
            const folder::EventColumns& read = folder::event_columns();
            std::string line;
            put(line, 1, integer(number, 6));
            put(line, read.month, integer(month, 2));
            put(line, 14, integer(day, 2));
            put(line, 17, integer(start, 4));
            put(line, 21, fixed(duration, 1, 5));
            put(line, read.year, fixed(yy, 0, 2));
            put(line, read.rain, fixed(rain, 1, 7));
            put(line, read.plot1, fixed(run1, 2, 7));
            put(line, 49, fixed(peak1, 1, 7));
            put(line, read.plot2, fixed(run2, 2, 7));
            put(line, 67, fixed(peak2, 1, 7));
            out << line << '\n';
        }
    }
}

// Writes one file through the record layer on a free unit; a file that cannot be opened is left
// unwritten, for the check at the end to name.
template <typename Write>
void write_records(const std::filesystem::path& path, Write write) {
    const int unit = rec::free_unit();
    if (rec::open_status(unit, path.string(), "REPLACE") != 0) return;
    write(unit);
    rec::close(unit);
}

}  // namespace

int main(int argc, char** argv) {
    const auto where = example::folder_and_seed(
        argc, argv, "hillslope_example", 0x5eed0461ULL,
        "Writes a made-up hillslope for rnftest into FOLDER (made when missing): the control file infile, the\n"
        "soil file hill04.sol, the observed-event file hill04.obs and the thirty year files under events/.",
        "events");
    if (!where) return 1;
    const std::filesystem::path dir = where->folder;
    const std::uint64_t seed = where->seed;

    // The numbers of the control file are written with these decimals: 0.5, 1.38 and -1.
    rec::set_program("hillslope_example", rec::Flavour::leading_zero);
    folder::Control control;
    control.solfile.assign("hill04.sol");
    control.obsfile.assign("hill04.obs");
    control.outrnfsl.assign(folder::usual_slope_table);
    control.outcomp.assign(folder::usual_comparison_table);
    control.outa.assign(folder::usual_coefficient_table);
    control.hill.assign("events/hill04_west_plt03");
    control.ia = 0.5f;
    control.bd = 1.38f;
    control.dul = -1.0f;
    write_records(dir / folder::control_file, [&](int unit) { folder::write_control(unit, control, {1, 2, 0}); });
    // The soil as the logger's sheet gives it: the layer's depth, sand, clay, organic matter, the
    // exchange capacity (which rnftest passes over) and the rock fragments.
    write_records(dir / control.solfile.trimmed(), [](int unit) {
        static const rec::Layout sheet("(F6.1,2(1X,F7.1),1X,F7.2,1X,F7.1,1X,F6.1)");
        folder::write_soil(unit,
                           {"Hillslope 04, west field, plots 03 and 04: surface soil (0-20 cm)",
                            " depth    sand    clay      om     cec    rock",
                            "    cm       %       %       %  meq/100g  % wt"},
                           {.first = 20.0f, .sand = 42.0f, .clay = 19.0f, .om = 2.1f, .fifth = 14.5f, .rock = 4.0f},
                           sheet);
    });

    Random rnd(seed);
    write_events(dir / control.obsfile.trimmed(), rnd);
    for (int yy = folder::first_year; yy <= folder::last_year; ++yy) {
        write_year(dir / folder::year_file_name(control.hill, folder::year_code(yy)), rnd, yy);
    }
    for (const std::string_view f : {std::string_view(folder::control_file), control.solfile.trimmed(), control.obsfile.trimmed()}) {
        if (!std::filesystem::exists(dir / f)) {
            std::fprintf(stderr, "hillslope_example: could not write %s\n", (dir / f).c_str());
            return 1;
        }
    }
    return 0;
}
