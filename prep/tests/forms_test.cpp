// End-to-end cases, one per form of rain export: rnfprep writes an hourly rain file from a fixture,
// and the hours it holds are compared. Then every check's report, as rows of a table.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;
using support::Result;
using support::ScratchFolder;

using fixtures::hours_of;

// One export form and what rnfprep must make of it. Hours are named by the clock hour they end at,
// so rain stamped 10:15 and 10:30 belongs to key "040714 11". A field is six characters wide and
// in inches, right-aligned, which is why the expected values carry leading blanks. Just the hours
// listed in a row are compared, so leaving one out asserts nothing about it.
struct Form {
    const char* name;
    std::string rain;                      // the rain file's content
    std::vector<std::string> args;         // besides --rain, --hourly and --quiet
    std::map<std::string, std::string> hours;  // "YYMMDD HH" -> the field written
    std::string in_summary;                // a text the console summary holds ("" none)
};

// Two rows of the table read this one export in different ways. With --tip 0.01 in, the four
// events give 4 x 0.01 = 0.04 in, shared by hours 15 and 16. With --cumulative the same column is
// a running count, so its rise from 1 to 4 is 3 tips of 0.2 mm, 0.6 mm or 0.024 in, written as
// 0.02. The three rows marked "Logged" carry no count. It must stay defined above the table, which
// copies it during static initialization.
const std::string hobo =
    "\"Plot Title: Gauge WF03\"\n"
    "\"#\",\"Date Time, GMT-05:00\",\"Event, units (LGR S/N: 10203040, SEN S/N: 10203040)\",\"Coupler Detached (LGR S/N: "
    "10203040)\",\"Coupler Attached (LGR S/N: 10203040)\",\"End Of File (LGR S/N: 10203040)\"\n"
    "1,07/14/04 02:00:00 PM,,Logged,,\n"
    "2,07/14/04 03:05:10 PM,1,,,\n"
    "3,07/14/04 03:10:20 PM,2,,,\n"
    "4,07/14/04 03:12:00 PM,3,,,\n"
    "5,07/14/04 03:40:00 PM,4,,,\n"
    "6,07/14/04 04:30:00 PM,,,Logged,\n"
    "7,07/14/04 04:31:00 PM,,,,Logged\n";

const Form forms[] = {
    {"fixed 15-minute intervals", "time,rain\n2004-07-14 10:15,1\n2004-07-14 10:30,1.54\n2004-07-14 10:45,0\n2004-07-14 11:00,0\n"
     "2004-07-14 11:15,0\n2004-07-14 11:30,0\n",
     {}, {{"040714 10", "999.99"}, {"040714 11", "  0.10"}, {"040714 12", "  0.00"}, {"040714 13", "999.99"}},
     "fixed intervals of 15 min"},
    {"uneven breakpoints", "time,rain\n2004-07-14 10:00,0\n2004-07-14 10:20,2.54\n2004-07-14 12:00,5.08\n", {"--breakpoint"},
     {{"040714 10", "999.99"}, {"040714 11", "  0.10"}, {"040714 12", "  0.20"}, {"040714 13", "999.99"}}, "breakpoints"},
    {"breakpoints detected from uneven steps", "time,rain\n2004-07-14 10:00,0\n2004-07-14 10:20,2.54\n2004-07-14 12:00,5.08\n"
     "2004-07-14 12:07,0.254\n",
     {}, {{"040714 11", "  0.10"}, {"040714 12", "  0.20"}, {"040714 13", "  0.01"}}, "detected: no step is common"},
    {"cumulative gauge with a reset", "time,gauge (in)\n2004-07-14 00:00,1.00\n2004-07-14 01:00,1.10\n2004-07-14 02:00,1.30\n"
     "2004-07-14 03:00,0.05\n2004-07-14 04:00,0.15\n",
     {"--cumulative", "--units", "in"},
     {{"040714 01", "  0.10"}, {"040714 02", "  0.20"}, {"040714 03", "  0.00"}, {"040714 04", "  0.10"}},
     "1 gauge resets"},
    {"hourly totals", "date_time,precip_mm\n2004-07-14 01:00,2.54\n2004-07-14 02:00,0\n2004-07-14 03:00,12.7\n", {},
     {{"040714 01", "  0.10"}, {"040714 02", "  0.00"}, {"040714 03", "  0.50"}, {"040714 04", "999.99"}}, "fixed intervals of 60 min"},
    {"semicolons, decimal commas and a day-first form", "Zeit;Niederschlag (mm)\n14.07.2004 10:30;1,27\n14.07.2004 11:00;1,27\n",
     {"--time-format", "%d.%m.%Y %H:%M"}, {{"040714 11", "  0.10"}}, "semicolon-separated"},
    {"timestamps with their own offset", "time,rain\n2004-07-14T10:30:00-05:00,2.54\n2004-07-14T11:00:00-05:00,0\n", {},
     {{"040714 11", "  0.10"}}, "UTC-05:00 all year (the timestamps)"},
    {"timestamps converted to the clock asked for", "time,rain\n2004-07-14T10:30:00-05:00,2.54\n2004-07-14T11:00:00-05:00,0\n",
     {"--utc-offset", "+00:00"}, {{"040714 16", "  0.10"}}, "UTC+00:00 all year (--utc-offset)"},
    // The clock jumps from 2:00 to 3:00: the interval 2:00-2:30 has no record, so the hour ending 3:00
    // is partial.
    {"local time, the spring gap of daylight saving", "time,rain\n2004-04-04 01:00,0\n2004-04-04 01:30,0\n"
     "2004-04-04 03:00,0\n2004-04-04 03:30,2.54\n2004-04-04 04:00,0\n",
     {"--interval", "30"}, {{"040404 02", "  0.00"}, {"040404 03", "  0.00"}, {"040404 04", "  0.10"}}, "(3 of them partial)"},
    {"a gap of missing hours and missing markers",
     "time,rain\n2004-07-14 01:00,NA\n2004-07-14 02:00,-9999\n2004-07-14 03:00,\n2004-07-14 04:00,2.54\n2004-07-14 05:00,-1\n"
     "2004-07-14 08:00,0\n",
     {"--interval", "60", "--missing", "-1"},
     {{"040714 01", "999.99"}, {"040714 03", "999.99"}, {"040714 04", "  0.10"}, {"040714 05", "999.99"}, {"040714 06", "999.99"},
      {"040714 08", "  0.00"}},
     "4 missing"},
    {"partial hours", "time,rain\n2004-07-14 00:30,2.54\n2004-07-14 01:00,NA\n", {"--interval", "30"},
     {{"040714 01", "  0.10"}}, "1 of them partial"},
    {"a tipping-bucket logger export", hobo, {"--time-format", "%m/%d/%y %I:%M:%S %p", "--tip", "0.01", "in"},
     {{"040714 14", "999.99"}, {"040714 15", "  0.01"}, {"040714 16", "  0.03"}, {"040714 17", "  0.00"}, {"040714 18", "999.99"}},
     "3 logger event rows passed over"},
    {"a tipping-bucket count as a cumulative reading", hobo,
     {"--time-format", "%m/%d/%y %I:%M:%S %p", "--tip", "0.2", "mm", "--cumulative", "--breakpoint"},
     {{"040714 16", "  0.02"}}, "tips of"},
    {"blanks, with separate date and clock columns", "date time rain\n2004-07-14 10:30 2.54\n2004-07-14 11:00 0\n", {},
     {{"040714 11", "  0.10"}}, "date 1 \"date\", clock 2 \"time\""},
    {"lines before the header that look like data, passed over with --skip",
     "Station,WF03\nElevation (m),312\ntime,rain\n2004-07-14 10:30,2.54\n2004-07-14 11:00,0\n", {"--skip", "2"},
     {{"040714 11", "  0.10"}}, "header on line 3"},
    {"a byte-order mark and rows of separators", "\xEF\xBB\xBFtime,rain,site\n2004-07-14 10:30,2.54,A\n,,\n2004-07-14 11:00,0,A\n", {},
     {{"040714 11", "  0.10"}}, "time 1 \"time\", depth 2 \"rain\" (detected)"},
};

