// rnfprep's command line.
//
//   rnfprep [options] --rain FILE [--events FILE] FOLDER
//   rnfprep [options] --rain FILE --hourly OUTFILE
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace prep {

struct Options {
    std::string rain;
    std::optional<std::string> events, hourly, folder;
    std::optional<std::string> time, date, clock, depth, time_format;
    int skip = -1;
    std::optional<int> interval_min;
    std::vector<std::string> tip;            // DEPTH UNIT
    int max_spread_min = 60;
    std::optional<std::string> units;        // mm, or in; default mm, or the archive's own unit
    std::optional<std::string> station;
    std::vector<std::string> missing;
    std::optional<std::string> utc_offset, years;
    float max_intensity = 300.0f;
    std::optional<std::string> event_date, event_year, event_month, event_rain, event_plot1, event_plot2;
    std::optional<float> sand, clay, om, rock, bd, ia, dul;
    std::optional<std::string> name, site;
    bool breakpoint = false, cumulative = false, force = false, quiet = false, no_page = false;
};

// Parses the command line; --help, -h and --version are answered (and the program ended) first.
// Returns nullopt with `status` 1 after a usage error (reported on standard error).
std::optional<Options> parse_options(int argc, char** argv, int& status);

}  // namespace prep
