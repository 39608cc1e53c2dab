#include "prep/options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "records/report.h"

#ifndef RUNOFF_VERSION
#define RUNOFF_VERSION "0"
#endif

namespace prep {

namespace {

template <class T>
CLI::Option* optional_option(CLI::App& app, const char* name, std::optional<T>& into, const char* help) {
    return app.add_option_function<T>(name, [&into](const T& v) { into = v; }, help);
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv, int& status) {
    Options o;
    CLI::App app{"rnfprep: a ready-to-run rnftest hillslope folder, or one hourly rain file for pluvsum, from a\n"
                 "rain export (CSV or text), an optional events sheet and the soil values.\n\n"
                 "Usage: rnfprep [options] --rain FILE [--events FILE] FOLDER\n"
                 "       rnfprep [options] --rain FILE --hourly OUTFILE",
                 "rnfprep"};
    app.set_help_flag("-h,--help", "print this help and end");
    bool version = false;
    app.add_flag("--version", version, "print the version and end");

    app.add_option("--rain", o.rain, "the rain file (delimited text with a header line)")->option_text("FILE");
    optional_option(app, "--events", o.events, "the observed-event sheet (date or year and month, rain, plot1, plot2; mm)");
    optional_option(app, "--hourly", o.hourly, "write one hourly rain file (for pluvsum) instead of a folder");
    optional_option(app, "--site", o.site, "a file of key = value lines: sand, clay, om, rock, bd, ia, dul, name");
    optional_option(app, "folder", o.folder, "the folder to write");

    auto* cols = "Rain columns";
    optional_option(app, "--time", o.time, "the timestamp column, by name (or its start) or number")->group(cols);
    optional_option(app, "--date", o.date, "the date column, with --clock")->group(cols);
    optional_option(app, "--clock", o.clock, "the time-of-day column, with --date")->group(cols);
    optional_option(app, "--depth", o.depth, "the rain column")->group(cols);
    optional_option(app, "--time-format", o.time_format, "the timestamps' form, e.g. \"%m/%d/%y %I:%M:%S %p\" (default ISO 8601)")->group(cols);
    app.add_option("--skip", o.skip, "lines before the header (default: found)")->group(cols);
    app.add_option("--missing", o.missing, "a missing-value marker besides blank, NA, NaN and -9999 (may be repeated)")
        ->allow_extra_args(false)
        ->group(cols);

    auto* rd = "Rain reading";
    optional_option(app, "--interval", o.interval_min, "fixed intervals of MIN minutes (default: the most common step)")->group(rd);
    app.add_flag("--breakpoint", o.breakpoint, "each record is the depth fallen since the previous one")->group(rd);
    app.add_flag("--cumulative", o.cumulative, "the column is a gauge reading (with --tip: a count of tips)")->group(rd);
    app.add_option("--tip", o.tip, "each record is one tip of DEPTH UNIT, e.g. --tip 0.01 in")->expected(2)->group(rd);
    app.add_option("--max-spread", o.max_spread_min, "breakpoints: spread a depth over at most MIN minutes (60)")->group(rd);
    app.add_option("--units", o.units, "the rain column's unit: mm (default) or in")->group(rd);
    app.add_option("--utc-offset", o.utc_offset, "the hours' clock, e.g. -05:00 (default: the timestamps' or the column name's, else UTC)")->group(rd);
    app.add_option("--years", o.years, "the thirty years for year codes 61-90, e.g. 1989-2018 (default: the thirty ending with the last full year)")->group(rd);
    app.add_option("--max-intensity", o.max_intensity, "warn above this intensity, mm/h (300)")->group(rd);

    auto* ev = "Events columns";
    optional_option(app, "--event-date", o.event_date, "")->group(ev);
    optional_option(app, "--event-year", o.event_year, "")->group(ev);
    optional_option(app, "--event-month", o.event_month, "")->group(ev);
    optional_option(app, "--event-rain", o.event_rain, "")->group(ev);
    optional_option(app, "--event-plot1", o.event_plot1, "")->group(ev);
    optional_option(app, "--event-plot2", o.event_plot2, "")->group(ev);

    auto* soil = "Soil and run values (a folder needs sand, clay, bd and ia)";
    optional_option(app, "--sand", o.sand, "sand, %")->group(soil);
    optional_option(app, "--clay", o.clay, "clay, %")->group(soil);
    optional_option(app, "--om", o.om, "organic matter, % (0)")->group(soil);
    optional_option(app, "--rock", o.rock, "rock fragments, % by weight (0)")->group(soil);
    optional_option(app, "--bd", o.bd, "bulk density, g/cm3")->group(soil);
    optional_option(app, "--ia", o.ia, "surface store, cm (also the smallest storm kept)")->group(soil);
    optional_option(app, "--dul", o.dul, "drained upper limit (-1: estimated from the soil)")->group(soil);
    optional_option(app, "--name", o.name, "the hillslope's name (default: the rain file's name)")->group(soil);

    app.add_flag("--force", o.force, "replace an existing folder or file");
    app.add_flag("--quiet", o.quiet, "no summary on standard output and no progress line");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        status = 0;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        rec::warn(std::string(e.what()) + " (rnfprep --help shows the options)");
        status = 1;
        return std::nullopt;
    }
    if (version) {
        std::cout << "rnfprep " RUNOFF_VERSION "\n";
        status = 0;
        return std::nullopt;
    }
    return o;
}

}  // namespace prep