// Runs rnfprep once per row in a scratch folder of its own, so no output of one form can be taken
// for another's. The ASSERT checks leave the whole test at the first failure, so forms after a
// failing run go untested; the EXPECT checks let the loop go on.
TEST(Forms, EachExportGivesItsHours) {
    for (const Form& f : forms) {
        ScratchFolder dir("rnfprep-forms");
        dir.write({{"rain.csv", f.rain}});
        std::vector<std::string> args = {"--rain", "rain.csv", "--hourly", "rain.hr"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
        // The hourly file is read next, so a failed run has to stop here, with the program's own
        // error text shown.
        ASSERT_EQ(r.status, 0) << f.name << "\n" << r.err;
        const auto hours = hours_of(dir.file("rain.hr"));
        for (const auto& [key, field] : f.hours) {
            const auto it = hours.find(key);
            // This has to be an ASSERT: the next line dereferences the iterator, which must not
            // happen when the hour is absent.
            ASSERT_NE(it, hours.end()) << f.name << ": no hour " << key;
            EXPECT_EQ(it->second, field) << f.name << ": hour " << key;
        }
        if (!f.in_summary.empty()) {
            EXPECT_NE(r.out.find(f.in_summary), std::string::npos) << f.name << "\n" << r.out;
        }
    }
}

// ---- Every file the generic reader read before it knew the archives, read as before ----

// Each case's outputs as one text: the exit status, standard output and standard error whole, and
// every file written by its length and hash. prep-summary.csv is taken without the columns that follow
// dul now (form, station and the rain check's), and the rain check page, written since, is left out:
// every other column and value, and every other file, is compared as it was.
std::string outputs_of(const ScratchFolder& dir, const Result& r, const std::set<std::string>& inputs) {
    // The xor of each byte and then a multiplication, wrapping modulo 2^64, gives the same value
    // on each platform and standard library, which std::hash does not promise. The recorded files
    // hold these hashes, so changing either constant or the order of the two operations makes
    // every recorded file entry differ.
    auto fnv = [](const std::string& b) {
        std::uint64_t h = 1469598103934665603ULL;
        // Taking the bytes as unsigned char keeps values above 0x7F from being sign-extended into
        // the upper bits where plain char is signed.
        for (unsigned char c : b) h = (h ^ c) * 1099511628211ULL;
        return h;
    };
    std::string text = "status " + std::to_string(r.status) + "\nout:\n" + r.out + "err:\n" + r.err;
    // A directory walk returns entries in no defined order; the sorted set makes the text come out
    // the same on each run.
    std::set<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        // The path relative to the scratch folder keeps the folder's own location out of the text,
        // while files in subfolders stay distinct.
        const std::string name = fs::relative(e.path(), dir.path()).string();
        const bool page = name.ends_with("prep-report.html") || name.ends_with(".hr.html");
        // Directories and the case's own input files are passed over, so what is left is what the
        // program wrote, less the pages left out above.
        if (e.is_regular_file() && !inputs.count(name) && !page) written.insert(name);
    }
    for (const std::string& name : written) {
        std::string b = dir.file(name);
        // The length test comes first because a name shorter than 16 characters would make the
        // subtraction wrap, and substr would then throw.
        if (name.size() >= 16 && name.substr(name.size() - 16) == "prep-summary.csv") {
            // Each of its two lines up to dul, the column that ended it before (no field of these
            // cases holds a comma).
            const std::string head = b.substr(0, b.find('\n'));
            // Counts the columns up to and including dul. For a header "a,b,dul,form" there is one
            // comma before ",dul", and 1 + 2 = 3 columns are kept. This relies on the header
            // having dul somewhere after its first column.
            const auto fields = std::count(head.begin(), head.begin() + static_cast<long>(head.find(",dul")), ',') + 2;
            std::string cut;
            for (const std::string& l : support::lines_of(b)) {
                // The comma that ends the last field kept.
                std::size_t at = std::string::npos;
                // Starting from npos makes the first search begin at position 0, since npos + 1
                // wraps to 0. With three fields to keep, the loop ends on the third comma. In a
                // line that stops at dul there is no such comma, so the result is npos and the
                // substr below keeps the line whole; a summary with the later columns and one
                // without them thus give the same text.
                for (long k = 0; k < fields; ++k) at = l.find(',', at + 1);
                cut += l.substr(0, at) + "\n";
            }
            // The size and hash below are taken from the shortened text, not from the file as it
            // lies on disk.
            b = cut;
        }
        char hex[20];
        // The cast matches %llx, as uint64_t is unsigned long on some platforms. Sixteen digits
        // and the terminator fit in the 20 bytes, and the zero padding keeps the hash at a fixed
        // width.
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv(b)));
        text += "file " + name + " " + std::to_string(b.size()) + " " + hex + "\n";
    }
    return text;
}

