/*
 * Gathers the totals of a run and renders them twice, as a CSV header with one record and as lines
 * of text to read. Control starts in add_hours, called once for each written year in order; it
 * adds to the Summary's counts, keeps a short list of the wettest hours and stores a pointer to
 * the year. The two renderers then read the filled Summary without changing it. The pointed-to
 * years must therefore stay alive and in place until the text is made. Rain is summed as whole
 * hundredths of an inch, so the totals carry no float error.
 */
#include "summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "records/csv.h"

namespace prep {

namespace {

// The cap that add_hours keeps on the list of wettest hours.
constexpr std::size_t largest_kept = 5;

// to_chars without a precision writes the fewest digits that read back as the same float, so the
// CSV loses nothing and 0.1f is still "0.1".
std::string shortest(float v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// A value that is not set becomes an empty cell, which a reader can tell from 0.
std::string optional_number(const std::optional<float>& v) { return v ? shortest(*v) : std::string(); }

std::string date_text(std::int32_t day) {
    int y = 0, m = 0, d = 0;
    civil_date(day, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Pads on the left to align numbers to the right. A text already wider than w is not cut, so it
// pushes its row out of line but stays true.
std::string padded(std::string s, std::size_t w) {
    if (s.size() < w) s.insert(0, w - s.size(), ' ');
    return s;
}

// Hours are counted from 0 inside and shown from 1 to 24: h = 49 on day 2 gives 49 - 48 + 1, hour
// 2.
std::string hour_text(std::int64_t h) {
    const std::int32_t day = day_of_hour(h);
    return date_text(day) + " hour " + padded(std::to_string(h - static_cast<std::int64_t>(day) * 24 + 1), 2);
}

// A long record can hold a great many periods; the rest are given as a count.
constexpr std::size_t periods_shown = 5;

// What an archive's rows told beyond their depths: the flags and qualifiers counted, the values that
// are not numbers, and the periods without measurement, with the accumulated rain put into no hour.
void form_lines(std::vector<std::string>& out, const Summary& s, const RainLayout& layout, const RainFileCounts& c) {
    if (layout.flag >= 0) {
        std::string f = "measurement " + (c.measurement.empty() ? std::string("none") : c.measurement.text());
        if (c.traces > 0) f += " (" + std::to_string(c.traces) + " traces read as 0)";
        // Quality is shown on the flags' line, so it appears when the layout has a flag column
        // too.
        if (layout.quality >= 0) f += "; quality " + (c.quality.empty() ? std::string("none") : c.quality.text());
        out.push_back(" Flags            " + f);
    }
    if (layout.qualifier >= 0) out.push_back(" Qualifiers       " + (c.qualifiers.empty() ? std::string("none") : c.qualifiers.text()));
    if (!c.text_values.empty()) out.push_back(" Not numbers      " + c.text_values.text() + " (their intervals are missing)");
    // No list and an empty list are treated alike: neither a periods line nor a line of unplaced
    // rain follows.
    if (s.periods == nullptr || s.periods->empty()) return;
    const std::vector<RainPeriod>& periods = *s.periods;
    // By kind, flagged ones first; then the periods themselves, the first few.
    struct Tally {
        long periods = 0, hours = 0;
    };
    // `kinds` is indexed by the numeric value of PeriodKind, so a new kind needs a larger array
    // here and an entry in the loop that prints them. `values` takes the periods without a flag,
    // whatever kind they carry.
    Tally kinds[3], values;
    long accumulations = 0;
    double not_placed = 0.0;
    for (const RainPeriod& p : periods) {
        Tally& t = p.flagged ? kinds[static_cast<int>(p.kind)] : values;
        ++t.periods;
        t.hours += p.hours;
        if (p.kind == PeriodKind::accumulation && p.flagged) {
            ++accumulations;
            // An accumulation without a total adds 0 inches but still counts as a period, so the
            // count can cover more periods than the sum does.
            not_placed += p.total_in.value_or(0.0f);
        }
    }
    std::string line;
    for (PeriodKind k : {PeriodKind::missing, PeriodKind::deleted, PeriodKind::accumulation}) {
        const Tally& t = kinds[static_cast<int>(k)];
        if (t.periods == 0) continue;
        // The comma goes in front of every part but the first, so kinds that did not occur leave
        // no gap in the line.
        line += (line.empty() ? "" : ", ") + std::to_string(t.periods) + " " + std::string(period_kind_name(k)) + " (" +
                std::to_string(t.hours) + " hours)";
    }
    if (values.periods > 0) {
        line += (line.empty() ? "" : ", ") + std::to_string(values.periods) + " of missing values (" + std::to_string(values.hours) + " hours)";
    }
    out.push_back(" Periods          " + line);
    for (std::size_t i = 0; i < periods.size() && i < periods_shown; ++i) {
        const RainPeriod& p = periods[i];
        const std::string kind = p.flagged ? std::string(period_kind_name(p.kind)) : std::string("missing values");
        // The kind is filled to 15 characters so that the hours line up; a longer name still gets
        // one space. "missing values" has 14 and gets one.
        std::string l = "   " + kind + std::string(kind.size() < 15 ? 15 - kind.size() : 1, ' ') + hour_text(p.first_hour) + " to " +
                        hour_text(p.last_hour) + padded(std::to_string(p.hours), 7) + " hours, lines " + std::to_string(p.first_line) +
                        "-" + std::to_string(p.last_line);
        // Rounded, not cut: a float depth times 100 can land just under the whole number, and
        // truncation would then lose a hundredth.
        if (p.total_in) l += ", " + hundredths_text(std::llround(static_cast<double>(*p.total_in) * 100.0)) + " in not placed";
        out.push_back(l);
    }
    if (periods.size() > periods_shown) out.push_back("   ... and " + std::to_string(periods.size() - periods_shown) + " more");
    if (accumulations > 0) {
        out.push_back(" Not placed       accumulated rain not placed: " + hundredths_text(std::llround(not_placed * 100.0)) + " in over " +
                      std::to_string(accumulations) + " periods");
    }
}

}  // namespace

// 24 bytes hold the longest result: a sign, 17 digits, the point and two decimals make 21. No
// terminating null is written, so the string is built from the two ends.
std::string hundredths_text(long long k) {
    char buf[24];
    return std::string(buf, hundredths_to(buf, k));
}

// Writes at p and returns the end, with no null, so a caller can go on writing there. The buffer
// needs room for 21 characters. 1234 gives "12.34" and -5 gives "-0.05": the sign is written
// apart, since the whole part 0 could not carry it.
char* hundredths_to(char* p, long long k) {
    // Written digit by digit: the rain check page writes one for every day of rain of decades.
    if (k < 0) *p++ = '-';
    // Negating in unsigned arithmetic is defined for the most negative value too, where -k would
    // overflow.
    const unsigned long long a = k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    // The bound of 20 covers the digits of any unsigned 64-bit number, so the result needs no
    // error check.
    p = std::to_chars(p, p + 20, a / 100).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + a % 100 / 10);
    *p++ = static_cast<char>('0' + a % 10);
    return p;
}

// `w` is kept by address, not copied: it must outlive the Summary's use, and a vector that holds
// it must not grow afterwards. Call it in the order of the years, since the text takes the first
// and the last as the ends of the period.
void add_hours(Summary& s, const WrittenHours& w, float ia_cm, bool count_storms) {
    if (!w.hundredths.empty()) ++s.years_with_data;
    s.hours_with_data += w.with_data;
    s.hours_missing += w.missing;
    s.hours_partial += w.partial;
    s.rain_hundredths += w.total_hundredths;
    s.moved_in += w.moved_in;
    s.years.push_back(&w);
    const long storms = count_storms ? storms_kept(w.hundredths, ia_cm) : 0;
    // Pushed for every year, as 0 when storms are not counted, so that storms_per_year and years
    // keep the same index.
    s.storms_per_year.push_back(storms);
    // A negative total stands for "not counted", so the first counted year starts it from 0.
    // Adding straight to -1 would lose a storm.
    if (count_storms) s.storms = (s.storms < 0 ? 0 : s.storms) + storms;
    for (std::size_t i = 0; i < w.hundredths.size(); ++i) {
        const std::int32_t k = w.hundredths[i];
        // The mark of a missing hour is no depth and must not enter the list; dry hours are left
        // out as well.
        if (k == missing_hundredths || k <= 0) continue;
        // Once the list is full, an hour no larger than its last entry cannot enter. This spares
        // most of the searching, and on a tie the hour met earlier stays.
        if (s.largest.size() == largest_kept && k <= s.largest.back().hundredths) continue;
        // Entry 0 is the first hour of first_day, so i = 25 is the day after it, hour 2.
        WetHour h{w.first_day + static_cast<std::int32_t>(i / 24), static_cast<int>(i % 24) + 1, k};
        // The list runs from large to small, hence the reversed comparison. upper_bound puts an
        // equal depth behind those already there, so ties stand in the order they were added.
        s.largest.insert(std::upper_bound(s.largest.begin(), s.largest.end(), h,
                                          [](const WetHour& a, const WetHour& b) { return a.hundredths > b.hundredths; }),
                         h);
        if (s.largest.size() > largest_kept) s.largest.pop_back();
    }
}

// The row must follow the header's order cell by cell; a new column goes into both at the same
// position. Counts that are negative because nothing was counted become empty cells, not -1.
std::string summary_csv(const Summary& s) {
    std::string head =
        "name,rain_file,first_time,last_time,first_year,last_year,years_with_data,hours_with_data,hours_missing,"
        "hours_partial,storms,rain_total_in,rounding_moved_in,max_hour_in,events,sand,clay,om,rock,bd,ia,dul,form,station";
    std::vector<std::string> row = {
        s.name,
        s.rain_file,
        s.first_time,
        s.last_time,
        std::to_string(s.first_year),
        std::to_string(s.last_year),
        std::to_string(s.years_with_data),
        std::to_string(s.hours_with_data),
        std::to_string(s.hours_missing),
        std::to_string(s.hours_partial),
        s.storms < 0 ? std::string() : std::to_string(s.storms),
        hundredths_text(s.rain_hundredths),
        shortest(static_cast<float>(s.moved_in)),
        s.largest.empty() ? std::string("0.00") : hundredths_text(s.largest.front().hundredths),
        s.events < 0 ? std::string() : std::to_string(s.events),
        optional_number(s.site.sand),
        optional_number(s.site.clay),
        optional_number(s.site.om),
        optional_number(s.site.rock),
        optional_number(s.site.bd),
        optional_number(s.site.ia),
        optional_number(s.site.dul),
        s.form,
        s.station,
    };
    // The check's columns come after the fixed ones, so those keep their positions whether or not
    // a check was made. The column names join the header as they are, while the values pass
    // through the CSV writer.
    for (const auto& [column, value] : s.check) {
        head += "," + column;
        row.push_back(value);
    }
    return head + "\n" + rec::csv::record(row) + "\n";
}

// Each line starts with one space and a label filled to a common width, so a new line should keep
// that column. Outside a folder `s.years` must hold at least one year, because its first and last
// are dereferenced.
std::vector<std::string> summary_lines(const Summary& s, const RainLayout& layout, const ReadingSetup& reading,
                                       const std::string& reading_why, const SeriesCounts& counts,
                                       const RainFileCounts& file_counts) {
    std::vector<std::string> out;
    // Columns are counted from 0 inside and shown from 1, with their header: index 3 becomes 4 and
    // the name in quotes. A negative index means the layout has no such column.
    auto column = [&](int c) {
        return c < 0 ? std::string("-") : std::to_string(c + 1) + " \"" + layout.names[static_cast<std::size_t>(c)] + "\"";
    };
    const ArchiveForm* form = layout.form;
    out.push_back(" Hillslope        " + s.name);
    const std::string file_form = std::string(separator_name(layout.separator)) + "-separated, header on line " + std::to_string(layout.header_line);
    if (form == nullptr) {
        out.push_back(" Rain file        " + s.rain_file + " (" + file_form + ")");
    } else {
        out.push_back(" Rain file        " + s.rain_file + (s.rain_member.empty() ? "" : ", its " + s.rain_member) + " (" +
                      std::string(form->title) + ", " + file_form + ")");
        if (!s.station.empty() || s.stations_in_file > 0) {
            out.push_back(" Station          " + s.station + (s.station_name.empty() ? "" : " " + s.station_name) + " (" +
                          (s.stations_in_file > 1 ? "1 of " + std::to_string(s.stations_in_file) + " stations in the file"
                                                  : std::string("the file's only station")) +
                          ")");
        }
    }
    // A layout has either one time column or a date and a clock column; a time index of 0 or more
    // decides for the first.
    std::string cols = layout.time >= 0 ? "time " + column(layout.time) : "date " + column(layout.date) + ", clock " + column(layout.clock);
    if (layout.zone >= 0) cols += " at the zone of " + column(layout.zone);
    if (!layout.time_form.empty()) cols += " as " + layout.time_form;
    cols += layout.depth >= 0 ? ", depth " + column(layout.depth) : ", no depth column (one tip a record)";
    if (layout.flag >= 0) cols += ", flags " + column(layout.flag) + (layout.quality >= 0 ? " and " + column(layout.quality) : "");
    if (layout.qualifier >= 0) cols += ", qualifiers " + column(layout.qualifier);
    out.push_back(" Columns          " + cols + (layout.detected_columns ? " (detected)" : layout.form_columns ? " (the archive's)" : ""));
    std::string how;
    if (reading.reading == Reading::intervals) {
        // The interval is in seconds and the division keeps whole minutes: 900 gives 15.
        how = "fixed intervals of " + std::to_string(reading.interval / 60) + " min";
    } else {
        how = "breakpoints, each depth spread over at most " + std::to_string(reading.max_spread / 60) + " min";
    }
    // Put in front of the text built so far, so it must come before the parts that are appended
    // below.
    if (reading.cumulative) how = "cumulative readings as " + how;
    if (reading.tip_in) how += ", tips of " + shortest(*reading.tip_in) + " in";
    if (reading.unlisted_dry) how += ", an interval not listed is dry";
    if (form != nullptr) how += std::string(", depths in ") + (reading.inches_per_unit == 1.0f ? "inches" : "mm");
    out.push_back(" Reading          " + how + " (" + reading_why + ")");
    if (layout.clock_known) {
        out.push_back(" Clock            UTC" + offset_text(layout.clock_offset) + " all year (" + layout.offset_source + ")");
    } else {
        out.push_back(" Clock            local standard time all year, at an offset the file does not give (" + layout.offset_source +
                      "; --utc-offset names it)");
    }
    out.push_back(" Station period   " + s.first_time + " to " + s.last_time);
    std::string recs = std::to_string(counts.records) + " records";
    if (counts.missing_records > 0) recs += ", " + std::to_string(counts.missing_records) + " missing";
    if (counts.equal_duplicates > 0) recs += ", " + std::to_string(counts.equal_duplicates) + " equal duplicates dropped";
    if (file_counts.logger_events > 0) recs += ", " + std::to_string(file_counts.logger_events) + " logger event rows passed over";
    if (counts.resets > 0) recs += ", " + std::to_string(counts.resets) + " gauge resets";
    out.push_back(" Records          " + recs);
    if (form != nullptr) form_lines(out, s, layout, file_counts);
    if (s.folder) {
        out.push_back(" Years used       " + std::to_string(s.first_year) + "-" + std::to_string(s.last_year) + " as year codes " +
                      std::to_string(first_code) + "-" + std::to_string(first_code + year_count - 1) + "; " +
                      std::to_string(s.years_with_data) + " of " + std::to_string(year_count) + " years hold data");
    } else {
        // Each year holds 24 values a day, so the last day is first_day + size / 24 - 1: 8760
        // values are 365 days and end 364 days after the first.
        const WrittenHours& a = *s.years.front();
        const WrittenHours& b = *s.years.back();
        out.push_back(" Days written     " + date_text(a.first_day) + " to " +
                      date_text(b.first_day + static_cast<std::int32_t>(b.hundredths.size() / 24) - 1));
    }
    out.push_back(" Hours            " + std::to_string(s.hours_with_data) + " with data (" + std::to_string(s.hours_partial) +
                  " of them partial), " + std::to_string(s.hours_missing) + " missing (999.99)");
    // Left out when storms were not counted, which differs from a count of 0.
    if (s.storms >= 0) {
        out.push_back(" Storms           " + std::to_string(s.storms) + " of at least ia = " + optional_number(s.site.ia) +
                      " cm, as rnftest cuts them");
    }
    out.push_back(" Rain written     " + hundredths_text(s.rain_hundredths) + " in; the rounding to hundredths moved " +
                  shortest(static_cast<float>(s.moved_in)) + " in (each day's total kept within 0.005 in)");
    if (s.events >= 0) {
        out.push_back(" Observed events  " + std::to_string(s.events) + (s.two_plots ? " (two plots)" : " (one plot)"));
    }
    out.push_back(" Annual totals");
    // The heading's widths are those of the padding below (4, 6, 10, 12, 9, 8 after three spaces).
    // The code and storms columns depend on the same `folder` test in both places.
    out.push_back(s.folder ? "   year  code   rain_in  hours_data  missing  storms" : "   year   rain_in  hours_data  missing");
    for (std::size_t i = 0; i < s.years.size(); ++i) {
        const WrittenHours& w = *s.years[i];
        std::string l = "   " + padded(std::to_string(w.year), 4);
        if (s.folder) l += padded(std::to_string(w.code), 6);
        // A year without any hours shows "-", to keep it apart from a year whose measured rain is
        // 0.00.
        l += padded(w.hundredths.empty() ? std::string("-") : hundredths_text(w.total_hundredths), 10);
        l += padded(std::to_string(w.with_data), 12);
        l += padded(std::to_string(w.missing), 9);
        if (s.folder) l += padded(std::to_string(s.storms_per_year[i]), 8);
        out.push_back(l);
    }
    out.push_back(" Largest hours (in)");
    // Already sorted from the largest down by add_hours; without rain the heading stands alone.
    for (const WetHour& h : s.largest) {
        out.push_back("   " + date_text(h.day) + " hour " + padded(std::to_string(h.hour), 2) + padded(hundredths_text(h.hundredths), 8));
    }
    return out;
}

}  // namespace prep
