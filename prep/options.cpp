/*
 * Turns the command line into an Options value, using CLI11 both to parse it and to produce the
 * list of options for the help text. The options are declared first, then the help text is built
 * from them, then a request for help or version is answered, and parsing comes last. Values go
 * straight into the local Options, which is returned when parsing succeeds. Which options may go
 * together is not examined here.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

#include "records/cli.h"
#include "records/report.h"

namespace prep {

namespace {

// Declares an option whose absence must stay visible: the callback fills the optional when the
// option is parsed, so one that is not given leaves it empty. The reference is kept until parsing,
// so the target must outlive app.parse(). The option is returned so that the caller can chain its
// help settings.
template <class T>
CLI::Option* optional_option(CLI::App& app, const char* name, std::optional<T>& into, const char* help) {
    return app.add_option_function<T>(name, [&into](const T& v) { into = v; }, help);
}

}  // namespace

constexpr std::string_view exit_status =
    "\nExit status:\n"
    "  0  the folder or the hourly file is written\n"
    "  1  the checks refuse the data, or options contradict each other (nothing is written)\n"
    "  2  a file cannot be opened, read or written, or the folder exists (without --force)\n"
    "\n"
    "More: docs/rnfprep.md in the toolkit's source.\n";

// On success `status` is left as the caller set it; it is written only together with a nullopt
// result.
std::optional<Options> parse_options(int argc, char** argv, int& status) {
    Options o;
    // --help and --version are answered by the toolkit's front door, with the options listed below.
    CLI::App app{"", "rnfprep"};
    // Called without a name, this removes CLI11's own help flag, which would otherwise answer
    // --help during the parse with CLI11's text.
    app.set_help_flag();

    app.add_option("--rain", o.rain, "the rain file (delimited text with a header line)")->option_text("FILE");
    optional_option(app, "--events", o.events, "the observed-event sheet (date or year and month, rain, plot1, plot2; mm)")->option_text("FILE");
    optional_option(app, "--hourly", o.hourly, "write one hourly rain file (for pluvsum) instead of a folder")->option_text("OUTFILE");
    optional_option(app, "--site", o.site, "a file of key = value lines: sand, clay, om, rock, bd, ia, dul, name")->option_text("FILE");
    // A name without dashes makes this a positional argument. It stays empty when --hourly is used
    // without a folder.
    optional_option(app, "folder", o.folder, "the folder to write")->option_text("FOLDER");

    // The group names are headings in the help text; they do not change how the options are
    // parsed.
    auto* cols = "Rain columns";
    optional_option(app, "--time", o.time, "the timestamp column, by name (or its start) or number")->option_text("COL")->group(cols);
    optional_option(app, "--date", o.date, "the date column, with --clock")->option_text("COL")->group(cols);
    optional_option(app, "--clock", o.clock, "the time-of-day column, with --date")->option_text("COL")->group(cols);
    optional_option(app, "--depth", o.depth, "the rain column")->option_text("COL")->group(cols);
    optional_option(app, "--time-format", o.time_format, "the timestamps' form, e.g. \"%m/%d/%y %I:%M:%S %p\" (default ISO 8601)")->option_text("FORM")->group(cols);
    optional_option(app, "--station", o.station, "the station read from a file of several: its identifier, or its name or the name's start")
        ->option_text("ID")->group(cols);
    // Without the option the -1 set in Options stays, which stands for a header still to be found.
    app.add_option("--skip", o.skip, "lines before the header (default: found)")->option_text("N")->group(cols);
    // A vector option would otherwise take several values at once: in "--missing -99 FOLDER" the
    // folder would become a second marker. With one value to each use, the option is repeated for
    // more markers.
    app.add_option("--missing", o.missing, "a missing-value marker besides blank, NA, NaN and -9999 (may be repeated)")
        ->allow_extra_args(false)
        ->option_text("VALUE")->group(cols);

    auto* rd = "Rain reading";
    optional_option(app, "--interval", o.interval_min, "fixed intervals of MIN minutes (default: the most common step)")->option_text("MIN")->group(rd);
    app.add_flag("--breakpoint", o.breakpoint, "each record is the depth fallen since the previous one")->group(rd);
    app.add_flag("--cumulative", o.cumulative, "the column is a gauge reading (with --tip: a count of tips)")->group(rd);
    // Exactly two words are taken, so in "--tip 0.01 in FOLDER" the folder is left for the
    // positional argument.
    app.add_option("--tip", o.tip, "each record is one tip of DEPTH UNIT, e.g. --tip 0.01 in")->expected(2)->allow_extra_args(false)->option_text("DEPTH UNIT")->group(rd);
    // The 60 shown here, like the 300 of --max-intensity, repeats the initial value in options.h
    // by hand; the two must be changed together.
    app.add_option("--max-spread", o.max_spread_min, "breakpoints: spread a depth over at most MIN minutes (60)")->option_text("MIN")->group(rd);
    optional_option(app, "--units", o.units, "the rain column's unit: mm (default; in for NOAA's and NWIS's exports) or in")->option_text("mm|in")->group(rd);
    app.add_option("--utc-offset", o.utc_offset, "the hours' clock, e.g. -05:00 (default: the timestamps' or the column name's, else UTC)")->option_text("OFFSET")->group(rd);
    app.add_option("--years", o.years, "the thirty years for year codes 61-90, e.g. 1989-2018 (default: the thirty ending with the last full year)")->option_text("FIRST-LAST")->group(rd);
    app.add_option("--max-intensity", o.max_intensity, "warn above this intensity, mm/h (300)")->option_text("MM_PER_H")->group(rd);

    auto* ev = "Events columns";
    optional_option(app, "--event-date", o.event_date, "the events' date column (default: the one named date)")->option_text("COL")->group(ev);
    optional_option(app, "--event-year", o.event_year, "the events' year column, with --event-month")->option_text("COL")->group(ev);
    optional_option(app, "--event-month", o.event_month, "the events' month column")->option_text("COL")->group(ev);
    optional_option(app, "--event-rain", o.event_rain, "the events' rain column, mm (default: named rain)")->option_text("COL")->group(ev);
    optional_option(app, "--event-plot1", o.event_plot1, "the runoff of plot 1, mm (default: named plot1)")->option_text("COL")->group(ev);
    optional_option(app, "--event-plot2", o.event_plot2, "the runoff of plot 2, mm (default: named plot2, if any)")->option_text("COL")->group(ev);

    auto* soil = "Soil and run values (a folder needs sand, clay, bd and ia)";
    optional_option(app, "--sand", o.sand, "sand, %")->option_text("PCT")->group(soil);
    optional_option(app, "--clay", o.clay, "clay, %")->option_text("PCT")->group(soil);
    // The 0 in the text is not stored here: without --om the optional stays empty, so a value left
    // out can be told from a 0 that was typed. The same holds for --rock.
    optional_option(app, "--om", o.om, "organic matter, % (0)")->option_text("PCT")->group(soil);
    optional_option(app, "--rock", o.rock, "rock fragments, % by weight (0)")->option_text("PCT")->group(soil);
    optional_option(app, "--bd", o.bd, "bulk density, g/cm3")->option_text("G_CM3")->group(soil);
    optional_option(app, "--ia", o.ia, "surface store, cm (also the smallest storm kept)")->option_text("CM")->group(soil);
    optional_option(app, "--dul", o.dul, "drained upper limit (-1: estimated from the soil)")->option_text("FRACTION")->group(soil);
    optional_option(app, "--name", o.name, "the hillslope's name (default: the rain file's name)")->option_text("NAME")->group(soil);

    app.add_flag("--force", o.force, "replace an existing folder or file");
    app.add_flag("--quiet", o.quiet, "no summary on standard output and no progress line");
    app.add_flag("--no-page", o.no_page, "write no rain check page (prep-report.html, or OUTFILE.html with --hourly)");

    // CLI11's list of the options, from its first section on.
    std::string options = app.help();
    // Drops what CLI11 prints before its first section. If the heading is not found, npos + 1
    // wraps to 0 and nothing is erased, so the list stays whole.
    options.erase(0, std::min(options.size(), options.find("\nPositionals:") + 1));
    static const std::string details = "Writes a ready-to-run rnftest folder, or with --hourly one hourly rain file for pluvsum.\n\n" +
                                       options + std::string(exit_status);
    const rec::cli::Program about{
        .name = "rnfprep",
        .synopsis = "[options] --rain FILE [--events FILE] FOLDER\n       rnfprep [options] --rain FILE --hourly OUTFILE",
        .summary = "A hillslope folder for rnftest from a rain export (CSV or text), an events sheet and the soil values.",
        .details = details,
    };
    // This must come before the parse, which no longer knows --help and would report it as a usage
    // error.
    rec::cli::answer_help_and_version(argc, argv, about);
    try {
        // Unknown options, missing values and text that does not convert to the option's type
        // throw here. --rain is not marked as required, so a command line without it parses and
        // leaves o.rain empty.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        rec::warn(std::string(e.what()) + " (rnfprep --help shows the options)");
        status = 1;
        return std::nullopt;
    }
    return o;
}

}  // namespace prep