// One run whose whole output is compared with a recorded text. The name also becomes the recorded
// file's name through slug, so names must stay distinct after that mapping, and renaming a case
// means renaming its record.
struct Before {
    std::string name;
    // File name to content; these names are also kept out of the outputs that are compared.
    std::map<std::string, std::string> inputs;
    std::vector<std::string> args;
    bool gauge_example = false;  // the example generator writes the inputs first
};

// A logger's one-minute export as the benchmark's: a title line, "YYYY-MM-DD HH:MM:SS" in the first
// cell, the rain in mm in the second, the air temperature in the third; three days with spells.
std::string one_minute_export() {
    // The title line stands before the header and no --skip is given for it, so the reader has to
    // find the header by itself.
    std::string s = "Station BENCH 01, one-minute rain\nTimestamp,Rain (mm),Air T (C)\n";
    for (int d = 1; d <= 3; ++d) {
        for (int m = 0; m < 24 * 60; ++m) {
            char b[64];
            // Rain falls in the hours starting at 05:00 and 17:00, every third minute. That is 20
            // wet minutes an hour, alternating 0.4 and 0.2 mm, so 10 x 0.4 + 10 x 0.2 = 6 mm in
            // each wet hour and 12 mm a day.
            const bool wet = (m / 60 == 5 || m / 60 == 17) && m % 3 == 0;
            // The temperature runs from 10.0 to 21.0 and starts over at noon. It is a second
            // numeric column, and the case passes no --depth, so the rain column has to be told
            // apart from it.
            std::snprintf(b, sizeof b, "2009-06-%02d %02d:%02d:00,%s,%.1f\n", d, m / 60, m % 60, wet ? (m % 2 ? "0.2" : "0.4") : "0.0",
                          10.0 + (m / 60) % 12);
            s += b;
        }
    }
    return s;
}

// Builds the cases compared with recorded outputs: every row of the forms table with the same
// arguments as in the first test, then four more. A new row in that table therefore needs a
// recorded file as well, and a changed row changes the output its record is held against.
std::vector<Before> read_before() {
    std::vector<Before> cases;
    for (const Form& f : forms) {
        Before b{f.name, {{"rain.csv", f.rain}}, {"--rain", "rain.csv", "--hourly", "rain.hr"}};
        b.args.insert(b.args.end(), f.args.begin(), f.args.end());
        cases.push_back(b);
    }
    // Soil options for the folder case below; the logger example carries values of its own, and
    // the hourly cases need none.
    const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5", "--om", "1.78"};
    cases.push_back({"a one-minute logger export", {{"rain.csv", one_minute_export()}}, {"--rain", "rain.csv", "--hourly", "rain.hr"}});
    // The clock stands before a day-first date here, an order that the given format has to
    // describe.
    cases.push_back({"a form with the clock first",
                     {{"rain.csv", "time,rain\n10:30 14.07.2004,0.2\n10:45 14.07.2004,1.2\n11:00 14.07.2004,0\n11:15 14.07.2004,0.4\n"}},
                     {"--rain", "rain.csv", "--hourly", "rain.hr", "--time-format", "%H:%M %d.%m.%Y"}});
    // The folder name "hill" comes before the soil options appended below, so this case also
    // covers options that follow the positional argument.
    Before folder{"a fifteen-minute export into a folder with events",
                  {{"gauge.csv", fixtures::fifteen_minutes(2015, 2018)}, {"events.csv", fixtures::events_sheet}},
                  {"--rain", "gauge.csv", "--depth", "Rain", "--events", "events.csv", "--name", "hill04", "hill"}};
    folder.args.insert(folder.args.end(), soil.begin(), soil.end());
    cases.push_back(folder);
    // The inputs are empty because the example generator writes both files into the scratch folder
    // before rnfprep runs; the final true asks for that.
    cases.push_back({"the bundled logger example",
                     {},
                     {"--rain", "WF03_gauge.csv", "--time-format", "%m/%d/%y %I:%M:%S %p", "--tip", "0.01", "in", "--events",
                      "WF03_events.csv", "--name", "WF03 west field", "--sand", "42", "--clay", "19", "--om", "2.1", "--rock", "4",
                      "--bd", "1.38", "--ia", "0.5", "wf03"},
                     true});
    return cases;
}

