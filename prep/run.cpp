#include "run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "events.h"
#include "folder.h"
#include "forms.h"
#include "options.h"
#include "rain_check.h"
#include "rain_file.h"
#include "rain_page.h"
#include "series.h"
#include "site.h"
#include "summary.h"
#include "years.h"
#include "zipped.h"

namespace prep {

namespace {

constexpr int refused = 1;
constexpr int unreadable = 2;
constexpr double fixed_share = 0.5;   // the share of steps that makes the most common one an interval
constexpr int few_years = 10;

// Returns the status as well as printing the message, so that a caller can refuse an option in one
// return statement.
int usage_error(const std::string& message) {
    rec::warn(message + " (rnfprep --help shows the options)");
    return refused;
}

// Checks the options against each other and turns them into the setups of the readers.
int settle(const Options& o, RainFileSetup& file, ReadingSetup& reading, std::string& why) {
    if (o.rain.empty()) return usage_error("--rain FILE is needed");
    if (o.folder && o.hourly) return usage_error("give a FOLDER or --hourly OUTFILE, not both");
    if (!o.folder && !o.hourly) return usage_error("give the FOLDER to write, or --hourly OUTFILE");
    if (o.hourly && o.events) return usage_error("--events makes no sense with --hourly (an hourly file holds rain only)");
    if (o.time && (o.date || o.clock)) return usage_error("give --time, or --date and --clock, not both");
    if (o.date.has_value() != o.clock.has_value()) return usage_error("--date and --clock go together");
    if (o.breakpoint && o.interval_min) return usage_error("--breakpoint and --interval contradict each other");
    if (o.interval_min && *o.interval_min <= 0) return usage_error("--interval must be a positive number of minutes");
    if (o.max_spread_min <= 0) return usage_error("--max-spread must be a positive number of minutes");
    if (!(o.max_intensity > 0.0f)) return usage_error("--max-intensity must be positive");
    if (o.units && *o.units != "mm" && *o.units != "in") return usage_error("--units must be mm or in, not \"" + *o.units + "\"");
    if (o.station && o.station->find_first_not_of(" \t") == std::string::npos) return usage_error("--station needs a station's identifier or name");
    if (o.skip < -1) return usage_error("--skip must be 0 or more");
    if (o.name && holds_control_character(*o.name)) return usage_error("--name " + rec::quoted(*o.name) + ": " + std::string(control_character_rule));

    file.path = o.rain;
    file.time = o.time;
    file.date = o.date;
    file.clock = o.clock;
    file.depth = o.depth;
    file.skip = o.skip;
    file.missing = o.missing;
    file.station = o.station;
    if (o.time_format) {
        std::string bad;
        file.format = TimeFormat::compile(*o.time_format, bad);
        if (!file.format) return usage_error("--time-format \"" + *o.time_format + "\": " + bad);
        file.format_text = o.time_format;
    }
    if (o.utc_offset) {
        file.utc_offset = parse_offset(*o.utc_offset);
        if (!file.utc_offset) return usage_error("--utc-offset \"" + *o.utc_offset + "\": expected an offset such as -05:00 or +01:00");
    }

    reading.max_spread = static_cast<Seconds>(o.max_spread_min) * 60;
    reading.cumulative = o.cumulative;
    reading.inches_per_unit = o.units.value_or("mm") == "in" ? 1.0f : 1.0f / 25.4f;
    reading.max_intensity_mm_h = o.max_intensity;
    if (!o.tip.empty()) {
        const auto depth = parse_number(o.tip[0], false);
        if (!depth || !(*depth > 0.0f)) return usage_error("--tip \"" + o.tip[0] + "\": the depth of a tip must be a positive number");
        if (o.tip[1] != "mm" && o.tip[1] != "in") return usage_error("--tip: the unit must be mm or in, not \"" + o.tip[1] + "\"");
        reading.tip_in = o.tip[1] == "in" ? *depth : *depth / 25.4f;
        if (!o.cumulative) {
            if (o.interval_min) return usage_error("--tip makes each record one tip, which has no interval; --interval needs --cumulative");
            file.depth_optional = true;
        }
    }
    if (o.breakpoint || (reading.tip_in && !o.cumulative)) {
        reading.reading = Reading::breakpoints;
        why = o.breakpoint ? "--breakpoint" : "one tip a record";
    } else if (o.interval_min) {
        reading.reading = Reading::intervals;
        reading.interval = static_cast<Seconds>(*o.interval_min) * 60;
        why = "--interval";
    }
    return 0;
}

// The reading the records show, when no option chose it.
int judge_reading(const std::vector<RainRecord>& sample, ReadingSetup& reading, std::string& why) {
    const StepCount c = most_common_step(sample);
    // steps counts the pairs of neighbouring sample records whose time moves forward; with none of
    // them there is nothing to judge by, so the user has to choose.
    if (c.steps == 0) {
        rec::warn("too few records to tell fixed intervals from breakpoints; give --interval MIN or --breakpoint");
        return refused;
    }
    const int pct = static_cast<int>(c.share * 100.0 + 0.5);
    // A share of exactly one half is enough, but the step must be whole minutes, as the messages
    // give it in minutes. If 60 of 100 steps are 300 s, the share is 0.6 and the interval 5 min.
    if (c.share >= fixed_share && c.step % 60 == 0) {
        reading.reading = Reading::intervals;
        reading.interval = c.step;
        // run looks for the word "detected" at the start of this text to know that the interval
        // was not chosen by the user; keep the two in step.
        why = "detected: " + std::to_string(pct) + " % of the first " + std::to_string(c.steps) + " steps are " +
              std::to_string(c.step / 60) + " min; give --breakpoint if records come only when rain falls";
    } else {
        reading.reading = Reading::breakpoints;
        why = "detected: no step is common to half of the first " + std::to_string(c.steps) +
              " steps; give --interval MIN for fixed intervals";
    }
    return 0;
}

// The rain check page of an hourly file: its name with ".html" added, beside it.
std::string hourly_page(const std::string& hourly) { return hourly + ".html"; }

// The reading of an archive's rows, where no option chose one: its fixed interval, or (NWIS) the most
// common step of its records; an archive that lists only the hours with rain has the others dry.
int form_reading(const ArchiveForm& form, const std::vector<RainRecord>& sample, ReadingSetup& reading, std::string& why) {
    if (form.interval_min > 0) {
        reading.reading = Reading::intervals;
        reading.interval = static_cast<Seconds>(form.interval_min) * 60;
        why = "the " + std::string(form.title);
        return 0;
    }
    const StepCount c = most_common_step(sample);
    if (c.steps == 0 || c.step % 60 != 0) {
        rec::warn(std::string(c.steps == 0 ? "too few records" : "no step of whole minutes between the records") +
                  " to tell the interval of the values; give --interval MIN");
        return refused;
    }
    reading.reading = Reading::intervals;
    reading.interval = c.step;
    why = "the " + std::string(form.title) + ": " +
          std::to_string(static_cast<int>(c.share * 100.0 + 0.5)) + " % of the first " + std::to_string(c.steps) + " steps are " +
          std::to_string(c.step / 60) + " min";
    return 0;
}

// A station's identifier as a shell reads it back: quoted unless plain.
std::string shell_word(const std::string& s) {
    const bool plain = !s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:._/+-") == std::string::npos;
    if (plain) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// One line a station of a file of several: what it holds, and the command that reads it.
void list_stations(const std::vector<const StationRows*>& stations) {
    auto time_text = [](const std::optional<Seconds>& t) {
        if (!t) return std::string("?");
        std::string s = iso_text(*t, 0).substr(0, 16);
        s[10] = ' ';
        return s;
    };
    for (const StationRows* st : stations) {
        rec::warn("  " + st->id + (st->name.empty() ? "" : " (" + st->name + ")") + ": " + std::to_string(st->rows) + " records, " +
                  time_text(st->first) + " to " + time_text(st->last) + "; rnfprep --station " + shell_word(st->id) + " ...");
    }
}

// The file's stations against the one read: refused (reported) when the file holds several and no
// --station chose one, or when --station names several, or none.
int check_stations(const Options& o, const RainFile& rain) {
    const std::vector<StationRows>& all = rain.counts().stations;
    std::vector<const StationRows*> listed;
    for (const StationRows& st : all) listed.push_back(&st);
    auto in_file_order = [](std::vector<const StationRows*>& v) {
        std::sort(v.begin(), v.end(), [](const StationRows* a, const StationRows* b) { return a->first_line < b->first_line; });
    };
    in_file_order(listed);
    const std::string& path = rain.place(-1).file;
    if (!o.station) {
        if (all.size() <= 1) return 0;
        rec::warn(path + ": holds " + std::to_string(all.size()) + " stations; choose one with --station ID (nothing was written):");
        list_stations(listed);
        return refused;
    }
    // The stations whose identifier it is; else those whose name starts with it.
    std::vector<const StationRows*> by_id, by_name;
    for (const StationRows& st : all) {
        const int m = station_match(*o.station, st.id, st.name);
        if (m == 2) by_id.push_back(&st);
        if (m == 1) by_name.push_back(&st);
    }
    std::vector<const StationRows*> found = by_id.empty() ? by_name : by_id;
    if (found.size() == 1 && found.front()->read) return 0;
    if (found.empty()) {
        rec::warn(path + ": no station matches --station " + rec::quoted(*o.station) + "; the file holds (nothing was written):");
        list_stations(listed);
        return refused;
    }
    // The station read matched only by its name, and another is the one named.
    for (const StationRows& st : all) {
        if (st.read && std::find(found.begin(), found.end(), &st) == found.end()) found.insert(found.begin(), &st);
    }
    in_file_order(found);
    rec::warn(path + ": --station " + rec::quoted(*o.station) + " matches " + std::to_string(found.size()) +
              " stations; give one's identifier (nothing was written):");
    list_stations(found);
    return refused;
}

// The file name without its folder and last extension: "data/gauge.v2.csv" gives "gauge.v2".
std::string stem_of(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Rounds down on both sides of day 0, where plain division would round towards zero and put the
// last day before it into day 0. With 86400 s a day, t = -1 gives -(86400 / 86400) = -1, and t =
// -86400 gives -(172799 / 86400) = -1 too.
std::int32_t day_of(Seconds t) {
    return static_cast<std::int32_t>(t >= 0 ? t / seconds_per_day : -((-t + seconds_per_day - 1) / seconds_per_day));
}

int year_of(Seconds t) {
    int y = 0, m = 0, d = 0;
    civil_date(day_of(t), y, m, d);
    return y;
}

// A progress line on standard error for a run that takes longer than a second, on a terminal only.
class Progress {
public:
    Progress(bool shown, std::string what) : shown_(shown && ::isatty(2) != 0), what_(std::move(what)) {}
    void operator()(double share) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        // A run that ends within the first second draws nothing, so the destructor has no line to
        // finish.
        if (now - start_ < std::chrono::seconds(1)) return;
        std::fprintf(stderr, "\rrnfprep: reading %s: %3d %%", what_.c_str(), static_cast<int>(share * 100.0));
        std::fflush(stderr);
        drawn_ = true;
    }
    ~Progress() {
        // The carriage return goes back over the drawn line, "done" with its spaces covers the
        // percentage, and the line end lets later messages start on a line of their own.
        if (drawn_) std::fprintf(stderr, "\rrnfprep: reading %s: done  \n", what_.c_str());
    }

private:
    bool shown_;
    std::string what_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int run(int argc, char** argv) {
    rec::set_program("rnfprep", rec::Flavour::leading_zero);
    int status = 0;
    const auto parsed = parse_options(argc, argv, status);
    if (!parsed) return status;
    const Options& o = *parsed;

    RainFileSetup file_setup;
    ReadingSetup reading;
    std::string reading_why;
    if (int rc = settle(o, file_setup, reading, reading_why)) return rc;

    // The years, checked before any reading.
    std::optional<std::pair<int, int>> years;
    if (o.years) {
        int a = 0, b = 0;
        if (!parse_year_range(*o.years, a, b)) return usage_error("--years \"" + *o.years + "\": expected a range such as 1989-2018");
        if (o.folder && b - a + 1 != year_count) {
            return usage_error("--years " + *o.years + " holds " + std::to_string(b - a + 1) + " years; rnftest reads exactly " +
                               std::to_string(year_count) + " (year codes 61 to 90)");
        }
        years = {a, b};
    }

    Diagnostics diag;
    // The soil and run values: options first, then the site file for what they leave open.
    SiteValues site{o.sand, o.clay, o.om, o.rock, o.bd, o.ia, o.dul, o.name};
    if (o.site) {
        if (int rc = read_site_file(*o.site, site, diag)) return rc;
    }
    if (o.folder && !complete_site(site, diag)) return refused;
    std::string name = site.name && !site.name->empty() ? *site.name : stem_of(o.rain);
    if (holds_control_character(name)) {
        // Only a name taken from the rain file's name gets here: a name given is refused above.
        const std::string given = name;
        name = without_control_characters(given);
        const auto n = std::count_if(given.begin(), given.end(), [](char c) { return holds_control_character(std::string_view(&c, 1)); });
        diag.note("the rain file's name " + rec::quoted(given) + (n == 1 ? " holds a control character, written" : " holds control characters, each written") +
                  " as \"_\": the hillslope is named " + rec::quoted(name) + " (give --name to name it)");
    }

    // Outputs that would lose an input, or that are there already.
    if (o.folder) {
        struct stat st {};
        if (!o.force && ::stat(o.folder->c_str(), &st) == 0) {
            rec::warn(*o.folder + (S_ISDIR(st.st_mode) ? ": the folder exists; give --force to replace it (nothing was written)"
                                                       : ": exists and is not a folder; nothing was written"));
            return unreadable;
        }
        std::string plain = *o.folder;
        while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
        const std::filesystem::path parent = std::filesystem::path(plain).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent)) {
            rec::warn(*o.folder + ": the folder it would go in, " + parent.string() + ", does not exist; nothing was written");
            return unreadable;
        }
        for (const auto& in : {std::optional<std::string>(o.rain), o.events, o.site}) {
            if (in && inside(*in, *o.folder)) {
                rec::warn(*o.folder + ": holds the input " + *in + ", which replacing the folder would lose; nothing was written");
                return unreadable;
            }
        }
    }
    // The hourly file, and the rain check page beside it; none beside a device or a pipe
    // (--hourly /dev/stdout), which has no folder of its own to put a page in.
    std::vector<std::string> files_out;
    bool hourly_paged = false;
    if (o.hourly) {
        struct stat st {};
        files_out.push_back(*o.hourly);
        hourly_paged = !o.no_page && !(::stat(o.hourly->c_str(), &st) == 0 && !S_ISREG(st.st_mode));
        if (hourly_paged) files_out.push_back(hourly_page(*o.hourly));
    }
    for (const std::string& out : files_out) {
        if (rec::same_file(out, o.rain) || (o.site && rec::same_file(out, *o.site))) {
            rec::warn(out + ": is an input of the run; nothing was written");
            return unreadable;
        }
        if (rec::exists(out) && !o.force) {
            rec::warn(out + ": the file exists; give --force to replace it (nothing was written)");
            return unreadable;
        }
    }

    EventSheet sheet;
    if (o.events) {
        EventsSetup es{*o.events, o.event_date, o.event_year, o.event_month, o.event_rain, o.event_plot1, o.event_plot2,
                       file_setup.format ? &*file_setup.format : nullptr, o.missing};
        if (int rc = read_events(es, diag, sheet)) return rc;
    }

    // A rain file downloaded as a zip archive: the product inside it.
    std::string unzip_why;
    const bool zipped = looks_like_zip(o.rain);
    const std::optional<Unzipped> unzipped = zipped ? unzip_product(o.rain, unzip_why) : std::nullopt;
    if (zipped) {
        if (!unzipped) {
            rec::warn(o.rain + ": " + unzip_why);
            return unreadable;
        }
        file_setup.source_fd = unzipped->fd();
        file_setup.path = o.rain + " (" + unzipped->member + ")";
    }
    RainFile rain(file_setup, diag);
    if (int rc = rain.prepare()) return rc;
    const RainLayout& layout = rain.layout();
    if (o.station && layout.station < 0) {
        return usage_error("--station " + *o.station + ": " + file_setup.path + " names no stations (it is read as one station's rain)");
    }
    if (layout.station >= 0 && !rain.station_found() && !rain.counts().stations.empty()) return check_stations(o, rain);
    if (const ArchiveForm* form = layout.form) {
        if (!o.units) reading.inches_per_unit = form->units == "in" ? 1.0f : 1.0f / 25.4f;
        if (reading_why.empty()) {
            if (int rc = form_reading(*form, rain.sample(), reading, reading_why)) return rc;
        }
        reading.unlisted_dry = form->unlisted_dry && reading.reading == Reading::intervals && !reading.cumulative;
    } else if (reading_why.empty()) {
        if (int rc = judge_reading(rain.sample(), reading, reading_why)) return rc;
    }
    // The hillslope's name: given, else the station's chosen with --station (its name where the file
    // gives one), else the rain file's (above).
    if (!(site.name && !site.name->empty()) && o.station && rain.station_found()) {
        name = without_control_characters(!rain.station_name().empty() ? rain.station_name() : rain.station());
    }
    HourStore hours;
    const int tcol = rain.layout().time >= 0 ? rain.layout().time : rain.layout().date;
    Series series(reading, hours, diag, rain.place(rain.layout().depth), rain.place(tcol));
    // The year files whose hours are final are written while the rest is read: a record adds rain
    // and cover only from the time of the record before it on (times never go back in accepted data),
    // so the hours before the latest time of the record are final.
    std::optional<YearsAhead> years_ahead;
    if (o.folder) years_ahead.emplace(*o.folder, name, years ? std::optional<int>(years->first) : std::nullopt);
    auto settle = [&] {
        if (years_ahead && series.counts().last) years_ahead->settled(hours, *series.counts().last);
    };
    {
        Progress progress(!o.quiet, o.rain);
        auto take = [&](std::span<const RainRecord> records, long line_base) {
            series.add_run(records, line_base);
            settle();
        };
        // The hours of each block are summed ahead on its reader's thread.
        const RainFile::Ahead ahead{
            [&](std::span<const RainRecord> records, SumsAhead& sums) { series.sum_ahead(records, sums); },
            [&](std::span<const RainRecord> records, long line_base, const SumsAhead& sums) {
                series.add_run(records, sums, line_base);
                settle();
            }};
        if (int rc = rain.stream(take, [&](double share) { progress(share); }, &ahead)) return rc;
    }
    series.finish();
    if (years_ahead) years_ahead->finish();
    if (layout.station >= 0) {
        if (int rc = check_stations(o, rain)) return rc;
    }
    diag.close();
    if (diag.errors() > 0) {
        rec::warn("the data are refused (" + std::to_string(diag.errors()) + (diag.errors() == 1 ? " error" : " errors") +
                  "); nothing was written");
        return refused;
    }
    const SeriesCounts& counts = series.counts();
    // A station whose every hour is missing would make a folder of 999.99: refused.
    if (layout.station >= 0 && counts.first) {
        bool data = false;
        for (std::int64_t h = hours.empty() ? 0 : hours.first(); !hours.empty() && h <= hours.last() && !data; ++h) {
            data = hours.state(h) != HourState::missing;
        }
        if (!data) {
            rec::warn(file_setup.path + ": the station " + rain.station() + " holds no rain data: every hour of its " +
                      std::to_string(counts.records) + " records is missing; nothing was written");
            return refused;
        }
    }
    if (!counts.first || hours.empty()) {
        rec::warn(o.rain + ": no rain record was found; nothing was written");
        return refused;
    }

    // The years written, and their hours.
    Summary s;
    s.name = name;
    s.rain_file = o.rain;
    // Local standard time at an offset the file does not give: the times without one.
    const std::size_t time_width = layout.clock_known ? std::string::npos : 19;
    s.first_time = iso_text(*counts.first, layout.clock_offset).substr(0, time_width);
    s.last_time = iso_text(*counts.last, layout.clock_offset).substr(0, time_width);
    if (unzipped) s.rain_member = unzipped->member;
    if (layout.form != nullptr) s.form = layout.form->id;
    if (rain.station_found()) {
        s.station = rain.station();
        s.station_name = rain.station_name();
        s.stations_in_file = static_cast<long>(rain.counts().stations.size());
    }
    s.periods = &series.periods();
    s.site = site;
    s.folder = o.folder.has_value();
    const int data_first = year_of(*counts.first);
    std::vector<WrittenHours> written;
    if (o.folder) {
        const int last = years ? years->second : last_full_year(*counts.last, data_first);
        s.first_year = last - year_count + 1;
        s.last_year = last;
        for (int i = 0; i < year_count; ++i) {
            std::optional<WrittenHours> w = years_ahead->take(s.first_year + i, first_code + i);
            written.push_back(w ? std::move(*w) : write_year(hours, s.first_year + i, first_code + i));
        }
    } else {
        // Whole days from the first to the last day of record, within the years asked for.
        std::int32_t d0 = day_of(*counts.first), d1 = day_of(*counts.last - 1);
        if (years) {
            d0 = std::max(d0, *day_number(years->first, 1, 1));
            d1 = std::min(d1, *day_number(years->second, 12, 31));
        }
        if (d1 < d0) {
            rec::warn(o.rain + ": the record holds no day of the years " + *o.years + "; nothing was written");
            return refused;
        }
        for (std::int32_t d = d0; d <= d1;) {
            int y = 0, m = 0, dd = 0;
            civil_date(d, y, m, dd);
            const std::int32_t end = std::min(d1, *day_number(y, 12, 31));
            WrittenHours w = write_days(hours, d, end);
            w.year = y;
            written.push_back(std::move(w));
            d = end + 1;
        }
        s.first_year = year_of(static_cast<Seconds>(d0) * seconds_per_day);
        s.last_year = year_of(static_cast<Seconds>(d1) * seconds_per_day);
    }
    long too_large = 0;
    for (const WrittenHours& w : written) too_large += w.too_large;
    if (too_large > 0) {
        rec::warn(o.rain + ": " + std::to_string(too_large) +
                  " hours hold more than 999.98 in, more than an hourly rain field holds (check the depth column and --units); "
                  "the data are refused, nothing was written");
        return refused;
    }
    for (const WrittenHours& w : written) add_hours(s, w, site.ia.value_or(0.0f), o.folder.has_value());
    if (o.events) {
        s.events = static_cast<long>(sheet.events.size());
        s.two_plots = sheet.two_plots;
    }

    // Warnings on the whole record.
    if (o.folder && s.years_with_data < few_years) {
        diag.note("only " + std::to_string(s.years_with_data) + " of the " + std::to_string(year_count) +
                  " years hold data; the calibration rests on few storms");
    }
    long gaps = 0, inside_record = 0;
    for (std::int64_t h = hour_of(*counts.first); h <= hour_of(*counts.last - 1); ++h, ++inside_record) {
        if (hours.state(h) == HourState::missing) ++gaps;
    }
    if (reading.reading == Reading::intervals && gaps * 2 > inside_record && reading_why.rfind("detected", 0) == 0 && layout.form == nullptr) {
        diag.note("most hours of the period of record are missing under fixed intervals of " + std::to_string(reading.interval / 60) +
                  " min; if the records come only when rain falls, give --breakpoint");
    }

    const std::vector<std::string> told = summary_lines(s, layout, reading, reading_why, counts, rain.counts());
    if (!o.quiet) {
        static const rec::Layout line("(A)");
        for (const std::string& l : told) rec::write(rec::console_out, line, l);
    }
    rec::flush_all();

    // The rain check over every day of the period of record, for the page and the summary's columns,
    // and the page itself.
    const bool paged = o.folder ? !o.no_page : hourly_paged;
    PageInputs in;
    if (paged) {
        in = PageInputs{name, summary_facts(told), std::vector<std::string>(argv + 1, argv + argc), {}, o.max_intensity};
        // The depths' unit, which the summary tells only with tips.
        const std::string tip = o.tip.empty() ? std::string() : o.tip[0] + " " + o.tip[1];
        const std::string units = !o.tip.empty() ? (o.cumulative ? "a count of tips of " + tip + " (--tip, --cumulative)"
                                                                 : "each record one tip of " + tip + " (--tip)")
                                  : std::string(reading.inches_per_unit == 1.0f ? "inches" : "mm") +
                                        (o.units ? " (--units)" : layout.form ? " (the archive's)" : " (the default; --units in for inches)");
        const auto after = std::find_if(in.read.begin(), in.read.end(), [](const auto& f) { return f.first == "Reading"; });
        in.read.insert(after == in.read.end() ? after : after + 1, {"Units", units});
        if (o.folder) {
            for (const WrittenHours& w : written) in.codes.push_back({w.code, w.year, !w.hundredths.empty()});
        }
    }
    const std::int32_t record_first = day_of(*counts.first), record_last = std::max(record_first, day_of(*counts.last - 1));
    const EventSheet* events = o.events ? &sheet : nullptr;
    // Reads the hours, the written spans and the summary; the year files are written from them beside it.
    auto check_and_page = [&, in = std::move(in)](const std::vector<WrittenHours>& spans) {
        RainCheck check(record_first, record_last, events, counts.intense_hours, series.periods());
        check_days(check, hours, spans);
        s.check = check_columns(check.counts());
        return FolderContent::Late{summary_csv(s), paged ? page_lines(check, in) : std::vector<std::string>()};
    };
    if (o.hourly) {
        // An hourly file has no prep-summary.csv: the check is wanted only for its page.
        const FolderContent::Late late = paged ? check_and_page(written) : FolderContent::Late{};
        write_hourly_file(*o.hourly, name, written);
        if (!late.page.empty()) write_page_file(hourly_page(*o.hourly), late.page);
        return 0;
    }
    FolderContent content;
    content.name = name;
    content.site = site;
    content.years = std::move(written);
    content.events = events;
    content.late = [&] { return check_and_page(content.years); };
    return write_folder(*o.folder, o.force, content, &*years_ahead);
}

}  // namespace prep
