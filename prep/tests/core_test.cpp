// Table-driven tests of the core: cells and headers, timestamps, the hours and their splitting, the
// rounding carry, the readings, the year mapping and the storms counted as rnftest cuts them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <span>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cells.h"
#include "delimited.h"
#include "diagnostics.h"
#include "hours.h"
#include "rounding.h"
#include "series.h"
#include "timestamp.h"
#include "years.h"

namespace prep {
namespace {

// ---- Cells and headers ----

struct SplitCase {
    // The text goes in exactly as a file would hold it, quotes and blanks included; cells is what
    // must come out, in order.
    const char* line;
    Separator sep;
    std::vector<std::string> cells;
};

// Blanks around an unquoted cell are dropped, and a separator at the end of the line opens one
// more, empty cell, so ",," gives three. Inside quotes the separator is plain text and a doubled
// quote stands for one. Two tabs in a row enclose an empty cell, while a run of blanks counts as a
// single separator.
TEST(Cells, LinesSplitIntoCells) {
    const SplitCase cases[] = {
        {"a,b,c", Separator::comma, {"a", "b", "c"}},
        {" a , b ,", Separator::comma, {"a", "b", ""}},
        {"\"Date Time, GMT-05:00\",\"Rain\"", Separator::comma, {"Date Time, GMT-05:00", "Rain"}},
        {"\"say \"\"hi\"\"\",2", Separator::comma, {"say \"hi\"", "2"}},
        {"1;\"a;b\";0,5", Separator::semicolon, {"1", "a;b", "0,5"}},
        {"x\t\ty", Separator::tab, {"x", "", "y"}},
        {"  2004-07-14   15:30  0.2 ", Separator::blanks, {"2004-07-14", "15:30", "0.2"}},
        {"\"a b\" c", Separator::blanks, {"a b", "c"}},
        {",,", Separator::comma, {"", "", ""}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string_view> cells;
        // The cells are views, so scratch is declared in the same scope as they are and must
        // outlive their last use, the comparison below.
        std::string scratch;
        split_cells(c.line, c.sep, cells, scratch);
        // The views are copied to strings so that they compare with the expected vector by
        // content.
        EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()), c.cells) << c.line;
    }
}

struct HeaderCase {
    std::vector<std::string> lines;
    // With -1 the header is searched for; a value of 0 or more is the index of the header line, as
    // in the case where 1 passes over "anything".
    int skip;
    bool found;
    std::size_t header;
    Separator sep;
};

TEST(Cells, TheHeaderAndItsSeparatorAreFound) {
    const HeaderCase cases[] = {
        {{"time,rain", "2004-07-14 15:30,0.2"}, -1, true, 0, Separator::comma},
        // A logger's title line and comments are passed over.
        {{"\"Plot Title: Gauge 3\"", "\"#\",\"Date Time, GMT-05:00\",\"Event\"", "1,07/14/04 03:05:10 PM,1"}, -1, true, 1,
         Separator::comma},
        {{"# station 12", "# exported 2020", "", "date;rain", "2004-07-14 15:30;0,2"}, -1, true, 3, Separator::semicolon},
        // A title with a comma whose cells do not agree with the lines after it is no header.
        {{"Station BENCH 01, one-minute rain", "Timestamp,Rain (mm),T", "2009-01-01 00:00,0.0,1.0"}, -1, true, 1,
         Separator::comma},
        {{"time\train\tT", "2004-07-14 15:30\t0.2\t3"}, -1, true, 0, Separator::tab},
        {{"date time rain", "2004-07-14 15:30 0.2"}, -1, true, 0, Separator::blanks},
        {{"anything", "time,rain", "x,1"}, 1, true, 1, Separator::comma},
        {{"title", "more"}, -1, false, 0, Separator::comma},
    };
    for (const HeaderCase& c : cases) {
        // No case expects index 99, so a result of true that leaves h unset fails the comparison
        // below.
        std::size_t h = 99;
        Separator sep = Separator::comma;
        const bool found = locate_header(c.lines, c.skip, h, sep);
        EXPECT_EQ(found, c.found) << c.lines[0];
        // The index and the separator are compared only when a header was both expected and found;
        // in the last case neither has a meaning.
        if (found && c.found) {
            EXPECT_EQ(h, c.header) << c.lines[0];
            EXPECT_EQ(sep, c.sep) << c.lines[0];
        }
    }
}

// Being a number and being missing are tested apart, because a cell can be both, one or neither:
// "-9999" parses and is missing, "NA" is missing without being a number, and "n/a" is neither. The
// comma in "0,5" is accepted only when the decimal comma is on.
TEST(Cells, NumbersAndMissingMarkers) {
    struct Case {
        const char* cell;
        bool decimal_comma;
        bool number;
        float value;
        bool missing;
    };
    const Case cases[] = {
        {"0.25", false, true, 0.25f, false},   {"12", false, true, 12.0f, false},   {"+1.5", false, true, 1.5f, false},
        {"0,5", true, true, 0.5f, false},      {"0,5", false, false, 0, false},     {"1e-3", false, true, 0.001f, false},
        {"-2.5", false, true, -2.5f, false},   {"-9999", false, true, -9999.0f, true}, {"-9999.0", false, true, -9999.0f, true},
        {"", false, false, 0, true},           {"NA", false, false, 0, true},       {"nan", false, false, 0, true},
        {"n/a", false, false, 0, false},       {"1.2.3", false, false, 0, false},   {"0.1234567", false, true, 0.1234567f, false},
    };
    const MissingMarkers markers;
    for (const Case& c : cases) {
        const auto v = parse_number(c.cell, c.decimal_comma);
        EXPECT_EQ(v.has_value(), c.number) << c.cell;
        if (v && c.number) {
            // The comparison is exact on purpose: the parsed value must be the same float that the
            // compiler makes of the literal, so "0.1234567" may not be off by a last bit.
            EXPECT_EQ(*v, c.value) << c.cell;
        }
        EXPECT_EQ(markers.is_missing(c.cell, c.decimal_comma), c.missing) << c.cell;
    }
    // The user's own marker, as text and as a number.
    const MissingMarkers own({"-99", "M"});
    // The text "-99.0" differs from the marker "-99", so this match has to come from comparing
    // values; "M" has no value and matches as text.
    EXPECT_TRUE(own.is_missing("-99.0", false));
    EXPECT_TRUE(own.is_missing("M", false));
    EXPECT_FALSE(own.is_missing("-98", false));
}

// Case is ignored and the start of a name is enough, provided one column alone fits: "rain" begins
// both "Rain (mm)" and "rain flag" and is refused. A number counts from 1, so "3" is index 2, and
// "9" is refused with five columns.
TEST(Cells, ColumnsArePickedByNameStartOrNumber) {
    const std::vector<std::string> names = {"#", "Date Time, GMT-05:00", "Rain (mm)", "rain flag", "T"};
    struct Case {
        const char* wanted;
        int column;  // -1: refused
    };
    const Case cases[] = {{"Date Time", 1}, {"rain (MM)", 2}, {"3", 2}, {"T", 4}, {"t", 4}, {"rain", -1}, {"9", -1}, {"Wind", -1}};
    for (const Case& c : cases) {
        std::string why;
        const auto col = pick_column(names, c.wanted, why);
        EXPECT_EQ(col.value_or(-1), c.column) << c.wanted << ": " << why;
        if (c.column < 0) {
            // The reason is what the user gets to read, so a refusal that leaves it empty counts
            // as a failure.
            EXPECT_FALSE(why.empty());
        }
    }
}

// ---- Timestamps ----

Seconds at(int y, int mo, int d, int h, int mi, int s = 0) {
    // The date must exist, because the result of day_number is dereferenced without a check;
    // expected values for refused dates are therefore written as 0 and not built here.
    return static_cast<Seconds>(*day_number(y, mo, d)) * seconds_per_day + h * 3600 + mi * 60 + s;
}

// An offset in the text is subtracted to reach UTC: 15:30 at -05:00 is 20:30, and 15:30 at +0530
// is 10:00. Parts of a second are dropped, and 24:00 is midnight at the start of the next day,
// while 25:00, minute 60 and 29 February of a common year are refused.
TEST(Timestamps, IsoFormsOnTheClock) {
    struct Case {
        const char* text;
        bool ok;
        Seconds utc;  // on a UTC clock, for stamps without their own offset taken at UTC
    };
    const Case cases[] = {
        {"2004-07-14T15:30:00Z", true, at(2004, 7, 14, 15, 30)},
        {"2004-07-14 15:30", true, at(2004, 7, 14, 15, 30)},
        {"2004-07-14T15:30", true, at(2004, 7, 14, 15, 30)},
        {"2000-1-1 04:00:00", true, at(2000, 1, 1, 4, 0)},
        {"2004-07-14T15:30:00-05:00", true, at(2004, 7, 14, 20, 30)},
        {"2004-07-14 15:30 +0530", true, at(2004, 7, 14, 10, 0)},
        {"2004-07-14T15:30:45.250Z", true, at(2004, 7, 14, 15, 30, 45)},
        {"2004-07-14 24:00", true, at(2004, 7, 15, 0, 0)},
        {"2004-02-29 10:00", true, at(2004, 2, 29, 10, 0)},
        {"2003-02-29 10:00", false, 0},
        {"2004-07-14 25:00", false, 0},
        {"2004-07-14 15:60", false, 0},
        {"14/07/2004 15:30", false, 0},
        {"2004-07-14 15:30 x", false, 0},
    };
    for (const Case& c : cases) {
        Stamp s;
        // A stamp that parses but has no has_clock counts as refused in this table.
        const bool ok = parse_iso(c.text, s) && s.has_clock;
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(on_clock(s, 0, 0), c.utc) << c.text;
        }
    }
    // A stamp without an offset is taken at the offset given; one with an offset is converted.
    Stamp s;
    ASSERT_TRUE(parse_iso("2004-07-14 15:30", s));
    // The second argument is the offset assumed for a stamp that has none, the third the offset of
    // the clock wanted. Taken at five hours behind UTC and read on that same clock, 15:30 stays as
    // it is; read on a UTC clock, on the next line, it becomes 20:30.
    EXPECT_EQ(on_clock(s, -5 * 3600, -5 * 3600), at(2004, 7, 14, 15, 30));
    EXPECT_EQ(on_clock(s, -5 * 3600, 0), at(2004, 7, 14, 20, 30));
    ASSERT_TRUE(parse_iso("2004-07-14T20:30:00Z", s));
    // The Z fixes the stamp at 20:30 UTC, which a clock five hours behind shows as 15:30.
    EXPECT_EQ(on_clock(s, 0, -5 * 3600), at(2004, 7, 14, 15, 30));
}