// Keeps lower-case letters and digits and turns everything else, capitals included, into a hyphen,
// one for one. "blanks, with separate" becomes "blanks--with-separate". Names that differ just in
// such characters would share one recorded file.
std::string slug(const std::string& name) {
    std::string s;
    for (char c : name) s += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
    return s;
}

// The outputs were recorded from rnfprep as it was before it knew the archives (RNFPREP_RECORD_WITH
// names such a build: the case then writes what it gives as the record instead of comparing).
TEST(GenericForms, EachIsReadAsBeforeByteForByte) {
    // A null pointer, when the variable is unset, means compare; any value is taken as the program
    // to run.
    const char* record = std::getenv("RNFPREP_RECORD_WITH");
    for (const Before& b : read_before()) {
        ScratchFolder dir("rnfprep-before");
        dir.write(b.inputs);
        std::set<std::string> inputs;
        for (const auto& [name, text] : b.inputs) inputs.insert(name);
        // The generator has to run before rnfprep, which reads its files. Its two files then
        // replace the empty input set, so that they are not counted among rnfprep's outputs.
        if (b.gauge_example) {
            ASSERT_EQ(support::run_program(GAUGE_EXAMPLE_BIN, dir.path(), {"."}).status, 0);
            inputs = {"WF03_gauge.csv", "WF03_events.csv"};
        }
        const Result r = support::run_program(record != nullptr ? record : RNFPREP_BIN, dir.path(), b.args);
        const std::string text = outputs_of(dir, r, inputs);
        const fs::path golden = fs::path(GENERIC_BEFORE_DIR) / (slug(b.name) + ".txt");
        // In recording mode the text is stored and the loop moves on without comparing, so a
        // passing run in that mode says nothing about the current build.
        if (record != nullptr) {
            support::spill(golden, text);
            continue;
        }
        // One comparison covers status, both streams and every listed file. Being an EXPECT, it
        // lets the remaining cases run after a mismatch.
        EXPECT_EQ(text, support::slurp(golden)) << b.name;
    }
}

// ---- Every check's report ----

struct Check {
    // The name labels failures and plays no part in the run.
    const char* name;
    std::string rain;
    std::string events;                 // "" none
    std::vector<std::string> args;
    // In this table 0 goes with a warning and a written folder, 1 with refused data or options,
    // and 2 with a rain file that cannot be opened or read through.
    int status;
    std::string report;                 // a whole line that standard error holds
};

// A dry record that reads without an error, so that in the rows using it the reported error comes
// from the options or the events file. Its single year of data does raise the warning about few
// years, which some rows use as their expected line. Like the other strings here, it must be
// defined before the table that copies it.
const std::string clean = "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n2004-07-14 10:45,0\n";
// Expected after the steps back of 15 and 30 minutes and after a duplicate with another depth, but
// not after the step back of four days, which a clock change cannot explain.
constexpr const char* hint =
    " (a file kept in local time with daylight saving repeats an hour in autumn: export it in standard time or UTC)";

// Quarter hours from 2004-07-14 00:15 on, then one line of more than a mebibyte: past the lines a
// first look takes, so that the file's blocks meet it.
std::string lines_then_an_endless_one(int n) {
    std::string s = "time,rain\n";
    int month = 7, day = 14, minutes = 0;
    for (int i = 0; i < n; ++i) {
        // A step that reaches 24:00 becomes 00:00 of the next day. The rollover after day 31 is
        // right for July and August, so the dates are real up to the end of September; the 3000
        // records in use end on 14 August at 06:00.
        if ((minutes += 15) == 24 * 60) {
            minutes = 0;
            if (++day > 31) day = 1, ++month;
        }
        char b[64];
        std::snprintf(b, sizeof b, "2004-%02d-%02d %02d:%02d,0\n", month, day, minutes / 60, minutes % 60);
        s += b;
    }
    // The long line holds 1048577 characters, one more than the limit of 1048576. An ordinary
    // record follows it, so it is not the last line of the file.
    return s + std::string((std::size_t(1) << 20) + 1, '7') + "\n" + "2004-12-01 00:00,0\n";
}

// Twelve hourly records under `header`, each "0.2" in the rain column (the second) but `stray` on
// line 6, and "12.5" in a third column when the header names one.
std::string one_stray_rain_cell(const std::string& header, const std::string& stray) {
    // The first and last comma differ just when the header has three or more columns.
    const bool third = header.find(',') != header.rfind(',');
    std::string s = header + "\n";
    for (int h = 10; h < 22; ++h) {
        s += "2004-07-14 " + std::to_string(h) + ":15," + (h == 14 ? stray : "0.2") + (third ? ",12.5\n" : "\n");
    }
    return s;
}
// "time,rain,note" records a quarter hour apart from 2004-07-14 00:15 on, timestamps with seconds, with
// `odd` on line `at` of the file (the header is line 1) in place of that line's note.
std::string quarter_hours_with(int lines, int at, const std::string& odd) {
    std::string s = "time,rain,note\n";
    // i is the line number in the file, which lets `at` be the same number as in the expected
    // report.
    for (int i = 2; i <= lines; ++i) {
        const int minutes = 15 * (i - 1), day = 14 + minutes / (24 * 60), m = minutes % (24 * 60);
        char b[64];
        std::snprintf(b, sizeof b, "2004-%02d-%02d %02d:%02d:00,0,", 7 + (day - 1) / 31, 1 + (day - 1) % 31, m / 60, m % 60);
        // When `odd` holds a line end, its record takes two physical lines and all that follows
        // moves down by one; the reports name the line on which the record starts.
        s += b + (i == at ? odd : std::string("x")) + "\n";
    }
    return s;
}

constexpr const char* stray_hint = " is not a number or a missing-value marker; give --depth COL, and --missing if the cell marks missing rain";