// On the 12-hour clock 12 AM is hour 0, 12:30 pm stays 12:30, and hour 13 is refused. Two-digit
// years turn over between 68, read as 2068, and 69, read as 1969. Month and day may lack their
// leading zero, %b takes the full month name too, and 31 April is refused although each of its
// parts is in range.
TEST(Timestamps, UserForms) {
    struct Case {
        const char* form;
        const char* text;
        bool ok;
        Seconds local;
    };
    const Case cases[] = {
        {"%m/%d/%y %I:%M:%S %p", "07/14/04 03:05:10 PM", true, at(2004, 7, 14, 15, 5, 10)},
        {"%m/%d/%y %I:%M:%S %p", "7/4/04 12:00:00 AM", true, at(2004, 7, 4, 0, 0)},
        {"%m/%d/%y %I:%M:%S %p", "7/4/04 12:30:00 pm", true, at(2004, 7, 4, 12, 30)},
        {"%m/%d/%y %I:%M:%S %p", "07/14/04 13:05:10 PM", false, 0},
        {"%m/%d/%y %H:%M", "01/02/68 10:00", true, at(2068, 1, 2, 10, 0)},
        {"%m/%d/%y %H:%M", "01/02/69 10:00", true, at(1969, 1, 2, 10, 0)},
        {"%d.%m.%Y %H:%M", "14.07.2004 15:30", true, at(2004, 7, 14, 15, 30)},
        {"%d %b %Y %H:%M", "14 Jul 2004 15:30", true, at(2004, 7, 14, 15, 30)},
        {"%d %b %Y %H:%M", "14 July 2004 15:30", true, at(2004, 7, 14, 15, 30)},
        {"%Y%m%d %H%M", "20040714 1530", true, at(2004, 7, 14, 15, 30)},  // digits run together
        {"%F %T", "2004-07-14 15:30:05", true, at(2004, 7, 14, 15, 30, 5)},
        {"%d.%m.%Y %H:%M", "31.04.2004 15:30", false, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto f = TimeFormat::compile(c.form, why);
        // This has to be an ASSERT: f is dereferenced below, so the test must stop if the form
        // does not compile.
        ASSERT_TRUE(f) << c.form << ": " << why;
        Stamp s;
        const bool ok = f->parse(c.text, s);
        EXPECT_EQ(ok, c.ok) << c.form << " " << c.text;
        if (ok && c.ok) {
            EXPECT_EQ(on_clock(s, 0, 0), c.local) << c.form << " " << c.text;
        }
    }
    std::string why;
    // A form is judged when it is compiled, before any text is read: one that cannot give a date
    // is refused, and so is one with an unknown conversion. The message has to name what is
    // lacking or wrong.
    EXPECT_FALSE(TimeFormat::compile("%H:%M", why));
    EXPECT_NE(why.find("year"), std::string::npos);
    EXPECT_FALSE(TimeFormat::compile("%Y-%m-%d %Q", why));
    EXPECT_NE(why.find("%Q"), std::string::npos);
}

// Offsets are in seconds, east positive, so +05:30 is 5 * 3600 + 1800 = 19800. Zero and no offset
// are different answers: "Time UTC" gives 0, "Date Time" gives nullopt, and a caller that merged
// the two would take local times for UTC.
TEST(Timestamps, OffsetsInNamesAndOptions) {
    EXPECT_EQ(offset_in_name("Date Time, GMT-05:00"), -5 * 3600);
    EXPECT_EQ(offset_in_name("Time (UTC+05:30)"), 5 * 3600 + 1800);
    EXPECT_EQ(offset_in_name("Time UTC"), 0);
    EXPECT_EQ(offset_in_name("Date Time"), std::nullopt);
    EXPECT_EQ(parse_offset("-05:00"), -5 * 3600);
    EXPECT_EQ(parse_offset("+1"), 3600);
    EXPECT_EQ(parse_offset("UTC"), 0);
    EXPECT_EQ(parse_offset("-5h"), std::nullopt);
    // The time passed in is already on the local clock; the offset is only written after it and
    // does not shift 15:30.
    EXPECT_EQ(iso_text(at(2004, 7, 14, 15, 30), -5 * 3600), "2004-07-14T15:30:00-05:00");
}

// ---- Hours: summing and splitting ----

TEST(Hours, DepthsAreSharedBetweenHoursByTime) {
    struct Case {
        // Both in seconds, with t1 not before t0; the two are equal when a depth has a time but no
        // length.
        Seconds t0, t1;
        float depth;
        std::vector<float> hours;  // from hour_of(t0)
    };
    // Noon is the reference, so the offsets in the cases read as minutes after 12:00. The first
    // runs from 12:50 to 13:10, with 10 of its 20 minutes on each side of the hour, hence 0.5 and
    // 0.5. The third runs from 12:30 to 14:30 and shares 1.2 as 30, 60 and 30 parts of 120.
    const Seconds h = at(2004, 7, 14, 12, 0);
    const Case cases[] = {
        {h + 50 * 60, h + 70 * 60, 1.0f, {0.5f, 0.5f}},
        {h + 45 * 60, h + 60 * 60, 0.2f, {0.2f}},                // an interval that ends on the hour
        {h + 30 * 60, h + 150 * 60, 1.2f, {0.3f, 0.6f, 0.3f}},
        {h + 10 * 60, h + 10 * 60, 0.4f, {0.4f}},               // no length: the hour of its time
        {h + 3600, h + 3600, 0.4f, {0.0f}},                     // at 13:00:00, in 12:00-13:00
    };
    for (const Case& c : cases) {
        HourStore s;
        s.add(c.t0, c.t1, c.depth);
        // For the depth at exactly 13:00 this is the hour that starts at 13:00, which must stay
        // dry; where the depth went instead is checked after the loop.
        const std::int64_t first = hour_of(c.t0);
        for (std::size_t i = 0; i < c.hours.size(); ++i) {
            EXPECT_NEAR(s.depth(first + static_cast<std::int64_t>(i)), c.hours[i], 1e-6) << c.t0 - h << " hour " << i;
        }
        // The hour after the last one listed must be exactly zero, so that an interval ending on
        // the hour leaves not even a rounding remainder in the next.
        EXPECT_EQ(s.depth(first + static_cast<std::int64_t>(c.hours.size())), 0.0f);
    }
    HourStore s;
    s.add(h + 3600, h + 3600, 0.4f);
    // A depth without length at 13:00:00 belongs to the hour that ends then, in the same way as an
    // interval that ends on the hour.
    EXPECT_EQ(s.depth(hour_of(h)), 0.4f);
}

// The state follows from the time covered and not from rain: no depth is added here, yet hours
// come out full. Four quarters of 900 s make up the 3600 s of the first hour, and one quarter
// alone leaves an hour partial.
TEST(Hours, CoverageMakesHoursFullPartialOrMissing) {
    const Seconds h = at(2004, 7, 14, 12, 0);
    HourStore s;
    for (int q = 1; q <= 4; ++q) s.cover(h + (q - 1) * 900, h + q * 900);  // all of 12:00-13:00
    s.cover(h + 3600, h + 3600 + 900);                                      // a quarter of 13:00-14:00
    s.cover(h + 3 * 3600, h + 4 * 3600);                                    // 15:00-16:00; 14:00-15:00 none
    const std::int64_t first = hour_of(h);
    EXPECT_EQ(s.state(first), HourState::full);
    EXPECT_EQ(s.state(first + 1), HourState::partial);
    EXPECT_EQ(s.state(first + 2), HourState::missing);
    EXPECT_EQ(s.state(first + 3), HourState::full);
    // An hour far beyond anything covered can be asked for and reads as missing.
    EXPECT_EQ(s.state(first + 99), HourState::missing);
}

// ---- The rounding carry ----

struct RoundCase {
    // Must have as many entries as state, since one loop over depth.size() copies both.
    std::vector<float> depth;            // the first hours of the day, inches; the rest dry
    std::vector<HourState> state;        // the same hours; the rest full
    std::vector<std::int32_t> written;   // hundredths
};

TEST(Rounding, RemaindersCarryToTheNextWetHourOfTheDay) {
    const HourState F = HourState::full, M = HourState::missing, P = HourState::partial;
    const RoundCase cases[] = {
        {{0.004f, 0.004f, 0.004f}, {F, F, F}, {0, 1, 0}},
        {{0.126f, 0.126f}, {F, F}, {13, 12}},
        // A dry hour and a missing hour take nothing; the carry goes on to the next wet hour.
        {{0.006f, 0.0f, 0.3f, 0.003f}, {F, F, M, F}, {1, 0, missing_hundredths, 0}},
        {{0.333f, 0.333f, 0.334f}, {F, P, F}, {33, 34, 33}},
        {{1.005f}, {F}, {100}},  // 1.005 is below 1.005 in a 4-byte real
    };
    for (const RoundCase& c : cases) {
        float depth[24] = {};
        HourState state[24];
        for (auto& s : state) s = HourState::full;
        for (std::size_t i = 0; i < c.depth.size(); ++i) {
            depth[i] = c.depth[i];
            state[i] = c.state[i];
        }
        const DayRounding r = round_day(std::span<const float, 24>(depth), std::span<const HourState, 24>(state));
        for (std::size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(r.hundredths[i], c.written[i]) << c.depth[0] << " hour " << i;
        // The dry rest of the day must stay at zero: a carry still open after the last wet hour is
        // not written into a dry one.
        for (std::size_t i = c.written.size(); i < 24; ++i) EXPECT_EQ(r.hundredths[i], 0);
    }
}

// What remains after the last wet hour is at most half a hundredth of an inch, that is 0.005 in,
// and this bounds the error of the whole day however many wet hours it has. The extra 1e-5 allows
// for float arithmetic.
TEST(Rounding, EveryDayKeepsItsTotalWithinHalfAHundredth) {
    // The seed is fixed, so a day that fails comes back on the next run.
    std::mt19937 gen(16);
    std::uniform_real_distribution<float> wet(0.0f, 0.2f);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int day = 0; day < 2000; ++day) {
        float depth[24];
        HourState state[24];
        double fallen = 0.0;
        for (int h = 0; h < 24; ++h) {
            const int k = kind(gen);
            state[h] = k == 0 ? HourState::missing : HourState::full;
            // One hour in ten is missing on average, three are dry and six are wet. Missing hours
            // get depth 0 here as well.
            depth[h] = k < 4 ? 0.0f : wet(gen);
            if (state[h] != HourState::missing) fallen += depth[h];
        }
        const DayRounding r = round_day(std::span<const float, 24>(depth), std::span<const HourState, 24>(state));
        long written = 0;
        for (int h = 0; h < 24; ++h) {
            if (state[h] == HourState::missing) {
                EXPECT_EQ(r.hundredths[h], missing_hundredths);
                continue;
            }
            if (depth[h] == 0.0f) {
                EXPECT_EQ(r.hundredths[h], 0) << "a dry hour received rain";
            }
            // A negative carry larger than the next depth must not make that hour negative: 0.2
            // hundredths after a carry of -0.4 is written as 0.
            EXPECT_GE(r.hundredths[h], 0);
            written += r.hundredths[h];
        }
        EXPECT_LE(std::fabs(static_cast<double>(written) / 100.0 - fallen), 0.005 + 1e-5) << "day " << day;
    }
}

// ---- The readings ----

struct Reading1 {
    const char* what;
    ReadingSetup setup;
    std::vector<std::pair<Seconds, float>> records;  // minutes after 12:00 and the depth (NaN: missing)
    std::vector<float> hours_in;                      // hours 12:00-13:00, 13:00-14:00, ... (NaN: missing)
};

// In the first breakpoint case the second 0.2 spans 12:30 to 13:30, so half of it joins the 0.2 of
// the first hour: 0.3 and 0.1. In the cumulative case the differences are 0.1 and 0.2, the drop to
// 0.0 adds nothing, and counting goes on from there with 0.2, which makes 0.5.
TEST(Readings, RecordsBecomeHours) {
    const float nan = std::nanf("");
    ReadingSetup fifteen;
    fifteen.interval = 15 * 60;
    fifteen.inches_per_unit = 1.0f;
    // The setups are built by copying, so breaks, cumulative and, through breaks, tips all share
    // the interval and unit of fifteen.
    ReadingSetup breaks = fifteen;
    breaks.reading = Reading::breakpoints;
    ReadingSetup cumulative = fifteen;
    cumulative.cumulative = true;
    ReadingSetup tips = breaks;
    // With a tip size set, each record stands for one tip of 0.01 in whatever its depth, which is
    // why the tip cases carry 0.0. In the first of them two tips fall wholly in 12:00-13:00, and
    // the last puts 40 of its 50 minutes there: 0.01 + 0.01 + 0.008 = 0.028, with 0.002 left for
    // the next hour.
    tips.tip_in = 0.01f;
    const Reading1 cases[] = {
        {"fixed intervals, the second hour without a record", fifteen,
         {{15, 0.1f}, {30, 0.1f}, {45, 0.0f}, {60, 0.0f}, {135, 0.2f}},
         {0.2f, nan, 0.2f}},
        {"fixed intervals, a missing value makes a partial hour", fifteen,
         {{15, 0.1f}, {30, nan}, {45, 0.1f}, {60, 0.1f}},
         {0.3f}},
        {"breakpoints: the depth spread over the time since the record before", breaks,
         {{0, 0.0f}, {30, 0.2f}, {90, 0.2f}},
         {0.3f, 0.1f}},
        {"breakpoints: a long dry spell, the depth falls in its last 60 minutes", breaks,
         {{0, 0.0f}, {180, 0.3f}},
         {0.0f, 0.0f, 0.3f}},
        {"breakpoints: a missing record leaves the span before it missing", breaks,
         {{0, 0.0f}, {60, nan}, {120, 0.0f}, {150, 0.1f}},
         {nan, 0.0f, 0.1f}},
        {"cumulative readings as fixed intervals, with a reset", cumulative,
         {{0, 5.0f}, {15, 5.1f}, {30, 5.3f}, {45, 0.0f}, {60, 0.2f}},
         {0.5f}},
        // The first tip falls over the longest spread before it (11:00-12:00); the last over 12:20-13:10.
        {"tips as breakpoints", tips,
         {{0, 0.0f}, {10, 0.0f}, {20, 0.0f}, {70, 0.0f}},
         {0.028f, 0.002f}},
        {"tips logged in the same second are two tips", tips,
         {{0, 0.0f}, {10, 0.0f}, {10, 0.0f}, {60, 0.0f}},
         {0.03f}},
    };
    for (const Reading1& c : cases) {
        HourStore hours;
        Diagnostics diag;
        Series series(c.setup, hours, diag, Place{"f", 0, 2, "rain"}, Place{"f", 0, 1, "time"});
        const Seconds noon = at(2004, 7, 14, 12, 0);
        long line = 1;
        for (const auto& [m, v] : c.records) {
            RainRecord r;
            r.line = ++line;
            r.time = noon + m * 60;
            r.depth.missing = std::isnan(v);
            // NaN marks a missing value only in the table; the series sees the flag and a depth of
            // 0, so that no NaN can get into a sum.
            r.depth.value = std::isnan(v) ? 0.0f : v;
            series.add(r);
        }
        // No closing call comes before this: the hours must be complete in the store as soon as
        // the last add returns.
        const std::int64_t h0 = hour_of(noon);
        for (std::size_t i = 0; i < c.hours_in.size(); ++i) {
            const std::int64_t h = h0 + static_cast<std::int64_t>(i);
            if (std::isnan(c.hours_in[i])) {
                EXPECT_EQ(hours.state(h), HourState::missing) << c.what << ", hour " << i;
            } else {
                // Partial hours pass too: in the first case the third hour has only the record at
                // 14:15.
                EXPECT_NE(hours.state(h), HourState::missing) << c.what << ", hour " << i;
                EXPECT_NEAR(hours.depth(h), c.hours_in[i], 1e-6) << c.what << ", hour " << i;
            }
        }
        EXPECT_EQ(diag.errors(), 0) << c.what;
    }
}

// Records summed in runs, and in runs whose hours are summed ahead, give the very bits and counts
// that adding them one at a time gives: wet spells, hours crossed, gaps, missing and negative depths,
// duplicates, times going back, intense records and logger events, cut into runs of every size.
TEST(Readings, RunsSumAsSingleRecordsDo) {
    ReadingSetup minute;
    minute.interval = 60;
    ReadingSetup fifteen;
    fifteen.interval = 15 * 60;
    ReadingSetup breaks;
    breaks.reading = Reading::breakpoints;
    // Shorter than the jump of 40 steps made below, so the limit on the spread comes into play.
    breaks.max_spread = 20 * 60;
    ReadingSetup tips = breaks;
    tips.tip_in = 0.01f;
    struct Case {
        const char* what;
        ReadingSetup setup;
        Seconds start, step;  // the first time after midnight, the usual step between records
        bool ahead;           // most records are summed ahead (a record shared between hours is not)
    };
    const Case cases[] = {
        {"one-minute intervals", minute, 0, 60, true},
        {"one-minute intervals off the minute", minute, 17, 60, false},
        {"15-minute intervals", fifteen, 0, 15 * 60, true},
        {"15-minute intervals, records every 7 minutes", fifteen, 0, 7 * 60, false},
        {"breakpoints", breaks, 0, 5 * 60, true},
        {"breakpoints at odd times", breaks, 0, 4 * 60 + 13, false},
        {"tips", tips, 0, 3 * 60, true},
    };
    int rereads = 0;  // blocks read again
    for (const Case& c : cases) {
        // The engine restarts from the same seed for each case and is used without a distribution,
        // so every case gets the same rolls, on any platform.
        std::mt19937 random(7);
        std::vector<RainRecord> records;
        Seconds t = at(2004, 7, 14, 0, 0) + c.start;
        for (long line = 1; line <= 20000; ++line) {
            RainRecord r;
            r.line = line;
            const unsigned roll = random() % 10000;
            // Out of 10000 rolls, 5 jump ahead by 40 steps, 3 repeat the time before, 2 go back
            // one step and the rest move on by the usual step.
            t += roll < 5 ? c.step * 40 : roll < 8 ? 0 : roll < 10 ? -c.step : c.step;
            r.time = t;
            r.depth.value = roll < 3000 ? static_cast<float>(random() % 700) / 100.0f : 0.0f;
            if (roll >= 9990) r.depth.value = 500.0f;
            r.depth.missing = roll >= 9980 && roll < 9985;
            if (roll >= 9985 && roll < 9988) r.depth.value = -1.0f;
            r.logger_event = roll >= 9970 && roll < 9975;
            // A missing record hours ahead, the records after it going back in time.
            if (roll >= 9975 && roll < 9977) {
                // Only this record moves; t stays where it was, and so the next record lies hours
                // before this one.
                r.time += 3 * seconds_per_hour;
                r.depth.missing = true;
            }
            records.push_back(r);
        }
        // One at a time; in runs; in runs summed ahead.
        HourStore one_hours, run_hours, ahead_hours;
        Diagnostics one_diag, run_diag, ahead_diag;
        const Place depth{"f", 0, 2, "rain"}, time{"f", 0, 1, "time"};
        // Each series has its own store and diagnostics, so that the three ways of adding can be
        // compared without touching one another.
        Series one(c.setup, one_hours, one_diag, depth, time), runs(c.setup, run_hours, run_diag, depth, time),
            ahead(c.setup, ahead_hours, ahead_diag, depth, time);
        for (const RainRecord& r : records) one.add(r, 10);
        std::size_t summed = 0;
        SumsAhead sums;
        // i moves on by the old n before n changes. The sizes go 1, 3, 9, 27, 81, 243, 729, 185
        // and so on; 1001 has no factor 3, so n never becomes 0, which would keep the loop from
        // ending.
        for (std::size_t i = 0, n = 1; i < records.size(); i += n, n = n * 3 % 1001) {
            const auto run = std::span<const RainRecord>(records).subspan(i, std::min(n, records.size() - i));
            runs.add_run(run, 10);
            // The run summed ahead as a block in batches of several sizes; its records read again when
            // a stretch cannot be put in whole.
            sums.start();
            // Batch sizes go round from 1 to 7, so the cuts between batches fall at changing
            // places in the run.
            for (std::size_t j = 0, b = 1; j < run.size(); j += b, b = b % 7 + 1) ahead.sum_ahead(run.subspan(j, std::min(b, run.size() - j)), sums);
            sums.end();
            // The lambda holds run by reference, and run ends with this pass of the loop. It may
            // therefore be called only from the add_run below, and must be set anew for each
            // block.
            sums.reread = [&] {
                ++rereads;
                return run;
            };
            std::size_t held = sums.records.size();
            for (const SummedStretch& s : sums.stretches) {
                summed += s.records;
                held += s.records;
            }
            // Each record of the run is either kept singly or counted in one stretch; a different
            // total means that some were lost or taken twice.
            EXPECT_EQ(held, run.size()) << c.what;
            ahead.add_run(sums.records, sums, 10);
        }
        // This works both ways: cases marked true must sum more than 10000 of the 20000 records
        // ahead, the others no more than that. Without it the comparison could pass while hardly
        // anything went through the stretches.
        EXPECT_EQ(summed > records.size() / 2, c.ahead) << c.what << ": " << summed << " records summed ahead";
        for (const auto& [hours, series, diag] : {std::tuple{&run_hours, &runs, &run_diag}, std::tuple{&ahead_hours, &ahead, &ahead_diag}}) {
            // The loop below walks the range of one_hours, so the test stops here if the two
            // ranges differ.
            ASSERT_EQ(one_hours.first(), hours->first()) << c.what;
            ASSERT_EQ(one_hours.last(), hours->last()) << c.what;
            for (std::int64_t h = one_hours.first(); h <= one_hours.last(); ++h) {
                // Comparing bits asks for the same additions in effect, not just a close sum; it
                // also tells 0.0 from -0.0, which == does not.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(one_hours.depth(h)), std::bit_cast<std::uint32_t>(hours->depth(h))) << c.what << ", hour " << h;
                EXPECT_EQ(one_hours.state(h), hours->state(h)) << c.what << ", hour " << h;
            }
            const SeriesCounts &a = one.counts(), &b = series->counts();
            EXPECT_EQ(a.records, b.records) << c.what;
            EXPECT_EQ(a.equal_duplicates, b.equal_duplicates) << c.what;
            EXPECT_EQ(a.intense, b.intense) << c.what;
            EXPECT_EQ(a.missing_records, b.missing_records) << c.what;
            EXPECT_EQ(a.first, b.first) << c.what;
            EXPECT_EQ(a.last, b.last) << c.what;
            // Makes sure that the comparison of intense above is not merely 0 against 0.
            EXPECT_TRUE(c.setup.tip_in || a.intense > 0) << c.what << ": no intense record (a tip never is)";
            EXPECT_EQ(one_diag.errors(), diag->errors()) << c.what;
            EXPECT_EQ(one_diag.warnings(), diag->warnings()) << c.what;
        }
    }
    // Counted over all cases together: at least one stretch must have been refused as a whole, or
    // the way back through reread was not tested.
    EXPECT_GT(rereads, 0);
}

TEST(Readings, TheMostCommonStepIsTheInterval) {
    std::vector<RainRecord> sample;
    // Seven times give six steps: five of 900 s and the one of 3600 s between 3600 and 7200, hence
    // a share of 5/6.
    for (Seconds t : {0, 900, 1800, 2700, 3600, 7200, 8100}) sample.push_back(RainRecord{0, t, {}});
    const StepCount c = most_common_step(sample);
    EXPECT_EQ(c.step, 900);
    EXPECT_EQ(c.steps, 6);
    EXPECT_NEAR(c.share, 5.0 / 6.0, 1e-9);
}

// ---- Years ----

TEST(Years, TheLastYearThatReachesTheThirtyFirstOfDecember) {
    struct Case {
        Seconds last;
        int year;
    };
    const Case cases[] = {
        {at(2019, 1, 1, 0, 0), 2018},     // an interval that ends at midnight closes 31 December
        {at(2018, 12, 31, 23, 45), 2018},
        {at(2018, 12, 31, 0, 10), 2018},
        {at(2018, 12, 30, 23, 59), 2017},
        {at(2019, 6, 30, 12, 0), 2018},
        {at(2015, 6, 30, 12, 0), 2015},  // no 31 December after the first year: the last year itself
    };
    // 2015 is the first year of the data. Any time within 31 December is enough, even ten minutes
    // after its start, but 23:59 on the 30th falls back to the year before.
    for (const Case& c : cases) EXPECT_EQ(last_full_year(c.last, 2015), c.year) << iso_text(c.last, 0);
}

TEST(Years, RangesAndCodes) {
    int a = 0, b = 0;
    EXPECT_TRUE(parse_year_range("1989-2018", a, b));
    EXPECT_EQ(a, 1989);
    EXPECT_EQ(b, 2018);
    EXPECT_TRUE(parse_year_range("2004", a, b));
    EXPECT_EQ(a, 2004);
    EXPECT_EQ(b, 2004);
    // Refused are a range that runs backwards, two-digit years, an open end, a text without digits
    // and a third year.
    for (const char* bad : {"2018-1989", "89-18", "1989-", "x", "1989-2018-2020"}) EXPECT_FALSE(parse_year_range(bad, a, b)) << bad;

    // A whole year: hours with data, a gap of missing hours, and the year without data.
    HourStore hours;
    const Seconds jan1 = at(2004, 1, 1, 0, 0);
    // Covers the hours with index 0 to 9, so index 10 is the first missing one.
    hours.cover(jan1, jan1 + 10 * 3600);
    hours.add(jan1 + 3600, jan1 + 2 * 3600, 0.25f);
    const WrittenHours w = write_year(hours, 2004, 61);
    // 2004 is a leap year, hence 366 days. The size is asserted because the lines below index into
    // the vector.
    ASSERT_EQ(w.hundredths.size(), 366u * 24);
    EXPECT_EQ(w.hundredths[0], 0);
    EXPECT_EQ(w.hundredths[1], 25);
    EXPECT_EQ(w.hundredths[10], missing_hundredths);
    EXPECT_EQ(w.with_data, 10);
    EXPECT_EQ(w.missing, 366 * 24 - 10);
    // The marker of the missing hours must stay out of the total, which is just the 0.25 in added
    // above.
    EXPECT_EQ(w.total_hundredths, 25);
    EXPECT_TRUE(write_year(hours, 2005, 62).hundredths.empty());
}

TEST(Years, StormsAreCutAsRnftestCutsThem) {
    struct Case {
        // Hours not listed are dry.
        std::vector<std::pair<int, std::int32_t>> wet;  // hour index in the file (0 = hour 1 of day 1), hundredths
        float ia_cm;
        long storms;
    };
    // A storm is a run of wet hours within one day, kept when its depth in centimetres reaches ia.
    // In the third case the hours 22 and 23 give 0.60 in = 1.524 cm and hour 24, the first of the
    // next day, 0.30 in = 0.762 cm: two storms, both above 0.5.
    const Case cases[] = {
        {{{0, 10}, {1, 20}, {2, 10}}, 1.0f, 1},          // 0.40 in = 1.016 cm: kept at ia 1.0
        {{{0, 10}, {1, 20}, {2, 10}}, 1.1f, 0},          // dropped at ia 1.1
        {{{22, 30}, {23, 30}, {24, 30}}, 0.5f, 2},       // hour 24 closes the day's storm
        {{{3, 30}, {4, missing_hundredths}, {5, 30}}, 0.5f, 2},  // a missing hour ends a storm
        {{{3, 1}}, 0.0f, 1},
    };
    for (const Case& c : cases) {
        // Two days of dry hours, so that a storm can meet the end of a day with data after it.
        std::vector<std::int32_t> h(48, 0);
        for (const auto& [i, k] : c.wet) h[static_cast<std::size_t>(i)] = k;
        EXPECT_EQ(storms_kept(h, c.ia_cm), c.storms) << c.wet.size() << " wet hours, ia " << c.ia_cm;
    }
}

}  // namespace
}  // namespace prep