// Each row aims at one message. Some of the numbers: 100 mm in 15 minutes is 400 mm/h; 30000 mm is
// about 1181 in, above 999.98, since 999.99 marks a missing hour; 2000-2010 counts both ends,
// giving 11 years; 9999.996 rounds to 10000.00 at two decimals, while 9999.99 still fits. Rows
// with an empty rain text pass their own --rain, so that the option is given once.
const Check checks[] = {
    {"a cell that is not a time", "time,rain\n2004-07-14 10:15,0\n2004-07-14 1x:30,0\n", "", {"--time", "time", "--depth", "rain"}, 1,
     "rnfprep: rain.csv: line 3, column 1 (\"time\"): cannot read \"2004-07-14 1x:30\" as a time (ISO 8601, or give --time-format)"},
    {"a cell that is not a number", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,abc\n", "", {"--time", "1", "--depth", "2"}, 1,
     "rnfprep: rain.csv: line 3, column 2 (\"rain\"): cannot read \"abc\" as a number or a missing-value marker"},
    {"times that go backwards", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n2004-07-14 10:15,0\n", "", {"--interval", "15"}, 1,
     std::string("rnfprep: rain.csv: line 4, column 1 (\"time\"): the time goes back from 2004-07-14T10:30:00 on line 3 to "
                 "2004-07-14T10:15:00") + hint},
    {"times that go back by days, with no daylight-saving hint",
     "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n2004-07-10 10:45,0\n", "", {"--interval", "15"}, 1,
     "rnfprep: rain.csv: line 4, column 1 (\"time\"): the time goes back from 2004-07-14T10:30:00 on line 3 to 2004-07-10T10:45:00"},
    {"the repeated autumn hour of a file kept in local time",
     "time,rain\n2004-10-31 01:00,0\n2004-10-31 01:30,0\n2004-10-31 01:00,0.2\n2004-10-31 01:30,0\n", "", {"--interval", "30"}, 1,
     std::string("rnfprep: rain.csv: line 4, column 1 (\"time\"): the time goes back from 2004-10-31T01:30:00 on line 3 to "
                 "2004-10-31T01:00:00") + hint},
    {"duplicate timestamps with different values", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n2004-07-14 10:30,1\n", "",
     {"--interval", "15"}, 1,
     std::string("rnfprep: rain.csv: line 4, column 1 (\"time\"): the same time as line 3 with another depth") + hint},
    {"a mistyped year far beyond the record", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n9004-07-14 10:45,0\n", "",
     {"--interval", "15"}, 1,
     "rnfprep: rain.csv: line 4, column 1 (\"time\"): the time 9004-07-14T10:45:00 lies more than 200 years from the start of the "
     "record, 2004-07-14T10:00:00"},
    {"an hour beyond the hourly field", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,30000\n", "", {"--interval", "15"}, 1,
     "rnfprep: rain.csv: 1 hours hold more than 999.98 in, more than an hourly rain field holds (check the depth column and "
     "--units); the data are refused, nothing was written"},
    {"a negative depth", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,-1\n", "", {"--interval", "15"}, 1,
     "rnfprep: rain.csv: line 3, column 2 (\"rain\"): a negative depth, -1"},
    {"an event month outside 1-12", clean, "year,month,rain,plot1\n2004,13,20,3\n", {}, 1,
     "rnfprep: events.csv: line 2, column 2 (\"month\"): the month 13 is outside 1-12"},
    {"the refusal", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,-1\n", "", {"--interval", "15"}, 1,
     "rnfprep: the data are refused (1 error); nothing was written"},
    {"equal duplicates", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n2004-07-14 10:30,0\n", "", {"--interval", "15"}, 0,
     "rnfprep: rain.csv: line 4, column 1 (\"time\"): warning: the same time and depth as line 3; one is kept"},
    {"an intensity above the bound", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,100\n", "", {"--interval", "15"}, 0,
     "rnfprep: rain.csv: line 3, column 2 (\"rain\"): warning: an intensity of 400 mm/h, above 300 mm/h"},
    {"a gauge reset", "time,gauge\n2004-07-14 10:15,5\n2004-07-14 10:30,6\n2004-07-14 10:45,1\n", "", {"--cumulative"}, 0,
     "rnfprep: rain.csv: line 4, column 2 (\"gauge\"): warning: the reading drops from 6 to 1: a gauge reset; the span counts no rain"},
    {"runoff above rain", clean, "date,rain,plot1\n2004-07-14,20,30\n", {}, 0,
     "rnfprep: events.csv: line 2, column 3 (\"plot1\"): warning: a runoff of 30 mm above the rain of 20 mm"},
    {"fewer than 10 years with data", clean, "", {}, 0,
     "rnfprep: warning: only 1 of the 30 years hold data; the calibration rests on few storms"},
    {"--years that are not thirty", clean, "", {"--years", "2000-2010"}, 1,
     "rnfprep: --years 2000-2010 holds 11 years; rnftest reads exactly 30 (year codes 61 to 90) (rnfprep --help shows the options)"},
    {"contradicting readings", clean, "", {"--breakpoint", "--interval", "15"}, 1,
     "rnfprep: --breakpoint and --interval contradict each other (rnfprep --help shows the options)"},
    {"a rain file that cannot be opened", "", "", {"--rain", "nowhere.csv"}, 2,
     "rnfprep: nowhere.csv: cannot open the rain file: No such file or directory"},
    {"a rain file that never ends a line", "", "", {"--rain", "/dev/zero"}, 2,
     "rnfprep: /dev/zero: cannot read the rain file: line 1 is longer than 1048576 characters"},
    {"a line longer than a mebibyte among the records", lines_then_an_endless_one(3000), "", {"--interval", "15"}, 2,
     "rnfprep: rain.csv: cannot read the rain file: line 3002 is longer than 1048576 characters"},
    {"an unknown option", clean, "", {"--rainfall", "x"}, 1,
     "rnfprep: The following arguments were not expected: hill --rainfall (rnfprep --help shows the options)"},
    {"two columns that could be the rain", "time,rain,rain2\n2004-07-14 10:15,0,1\n2004-07-14 10:30,0,1\n", "", {}, 1,
     "rnfprep: rain.csv: cannot tell which column holds the rain (2 numeric columns); give --depth COL; the columns are 1 \"time\", 2 "
     "\"rain\", 3 \"rain2\""},
    {"a stray cell in the only column that could be the rain", one_stray_rain_cell("time,rain", "1..2"), "", {}, 1,
     std::string("rnfprep: rain.csv: line 6, column 2 (\"rain\"): cannot tell which column holds the rain: it would be this one, "
                 "but its cell \"1..2\"") + stray_hint},
    {"a marker of the export's own in the column that could be the rain", one_stray_rain_cell("time,precip", "n/a "), "", {}, 1,
     std::string("rnfprep: rain.csv: line 6, column 2 (\"precip\"): cannot tell which column holds the rain: it would be this "
                 "one, but its cell \"n/a\"") + stray_hint},
    {"an event rain too large for the observed-event file", clean, "date,rain,plot1,plot2\n2004-07-14,12345,3,2\n", {}, 1,
     "rnfprep: events.csv: line 2, column 2 (\"rain\"): the rain of 12345 mm does not fit the observed-event file, which holds "
     "at most 9999.99 mm"},
    {"an event runoff that rounds past the observed-event file's field", clean,
     "date,rain,plot1,plot2\n2004-07-14,20,3,2\n2004-07-15,9999.99,1,9999.996\n", {}, 1,
     "rnfprep: events.csv: line 3, column 4 (\"plot2\"): the runoff of plot 2 of 9999.996 mm does not fit the observed-event file, "
     "which holds at most 9999.99 mm"},
    {"the largest event depth the observed-event file holds", clean, "date,rain,plot1,plot2\n2004-07-14,9999.99,9999.99,1\n", {}, 0,
     "rnfprep: warning: only 1 of the 30 years hold data; the calibration rests on few storms"},
    {"one events column in two roles", clean, "date,rain,plot1,plot2\n2004-07-14,20,3,2\n", {"--event-plot1", "3", "--event-plot2", "3"},
     1, "rnfprep: events.csv: column 3 (\"plot1\") is picked both as the plot1 and as the plot2 column; give each its own column"},
    {"a column name that names two columns", "time,rain,rain\n2004-07-14 10:15,0,1\n2004-07-14 10:30,0,1\n", "", {"--depth", "rain"}, 1,
     "rnfprep: rain.csv: depth column: \"rain\" names several columns: 2 \"rain\" 3 \"rain\""},
    {"a hillslope name with a line end", clean, "", {"--name", "West\nfield"}, 1,
     "rnfprep: --name \"West\\x0afield\": a hillslope's name cannot hold a control character (it heads records of the folder's "
     "files) (rnfprep --help shows the options)"},
    {"a hillslope name with a delete character", clean, "", {"--name", "West\x7f"}, 1,
     "rnfprep: --name \"West\\x7f\": a hillslope's name cannot hold a control character (it heads records of the folder's "
     "files) (rnfprep --help shows the options)"},
    {"--tip right before the folder", clean, "", {"--tip", "0.01", "in"}, 0,
     "rnfprep: warning: only 1 of the 30 years hold data; the calibration rests on few storms"},
    {"a quoted time cell that holds a line end",
     "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n\"2004-07-14 10:45\n\",0\n2004-07-14 11:00,0\n", "",
     {"--time", "1", "--depth", "2", "--interval", "15"}, 1,
     "rnfprep: rain.csv: line 4, column 1 (\"time\"): the quoted cell \"2004-07-14 10:45\" holds a line end (no closing quote on "
     "its line); each record must be one line"},
    {"a quoted note that holds a line end, among the first records", quarter_hours_with(40, 20, "\"wet and\nwindy\""), "", {}, 1,
     "rnfprep: rain.csv: line 20, column 3 (\"note\"): the quoted cell \"wet and\" holds a line end (no closing quote on its "
     "line); each record must be one line"},
    {"a quoted note that holds a line end, after the first records", quarter_hours_with(3000, 2500, "\"wet\n\""), "", {}, 1,
     "rnfprep: rain.csv: line 2500, column 3 (\"note\"): the quoted cell \"wet\" holds a line end (no closing quote on its line); "
     "each record must be one line"},
    {"a long quoted note that holds a line end", quarter_hours_with(40, 20, "\"" + std::string(100, 'w') + "\n\""), "", {}, 1,
     "rnfprep: rain.csv: line 20, column 3 (\"note\"): the quoted cell \"" + std::string(32, 'w') +
         "...\" holds a line end (no closing quote on its line); each record must be one line"},
    {"an events cell that holds a line end", clean, "date,rain,plot1,note\n2004-07-14,20,3,\"a\nb\"\n2004-07-15,20,3,\n2004-07-16,20,3,\n", {}, 1,
     "rnfprep: events.csv: line 2, column 4 (\"note\"): the quoted cell \"a\" holds a line end (no closing quote on its line); each "
     "record must be one line"},
    {"a header cell that holds a line end", "time,\"rain\n(mm)\"\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n", "", {}, 1,
     "rnfprep: rain.csv: line 1, column 2: the quoted cell \"rain\" holds a line end (no closing quote on its line); each record must "
     "be one line"},
    {"a stray cell in the rain column beside a numeric column that does not say rain",
     one_stray_rain_cell("time,Rain (mm),Air T (C)", "x"), "", {}, 1,
     std::string("rnfprep: rain.csv: line 6, column 2 (\"Rain (mm)\"): cannot tell which column holds the rain: it would be "
                 "this one, but its cell \"x\"") + stray_hint},
};

// Builds the command line for each row, then checks the exit status, one whole line of standard
// error, and whether the folder was made.
TEST(Checks, EachCheckReportsFileLineAndColumn) {
    const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5"};
    for (const Check& c : checks) {
        ScratchFolder dir("rnfprep-checks");
        // An empty text means the file is not written and its option is not passed.
        if (!c.rain.empty()) dir.write({{"rain.csv", c.rain}});
        if (!c.events.empty()) dir.write({{"events.csv", c.events}});
        std::vector<std::string> args;
        if (!c.rain.empty()) args = {"--rain", "rain.csv"};
        if (!c.events.empty()) args.insert(args.end(), {"--events", "events.csv"});
        args.insert(args.end(), soil.begin(), soil.end());
        // The row's own arguments go last before the folder name. That order matters for "--tip
        // 0.01 in", which must not take "hill" as one more value, and for the unknown option,
        // whose message lists "hill" too.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("hill");
        const Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        // The line break put in front lets the report match on the first line as well, and the
        // breaks on both sides demand a complete line, so a longer message that merely contains
        // the text does not pass.
        EXPECT_NE(("\n" + r.err).find("\n" + c.report + "\n"), std::string::npos) << c.name << ":\n" << r.err;
        // The folder must exist exactly when the run succeeds: a refusal leaves nothing behind,
        // and a warning does not prevent the writing.
        EXPECT_EQ(dir.has("hill"), c.status == 0) << c.name;
    }
}

// The record length limit holds for every line of the rain file, wherever it stands (among the lines
// the header is looked for in, the first records that settle the reading, or the rest, read in
// blocks), and the same when the file comes through a pipe.
TEST(Checks, EveryLineIsHeldToTheLengthLimitInAFileAndThroughAPipe) {
    constexpr std::size_t limit = std::size_t(1) << 20;
    struct Case {
        const char* name;
        std::string rain;
        int status;
        std::string report;  // "" for none
    };
    // A note that makes its line (time, rain and note, the line end not counted) `length` long.
    auto note_for = [](std::size_t length) { return std::string(length - std::strlen("2004-07-14 00:00:00,0,"), 'w'); };
    const Case cases[] = {
        {"among the lines the header is looked for in", quarter_hours_with(3000, 5, note_for(limit + 1)), 2,
         "line 5 is longer than 1048576 characters"},
        {"a line of 1.1 MB among the first records", quarter_hours_with(3000, 300, note_for(1100000)), 2,
         "line 300 is longer than 1048576 characters"},
        {"a line of 2 MB among the first records", quarter_hours_with(3000, 1500, note_for(2000000)), 2,
         "line 1500 is longer than 1048576 characters"},
        {"after the first records", quarter_hours_with(3000, 2500, note_for(limit + 1)), 2, "line 2500 is longer than 1048576 characters"},
        {"a line of the limit, ending in CRLF, among the first records", quarter_hours_with(3000, 300, note_for(limit) + "\r"), 0, ""},
        {"a line of the limit, ending in CRLF, after the first records", quarter_hours_with(3000, 2500, note_for(limit) + "\r"), 0, ""},
    };
    for (const Case& c : cases) {
        // The same bytes go in once by file name and once through a pipe, which cannot be rewound
        // or read a second time.
        for (const bool pipe : {false, true}) {
            ScratchFolder dir("rnfprep-long");
            dir.write({{"rain.csv", c.rain}});
            const std::vector<std::string> rest = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5", "--quiet", "hill"};
            std::vector<std::string> args;
            if (pipe) {
                // After -c and the script, sh takes the next argument as $0, here the program, and
                // the rest as "$@", so paths and values need no quoting of their own. A pipeline's
                // status is that of its last command, so the check sees rnfprep's status even if
                // cat is cut off when rnfprep stops early at the long line.
                args = {"-c", "cat rain.csv | exec \"$0\" --rain /dev/stdin \"$@\"", RNFPREP_BIN};
            } else {
                args = {"--rain", "rain.csv"};
            }
            args.insert(args.end(), rest.begin(), rest.end());
            const Result r = support::run_program(pipe ? "/bin/sh" : RNFPREP_BIN, dir.path(), args);
            const std::string how = std::string(c.name) + (pipe ? ", through a pipe" : ", from a file");
            EXPECT_EQ(r.status, c.status) << how << "\n" << r.err;
            // The message names the rain file as it was given on the command line.
            const std::string file = pipe ? "/dev/stdin" : "rain.csv";
            if (!c.report.empty()) {
                EXPECT_NE(r.err.find("rnfprep: " + file + ": cannot read the rain file: " + c.report + "\n"), std::string::npos)
                    << how << ":\n" << r.err;
            }
            // A refused line must leave no folder in either way of reading, even when it comes
            // after thousands of good records.
            EXPECT_EQ(dir.has("hill"), c.status == 0) << how;
        }
    }
}

// A site file gives each key once, and a name that can head a record.
TEST(Checks, SiteFilesGiveEachKeyOnce) {
    struct Case {
        const char* site;
        std::string report;
    };
    const Case cases[] = {
        {"sand = 42\nclay = 20\n# the lab's figure\nsand = 60\n",
         "rnfprep: site.txt: line 4: sand is given again (first on line 1); give each key once"},
        {"name = West field\nsand = 42\nname = East field\n",
         "rnfprep: site.txt: line 3: name is given again (first on line 1); give each key once"},
        {"name = West\tfield\n", "rnfprep: site.txt: line 1: the name \"West\\x09field\": a hillslope's name cannot hold a control "
                                   "character (it heads records of the folder's files)"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir("rnfprep-site");
        dir.write({{"rain.csv", clean}, {"site.txt", c.site}});
        // All the soil values needed are given as options, sand among them, so the error can come
        // just from the site file: an option for the same key does not excuse a key given twice.
        const Result r = support::run_program(
            RNFPREP_BIN, dir.path(), {"--rain", "rain.csv", "--site", "site.txt", "--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5", "hill"});
        EXPECT_EQ(r.status, 1) << c.site << "\n" << r.err;
        EXPECT_NE(("\n" + r.err).find("\n" + c.report + "\n"), std::string::npos) << c.site << ":\n" << r.err;
        EXPECT_FALSE(dir.has("hill"));
    }
}

TEST(Checks, SoilValuesAreNeededAndChecked) {
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    // Each row breaks one rule and leaves the other values acceptable: sand is left out, 70 + 40
    // makes 110 %, the density passes 2.65, and rock reaches the excluded bound of 100.
    const Case cases[] = {
        {{"--clay", "20", "--bd", "1.4", "--ia", "0.5"}, "--sand is needed for a folder (or sand = ... in the site file)"},
        {{"--sand", "70", "--clay", "40", "--bd", "1.4", "--ia", "0.5"}, "sand + clay = 110 % is more than 100 %"},
        {{"--sand", "40", "--clay", "20", "--bd", "2.8", "--ia", "0.5"}, "bd = 2.8: must be above 0 and at most 2.65 g/cm3"},
        {{"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5", "--rock", "100"},
         "rock = 100: must be 0 or more and below 100 % by weight"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir("rnfprep-soil");
        dir.write({{"rain.csv", clean}});
        std::vector<std::string> args = {"--rain", "rain.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("hill");
        const Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
        EXPECT_EQ(r.status, 1) << c.report;
        // Just a part of the line is looked for here, so the text before and after it is left
        // unchecked.
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
        EXPECT_FALSE(dir.has("hill"));
    }
    // A site file gives what the options leave open; an option wins over it.
    ScratchFolder dir("rnfprep-soil");
    // The density is given twice on purpose, 1.38 here and 1.4 as an option, while the other soil
    // values and the name come from this file alone.
    dir.write({{"rain.csv", clean}, {"site.txt", "# hillslope 04\nsand = 40\nclay = 20\nbd = 1.38\nia = 0.5\nname = West field 04\n"}});
    const Result r = support::run_program(RNFPREP_BIN, dir.path(), {"--rain", "rain.csv", "--site", "site.txt", "--bd", "1.4", "hill"});
    // The checks below read files inside the folder, so they make sense after a successful run
    // alone.
    ASSERT_EQ(r.status, 0) << r.err;
    // 1.400 is the option's value; 1.380 would mean that the site file had won.
    EXPECT_NE(dir.file("hill/infile").find("bd (g/cm3)   1.400\n"), std::string::npos);
    // The name is cut to eight characters with blanks turned into underscores: "West field 04"
    // gives "West_fie".
    EXPECT_NE(dir.file("hill/infile").find("soil file    West_fie.sol\n"), std::string::npos) << dir.file("hill/infile");
    // Here the same name keeps all its 13 characters and is filled with underscores to 17. The
    // line end in the searched text makes sure that nothing follows the padding.
    EXPECT_NE(dir.file("hill/infile").find("hourly base  events/West_field_04____\n"), std::string::npos);
}

}  // namespace
