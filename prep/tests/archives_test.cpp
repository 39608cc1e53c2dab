// The public rain archives read as they are downloaded: small files of our own in each archive's
// published form, each turned into an hourly rain file and compared hour by hour with hours worked by
// hand; the stations of a file of several; a DWD product in a zip archive as downloaded; and the
// parts of the recognition as tables.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "forms.h"
#include "program.h"
#include "timestamp.h"

namespace {

using fixtures::hours_of;
using support::Result;
using support::ScratchFolder;

// Hours from the key `from` to the key `to` ("YYMMDD HH", hours 01 to 24, years 20YY), both in.
struct Span {
    // A key is compared as text, so it must be written just as worked() prints it: two digits for
    // each part, one blank before the hour, and hour 24, not 00, for midnight at the end of a day.
    const char* from;
    const char* to;
    // The field is compared as text, with its width: "  0.12" carries two leading blanks, and
    // "999.99" stands for an hour that is missing.
    const char* field;  // the rain field written in each of them
};

// Walks hour by hour from each span's first key to its last and enters the field under each key,
// which gives a map of the same shape as hours_of returns. Comparing the two maps therefore
// catches an hour too many or too few as well as a wrong amount. Where spans overlap, the later
// one wins.
std::map<std::string, std::string> worked(const std::vector<Span>& spans) {
    // The lengths are those of a common year; the leap day is added where the day is carried. For
    // two-digit years of this century the remainder by 4 is enough, since 2000 was a leap year
    // too.
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::map<std::string, std::string> h;
    for (const Span& s : spans) {
        int y = 0, m = 0, d = 0, hh = 0;
        std::sscanf(s.from, "%2d%2d%2d %2d", &y, &m, &d, &hh);
        for (;;) {
            char key[16];
            std::snprintf(key, sizeof key, "%02d%02d%02d %02d", y, m, d, hh);
            h[key] = s.field;
            // The end is tested after the hour is entered, so both ends belong to the span, and a
            // span whose two keys are equal gives one hour. The walk has no other way out: the
            // last key must be one it reaches, at or after the first and with an hour from 01 to
            // 24.
            if (std::string(key) == s.to) break;
            // Hours count from 1, so hour 24 still belongs to the day it closes. From "100630 24"
            // the walk goes on to "100701 01".
            if (++hh > 24) {
                hh = 1;
                const int n = days[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
                if (++d > n) {
                    d = 1;
                    // The year is not brought back to two digits: after 99 comes 100, which no key
                    // of two digits matches. A record that crosses from 1999 into 2000 therefore
                    // needs one span that ends in 99 and another that begins in 00.
                    if (++m > 12) m = 1, ++y;
                }
            }
        }
    }
    return h;
}

// Runs the program on the scratch folder, so the tests name their input and output files without a
// path. The result carries the exit status and the text of standard output and standard error.
Result rnfprep(const ScratchFolder& dir, const std::vector<std::string>& args) {
    return support::run_program(RNFPREP_BIN, dir.path(), args);
}

// Finds a whole line, not a part of one. The newline put before the text lets the first line match
// like the others; a last line without a newline at its end does not match.
bool has_line(const std::string& text, const std::string& line) { return ("\n" + text).find("\n" + line + "\n") != std::string::npos; }

// The soil options that the runs writing a hillslope folder add to their arguments. The runs that
// write an hourly file with --hourly do without them.
const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5"};

// ---- NOAA's hourly precipitation export ----

// Three stations, grouped, each in time order. RIVERTON is plain; LAKEVIEW has every flag: a trace,
// an accumulation whose 1.31 in would be the largest hour, a month missing ([ on its first hour, ] on
// the 00:00 that closes its last day), a deleted period whose values are not rain, the missing values
// 999.99 and 99999, quality flags, and 00:00 closing the last day of June. RIVERSIDE holds a missing
// period alone.
const std::string noaa =
    "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,Quality Flag\n"
    "COOP:100001,RIVERTON 2 NE XX US,210.3,41.10000,-88.20000,20100601 01:00,0.00,g, \n"
    "COOP:100001,RIVERTON 2 NE XX US,210.3,41.10000,-88.20000,20100615 14:00,0.25, , \n"
    "COOP:100001,RIVERTON 2 NE XX US,210.3,41.10000,-88.20000,20100630 23:00,0.00, , \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100601 01:00,0.00,g, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100603 15:00,0.12, , \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100603 16:00,0.00,T, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100610 08:00,999.99,a, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100612 07:00,1.31,A, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100620 18:00,0.45, ,Q\n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100701 00:00,0.20, , \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100701 01:00,999.99,[, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100801 00:00,999.99,], \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100805 10:00,0.30,{, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100805 12:00,0.50,}, \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100808 05:00,999.99, , \n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100809 05:00,99999, ,X\n"
    "COOP:100002,LAKEVIEW XX US,188.0,41.30000,-88.50000,20100810 03:00,0.05, , \n"
    "COOP:100003,RIVERSIDE 4 S XX US,195.5,41.20000,-88.40000,20100701 01:00,999.99,[, \n"
    "COOP:100003,RIVERSIDE 4 S XX US,195.5,41.20000,-88.40000,20100801 00:00,999.99,], \n";

// Reads one station out of the middle of the file and compares its whole hourly file, then the
// summary's lines. A row's time ends its hour, so 15:00 is hour 15, and a value with a quality
// flag, the 0.45 with Q, still counts as rain.
TEST(Noaa, EveryHourOfAStationAsWorkedByHand) {
    ScratchFolder dir("rnfprep-noaa");
    dir.write({{"noaa.csv", noaa}});
    // "lake" is no identifier; it picks LAKEVIEW as the start of its name, whatever the case of
    // the letters, and no other station's name begins so.
    const Result r = rnfprep(dir, {"--rain", "noaa.csv", "--station", "lake", "--hourly", "lake.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // An empty standard error also shows that no period was taken as left open: [, { and a each
    // find the row that closes them.
    EXPECT_EQ(r.err, "");
    // Hours not listed within the record are dry; the trace is 0; the accumulation, the missing
    // month and the deleted period are missing, their values put nowhere; 00:00 of 1 July is hour 24
    // of 30 June; the hours after the last row are past the record.
    EXPECT_EQ(hours_of(dir.file("lake.hr")), worked({{"100601 01", "100603 14", "  0.00"},
                                                     {"100603 15", "100603 15", "  0.12"},
                                                     {"100603 16", "100610 07", "  0.00"},
                                                     {"100610 08", "100612 07", "999.99"},
                                                     {"100612 08", "100620 17", "  0.00"},
                                                     {"100620 18", "100620 18", "  0.45"},
                                                     {"100620 19", "100630 23", "  0.00"},
                                                     {"100630 24", "100630 24", "  0.20"},
                                                     {"100701 01", "100731 24", "999.99"},
                                                     {"100801 01", "100805 09", "  0.00"},
                                                     {"100805 10", "100805 12", "999.99"},
                                                     {"100805 13", "100808 04", "  0.00"},
                                                     {"100808 05", "100808 05", "999.99"},
                                                     {"100808 06", "100809 04", "  0.00"},
                                                     {"100809 05", "100809 05", "999.99"},
                                                     {"100809 06", "100810 02", "  0.00"},
                                                     {"100810 03", "100810 03", "  0.05"},
                                                     {"100810 04", "100810 24", "999.99"}}));
    for (const char* line : {
             " Hillslope        LAKEVIEW XX US",
             " Rain file        noaa.csv (NOAA hourly precipitation export, comma-separated, header on line 1)",
             " Station          COOP:100002 LAKEVIEW XX US (1 of 3 stations in the file)",
             " Columns          time 6 \"DATE\" as %Y%m%d %H:%M, depth 7 \"HPCP\", flags 8 \"Measurement Flag\" and 9 \"Quality Flag\" "
             "(the archive's)",
             " Reading          fixed intervals of 60 min, an interval not listed is dry, depths in inches (the NOAA hourly "
             "precipitation export)",
             " Clock            local standard time all year, at an offset the file does not give (the export's \"DATE\" is local "
             "standard time; --utc-offset names it)",
             " Station period   2010-06-01T00:00:00 to 2010-08-10T03:00:00",
             " Records          14 records, 8 missing",
             " Flags            measurement g 1, T 1, a 1, A 1, [ 1, ] 1, { 1, } 1 (1 traces read as 0); quality Q 1, X 1",
             " Periods          1 missing (744 hours), 1 deleted (3 hours), 1 accumulation (48 hours), 2 of missing values (2 hours)",
             "   accumulation   2010-06-10 hour  8 to 2010-06-12 hour  7     48 hours, lines 8-9, 1.31 in not placed",
             "   missing        2010-07-01 hour  1 to 2010-07-31 hour 24    744 hours, lines 12-13",
             "   deleted        2010-08-05 hour 10 to 2010-08-05 hour 12      3 hours, lines 14-15",
             "   missing values 2010-08-08 hour  5 to 2010-08-08 hour  5      1 hours, lines 16-16",
             "   missing values 2010-08-09 hour  5 to 2010-08-09 hour  5      1 hours, lines 17-17",
             " Not placed       accumulated rain not placed: 1.31 in over 1 periods",
             " Largest hours (in)",
             "   2010-06-20 hour 18    0.45",
             "   2010-06-30 hour 24    0.20",
             "   2010-06-03 hour 15    0.12",
             "   2010-08-10 hour  3    0.05",
         }) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    }
    // Both searches give the first place where their text stands, so they agree when the first
    // "1.31 " of the output is the one in the accumulation's own line. The total printed further
    // up, followed by a blank, would make the two places differ.
    EXPECT_EQ(r.out.find("1.31 "), r.out.find("1.31 in not placed")) << "the accumulated total is no hour";
}

// Each row of the table gives a --station value and what must come of it: a folder and a summary,
// or exit status 1 with a message that tells the user what can be chosen.
TEST(Noaa, TheStationIsChosenByItsIdentifierOrNameOrTheFileIsRefusedWithItsStations) {
    // One line for each station in the order of the file, and each ends with the option to type.
    // The case "river", which RIVERTON and RIVERSIDE both begin with, expects the first line and
    // the last of this list, cut out by position; a station added here must keep those two at the
    // ends.
    const std::string list =
        "rnfprep:   COOP:100001 (RIVERTON 2 NE XX US): 3 records, 2010-06-01 01:00 to 2010-06-30 23:00; rnfprep --station COOP:100001 ...\n"
        "rnfprep:   COOP:100002 (LAKEVIEW XX US): 14 records, 2010-06-01 01:00 to 2010-08-10 03:00; rnfprep --station COOP:100002 ...\n"
        "rnfprep:   COOP:100003 (RIVERSIDE 4 S XX US): 2 records, 2010-07-01 01:00 to 2010-08-01 00:00; rnfprep --station COOP:100003 ...\n";
    struct Case {
        std::vector<std::string> station;  // --station and its value, or none
        int status;
        std::string err;                   // the end of standard error
        std::string hillslope;             // the summary's first line when written
    } cases[] = {
        {{}, 1, "rnfprep: noaa.csv: holds 3 stations; choose one with --station ID (nothing was written):\n" + list, ""},
        {{"--station", "COOP:100002"}, 0, "", " Hillslope        LAKEVIEW XX US"},
        {{"--station", " 100002 "}, 0, "", " Hillslope        LAKEVIEW XX US"},  // blanks trimmed, the network's prefix left out
        {{"--station", "riverton"}, 0, "", " Hillslope        RIVERTON 2 NE XX US"},
        {{"--station", "river"}, 1,
         "rnfprep: noaa.csv: --station \"river\" matches 2 stations; give one's identifier (nothing was written):\n" +
             list.substr(0, list.find('\n') + 1) + list.substr(list.rfind("rnfprep:   COOP:100003")),
         ""},
        {{"--station", "nowhere"}, 1, "rnfprep: noaa.csv: no station matches --station \"nowhere\"; the file holds (nothing was written):\n" + list, ""},
        {{"--station", "COOP:100003"}, 1,
         "rnfprep: noaa.csv: the station COOP:100003 holds no rain data: every hour of its 2 records is missing; nothing was written\n", ""},
    };
    // Each case gets a folder of its own, so a "hill" written by an earlier case cannot stand in
    // for one that this case should or should not have written.
    for (const Case& c : cases) {
        ScratchFolder dir("rnfprep-noaa");
        dir.write({{"noaa.csv", noaa}});
        std::vector<std::string> args = {"--rain", "noaa.csv"};
        args.insert(args.end(), c.station.begin(), c.station.end());
        args.insert(args.end(), soil.begin(), soil.end());
        args.push_back("hill");
        const Result r = rnfprep(dir, args);
        const std::string what = c.station.empty() ? "no --station" : c.station.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_EQ(dir.has("hill"), c.status == 0) << what;
        if (c.status != 0) {
            // The lengths are compared first because the difference below is unsigned: with a
            // message shorter than the expected one it would wrap to a huge position, and substr
            // would throw instead of reporting a failed check. Only the end is compared, so text
            // before the expected message is allowed.
            ASSERT_GE(r.err.size(), c.err.size()) << what << "\n" << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << what;
            EXPECT_EQ(r.out, "") << what;
        } else {
            // The summary's first line holds the hillslope's name, which comes from the station
            // when --name is not given.
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.hillslope) << what;
        }
    }
}

// Two runs on one station: the first writes a folder and looks at the row of prep-summary.csv, the
// second gives options that take the place of what the archive's form would settle, namely the
// units, the clock and the name.
TEST(Noaa, TheSummaryRowNamesTheFormAndStationAndOptionsOverrideTheForm) {
    ScratchFolder dir("rnfprep-noaa");
    dir.write({{"noaa.csv", noaa}});
    // The years asked for reach far beyond the station's record of June to August 2010. The row
    // below must keep the two apart: the period of record as it was read, and 1981 and 2010 as the
    // years written.
    std::vector<std::string> args = {"--rain", "noaa.csv", "--station", "COOP:100002", "--years", "1981-2010", "--quiet"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("hill");
    Result r = rnfprep(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The file holds a header line and a data line, so its first newline parts them. The header is
    // checked from ",dul," on over 18 characters, the length of ",dul,form,station,", so a column
    // put between these three would show.
    const std::string csv = dir.file("hill/prep-summary.csv");
    // form and station follow dul; the rain check's columns follow them.
    EXPECT_EQ(csv.substr(0, csv.find('\n')).substr(csv.find(",dul,"), 18), ",dul,form,station,");
    const std::string row = csv.substr(csv.find('\n') + 1);
    // rfind with position 0 looks at the beginning alone, so this asks whether the row starts with
    // the text.
    EXPECT_EQ(row.rfind("LAKEVIEW XX US,noaa.csv,2010-06-01T00:00:00,2010-08-10T03:00:00,1981,2010,1,", 0), 0u) << row;
    EXPECT_NE(row.find(",-1,noaa-hourly,COOP:100002,"), std::string::npos) << row;
    // The event file takes its name from the station's, with underscores in place of the blanks.
    EXPECT_TRUE(dir.has("hill/events/LAKEVIEW_XX_US____90.dat"));

    // --units mm reads the values as mm; --utc-offset names the clock; --name names the hillslope.
    r = rnfprep(dir, {"--rain", "noaa.csv", "--station", "COOP:100002", "--units", "mm", "--utc-offset", "-06:00", "--name", "L",
                      "--hourly", "lake.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 0.45 read as millimetres is 0.45 / 25.4 = 0.0177 in, written as 0.02; read in the export's
    // own inches it would be 0.45.
    EXPECT_EQ(hours_of(dir.file("lake.hr")).at("100620 18"), "  0.02");  // 0.45 mm
    EXPECT_TRUE(has_line(r.out, " Hillslope        L")) << r.out;
    EXPECT_TRUE(has_line(r.out, " Clock            UTC-06:00 all year (--utc-offset; the export's \"DATE\" is local standard time)")) << r.out;
    // With a known offset both ends of the period carry it. In the first test, where the clock's
    // offset is not known, the same times stand without one.
    EXPECT_TRUE(has_line(r.out, " Station period   2010-06-01T00:00:00-06:00 to 2010-08-10T03:00:00-06:00")) << r.out;
}

// The file holds a single station, so the run needs no --station. It also lacks the name and
// position columns, which the form can do without.
TEST(Noaa, TheFifteenMinuteExportAndPeriodsLeftOpen) {
    ScratchFolder dir("rnfprep-noaa15");
    dir.write({{"q.csv",
                "STATION,DATE,QPCP,Measurement Flag,Quality Flag\n"
                "COOP:100002,20100601 00:15,0.10, , \n"
                "COOP:100002,20100601 01:30,0.20, , \n"
                "COOP:100002,20100601 01:45,999.99,[, \n"
                "COOP:100002,20100601 02:30,0.05, , \n"}});
    const Result r = rnfprep(dir, {"--rain", "q.csv", "--hourly", "q.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("fixed intervals of 15 min, an interval not listed is dry, depths in inches (the NOAA 15-minute"), std::string::npos)
        << r.out;
    // The period opened on line 4 is never closed: it ends with the last row, which it holds.
    EXPECT_EQ(r.err,
              "rnfprep: q.csv: line 4, column 3 (\"QPCP\"): warning: this row opens a missing period that no row closes; it ends "
              "with the last record\n");
    // The row of 01:30 gives hour 2 its 0.20 although the period opened at 01:45 takes the rest of
    // that hour: an hour with some measured intervals is written with what they hold. The 0.05 at
    // 02:30 lies inside the open period and is not rain, so hour 3 is missing, as are the hours
    // after the record.
    EXPECT_EQ(hours_of(dir.file("q.hr")),
              worked({{"100601 01", "100601 01", "  0.10"}, {"100601 02", "100601 02", "  0.20"}, {"100601 03", "100601 24", "999.99"}}));
}

// A 15-minute export of three stations, the middle one two years of quarter hours (many blocks of
// the file), with traces, quality flags, and missing periods and accumulations whose unlisted rows
// cross the blocks' bounds.
std::string noaa_quarter_hours() {
    std::string s = "STATION,STATION_NAME,DATE,QPCP,Measurement Flag,Quality Flag\n";
    // A short station before the long one and another after it, so the reader has to find where
    // the middle one begins and ends within the file.
    s += "COOP:1,FIRST XX US,20090101 00:15,0.00,g, \nCOOP:1,FIRST XX US,20090102 00:15,0.10, , \n";
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A fixed start value gives the same file on each run, which the total expected in the test
    // relies on only for its size, not its sum: the periods are placed by row number.
    unsigned state = 99;
    // The row that closes the open period, or -1 when none is open. The flag and the value for
    // that row are remembered beside it when the period opens.
    long close_at = -1;
    const char* close_flag = "";
    const char* close_value = "";
    char line[96];
    int y = 2009, m = 1, d = 1;
    // Two years of 365 days with 96 quarter hours each: 70,080 rows, from 1 January 2009 to the
    // midnight that ends 2010. Neither year has a leap day, so the table of month lengths serves
    // as it stands.
    for (long row = 0; row < 2 * 365 * 96; ++row) {
        // The quarter hour that ends 15 * (row + 1) minutes after 1 January 2009, 0:00: 00:00
        // closes the day before.
        const long minute = (row + 1) * 15 % 1440;
        // The date moves on when the time comes round to 00:00: row 95 ends at minute 1440, which
        // is 0, and is stamped 2 January. This has to come before the rows of a period are
        // skipped; after it, the dates would stand still through the gap.
        if (minute == 0 && ++d > days[m - 1]) {
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
        // With -1 nothing is skipped. The closing row itself is not below close_at, so it goes on
        // and is written with the closing flag.
        if (row < close_at) continue;  // a period's rows are not listed
        // A small generator on unsigned numbers, whose wrap-around is defined. The upper bits are
        // used, and the remainder gives r from 0 to 99. Rows that are not listed draw no number.
        state = state * 1103515245u + 12345u;
        const unsigned r = (state >> 16) % 100;
        const char* flag = r < 5 ? "T" : " ";
        const char* quality = r == 7 ? "Q" : " ";
        // About a fifth of the rows are wet. For example, r = 3 gives 0.03 flagged T, r = 7 gives
        // 0.07 with the quality flag Q, r = 12 gives 0.02 without a flag, and r = 50 gives 0.00.
        std::string value = r < 20 ? "0.0" + std::to_string(r % 10) : "0.00";
        if (row == close_at) {
            flag = close_flag;
            value = close_value;
            close_at = -1;
        } else if (row % 5000 == 4000) {
            // A missing period of 300 quarter hours: the opening row and the closing row are
            // listed, the 299 between them are not. This branch is tried before the
            // accumulation's, so it takes a row that meets both conditions, such as 29,000.
            flag = "[", value = "999.99", close_at = row + 300, close_flag = "]", close_value = "999.99";
        } else if (row % 7000 == 1000) {
            // An accumulation over 150 quarter hours. The opening row carries the missing value,
            // and the total, 0.85, stands only in the row flagged A that closes it.
            flag = "a", value = "999.99", close_at = row + 150, close_flag = "A", close_value = "0.85";
        }
        std::snprintf(line, sizeof line, "COOP:2,MIDDLE XX US,%04d%02d%02d %02ld:%02ld,%s,%s,%s\n", y, m, d, minute / 60, minute % 60,
                      value.c_str(), flag, quality);
        s += line;
    }
    s += "COOP:3,LAST XX US,20090101 00:15,0.00,g, \n";
    return s;
}

// Reads the same bytes twice, once as a file and once through a pipe, and asks for the same hours,
// summary and messages. The comparison finds a period, a count or a station's bound that depends
// on where the file is split.
TEST(Noaa, BlocksReadByThreadsGiveWhatALineByLineReadGives) {
    ScratchFolder dir("rnfprep-noaa-blocks");
    const std::string rain = noaa_quarter_hours();
    // 2 MiB at least: a shorter file might not be split into several blocks, and the comparison
    // below would then show little.
    ASSERT_GT(rain.size(), 2u << 20);
    dir.write({{"q.csv", rain}});
    const Result blocks = rnfprep(dir, {"--rain", "q.csv", "--station", "middle", "--hourly", "a.hr"});
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    // Through cat, /dev/stdin is a pipe, which can only be read from front to end. The shell
    // returns the status of the last command of the pipe, which is the program's own, and the
    // quotes keep a folder name with blanks in one piece.
    const std::string cmd = "cd '" + dir.path().string() + "' && cat q.csv | '" + RNFPREP_BIN +
                            "' --rain /dev/stdin --station middle --hourly b.hr > piped.out 2> piped.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << support::slurp(dir.path() / "piped.err");
    const std::string a = dir.file("a.hr"), b = dir.file("b.hr");
    // Everything from the first newline on must agree byte for byte; the first line of each hourly
    // file is left out.
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
    // The summaries but for the file's name, the hillslope's included.
    auto unnamed = [](std::string out) { return out.substr(out.find(" Station ")); };
    // Cutting at the first " Station " drops the lines before it, which name the hillslope and the
    // rain file; the rest, with its counts, periods and largest hours, must be the same.
    EXPECT_EQ(unnamed(blocks.out), unnamed(dir.file("piped.out")));
    EXPECT_EQ(blocks.err, dir.file("piped.err"));
    EXPECT_NE(blocks.out.find(" Station          COOP:2 MIDDLE XX US (1 of 3 stations in the file)"), std::string::npos) << blocks.out;
    // Accumulations are due at rows 1000, 8000, 15,000 and so on to 64,000, ten in all, but rows
    // 29,000 and 64,000 open missing periods instead. Eight remain, and 8 * 0.85 = 6.80. A period
    // lost or counted twice where blocks meet would change both numbers.
    EXPECT_NE(blocks.out.find(" Not placed       accumulated rain not placed: 6.80 in over 8 periods"), std::string::npos) << blocks.out;
    // Without --station both refuse with the same list of stations.
    const Result all = rnfprep(dir, {"--rain", "q.csv", "--hourly", "c.hr"});
    EXPECT_EQ(all.status, 1);
    // The message begins with the name of the file read, which differs between the two runs, so
    // the comparison starts at the words after it.
    const std::string list = all.err.substr(all.err.find("holds 3 stations"));
    EXPECT_NE(list.find("  COOP:2 (MIDDLE XX US): "), std::string::npos) << all.err;
    const std::string cmd_all = "cd '" + dir.path().string() + "' && cat q.csv | '" + RNFPREP_BIN +
                                "' --rain /dev/stdin --hourly d.hr 2> piped_all.err";
    EXPECT_NE(std::system(cmd_all.c_str()), 0);
    const std::string piped_all = dir.file("piped_all.err");
    EXPECT_EQ(list, piped_all.substr(piped_all.find("holds 3 stations")));
}

// ---- USGS NWIS instantaneous values, RDB ----

std::string rdb_site(const std::string& site, const std::string& ts, const std::vector<std::string>& rows) {
    std::string s = "# ---------------------------------- WARNING ----------------------------------------\n"
                    "# Some of the data that you have obtained from this U.S. Geological Survey database\n"
                    "# may not have received Director's approval.\n"
                    "#\n"
                    "# Data provided for site " + site + "\n"
                    "#            TS   parameter     Description\n"
                    "#         " + ts + "       00045     Precipitation, total, inches\n"
                    "#\n"
                    "agency_cd\tsite_no\tdatetime\ttz_cd\t" + ts + "_00045\t" + ts + "_00045_cd\n"
                    "5s\t15s\t20d\t6s\t14n\t10s\n";
    // A row is given from its time on, as time, zone, value and qualifier parted by tabs; the
    // agency and the site are put before it here.
    for (const std::string& r : rows) s += "USGS\t" + site + "\t" + r + "\n";
    return s;
}

// Site 1: fifteen-minute values through the autumn change of 2010 (01:00 to 01:45 twice on the wall
// clock, CDT then CST) with a value "Eqp", and through the spring change of 2011 (02:00 CST is
// 03:00 CDT); site 2 a few values.
const std::string nwis =
    rdb_site("400000088000001", "12345",
             {"2010-11-07 00:15\tCDT\t0.00\tA", "2010-11-07 00:30\tCDT\t0.00\tA", "2010-11-07 00:45\tCDT\t0.01\tA",
              "2010-11-07 01:00\tCDT\t0.02\tA", "2010-11-07 01:15\tCDT\t0.00\tA", "2010-11-07 01:30\tCDT\t0.00\tA",
              "2010-11-07 01:45\tCDT\t0.00\tA", "2010-11-07 01:00\tCST\t0.03\tA", "2010-11-07 01:15\tCST\t0.00\tA",
              "2010-11-07 01:30\tCST\tEqp\t", "2010-11-07 01:45\tCST\t0.04\tP", "2010-11-07 02:00\tCST\t0.00\tP",
              "2011-03-13 01:15\tCST\t0.00\tP", "2011-03-13 01:30\tCST\t0.00\tP", "2011-03-13 01:45\tCST\t0.00\te",
              "2011-03-13 03:00\tCDT\t0.05\tP", "2011-03-13 03:15\tCDT\t0.00\tP", "2011-03-13 03:30\tCDT\t0.00\tP",
              "2011-03-13 03:45\tCDT\t0.00\tP", "2011-03-13 04:00\tCDT\t0.06\tP"}) +
    rdb_site("400000088000002", "67890", {"2010-11-07 00:15\tCDT\t0.10\tA", "2010-11-07 00:30\tCDT\t0.10\tA"});

// Checks that wall-clock times with a zone in each row end up on one standard clock. The hours
// around both changes are compared, where a reader that ignored the zone would add two hours
// together in autumn and find a gap in spring.
TEST(Nwis, EveryHourOnStandardTimeThroughBothChanges) {
    ScratchFolder dir("rnfprep-nwis");
    dir.write({{"iv.rdb", nwis}});
    const Result r = rnfprep(dir, {"--rain", "iv.rdb", "--station", "400000088000001", "--hourly", "iv.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // On CST all year: 00:15 CDT is 23:15 CST of 6 November; the repeated 01:00-01:45 are hours 1
    // and 2 of 7 November; the interval of "Eqp" is missing, so hour 2 is partial; 03:00 CDT of 13
    // March is 02:00 CST, which ends hour 2, and no hour is missing across the change.
    std::map<std::string, std::string> want = worked({{"101106 01", "110313 24", "999.99"}});
    // The four quarter hours that make up each hour, in CST: hour 24 of 6 November holds 0.00 +
    // 0.00 + 0.01 + 0.02 = 0.03; hour 1 holds three dry ones and the 0.03 stamped 01:00 CST; hour
    // 2 holds 0.00, the unread "Eqp", 0.04 and 0.00. In March hour 2 ends with the 0.05 of 03:00
    // CDT, and hour 3 with the 0.06 of 04:00 CDT.
    for (const auto& [k, v] : std::map<std::string, std::string>{
             {"101106 24", "  0.03"}, {"101107 01", "  0.03"}, {"101107 02", "  0.04"}, {"110313 02", "  0.05"}, {"110313 03", "  0.06"}}) {
        want[k] = v;
    }
    EXPECT_EQ(hours_of(dir.file("iv.hr")), want);
    // The 20 rows make 19 steps, and one of them is the gap from November to March: 18 / 19 is
    // 94.7 %, shown as 95 %. The row with "Eqp" has no qualifier, so the qualifiers add up to 19,
    // not 20.
    for (const char* line : {
             " Rain file        iv.rdb (USGS NWIS instantaneous values in RDB form, tab-separated, header on line 9)",
             " Station          400000088000001 (1 of 2 stations in the file)",
             " Columns          time 3 \"datetime\" at the zone of 4 \"tz_cd\", depth 5 \"12345_00045\", qualifiers 6 \"12345_00045_cd\" "
             "(the archive's)",
             " Reading          fixed intervals of 15 min, depths in inches (the USGS NWIS instantaneous values in RDB form: 95 % of the "
             "first 19 steps are 15 min)",
             " Clock            UTC-06:00 all year (the standard time of the zone in \"tz_cd\", CST and CDT)",
             " Records          20 records, 1 missing",
             " Qualifiers       A 9, P 9, e 1",
             " Not numbers      Eqp 1 (their intervals are missing)",
             " Hours            5 with data (1 of them partial), 3067 missing (999.99)",
         }) {
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    }
    // From 6 November to 13 March there are 25 + 31 + 31 + 28 + 13 = 128 days, and 128 * 24 = 3072
    // hours: the 5 with data and the 3067 missing. Neither clock change adds or removes an hour.
    EXPECT_EQ(hours_of(dir.file("iv.hr")).size(), 3072u);

    // Both sites, no --station: refused with each site's rows and times on its own standard time.
    const Result both = rnfprep(dir, {"--rain", "iv.rdb", "--hourly", "both.hr"});
    EXPECT_EQ(both.status, 1);
    // The list uses the same clock as the hours: the first row, 00:15 CDT, is shown as 23:15 of
    // the day before, and the last, 04:00 CDT, as 03:00.
    EXPECT_EQ(both.err,
              "rnfprep: iv.rdb: holds 2 stations; choose one with --station ID (nothing was written):\n"
              "rnfprep:   400000088000001: 20 records, 2010-11-06 23:15 to 2011-03-13 03:00; rnfprep --station 400000088000001 ...\n"
              "rnfprep:   400000088000002: 2 records, 2010-11-06 23:15 to 2010-11-06 23:30; rnfprep --station 400000088000002 ...\n");
    EXPECT_FALSE(dir.has("both.hr"));
}

// Three inputs in which the rain or its time cannot be settled. The first is refused on its
// header; the other two are refused at a line of the data, with a count of errors at the end.
TEST(Nwis, ColumnsThatCannotBeSettledAreRefused) {
    // Two pairs of rain and qualifier columns in one header, with the line of types that makes it
    // recognisable as RDB. There are no comment lines before it here.
    const std::string header = "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00045\t1_00045_cd\t2_00045\t2_00045_cd\n5s\t15s\t20d\t6s\t14n\t10s\t14n\t10s\n";
    struct Case {
        const char* name;
        std::string file;
        // The options added for the case. The files of one or two rows give --interval 15, so the
        // step need not be found from so few times.
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {"two rain columns", header + "USGS\t4\t2010-11-07 00:15\tCST\t0.00\tA\t0.00\tA\n", {}, 1,
         "rnfprep: iv.rdb: USGS NWIS instantaneous values in RDB form: several rain columns (a name ending in \"_00045\"): "
         "5 \"1_00045\" 7 \"2_00045\"; give --depth COL\n"},
        {"a zone not in the table", rdb_site("4", "1", {"2010-11-07 00:15\tCST\t0.00\tA", "2010-11-07 00:30\tXST\t0.00\tA"}),
         {"--interval", "15"}, 1,
         "rnfprep: iv.rdb: line 12, column 4 (\"tz_cd\"): cannot read \"XST\" as a time zone (EST, EDT, CST, CDT, MST, MDT, PST, PDT, "
         "AKST, AKDT, HST, UTC)\nrnfprep: the data are refused (1 error); nothing was written\n"},
        {"a further site whose rain stands elsewhere",
         rdb_site("4", "1", {"2010-11-07 00:15\tCST\t0.00\tA"}) +
             "agency_cd\tsite_no\tdatetime\ttz_cd\t7_00060\t7_00060_cd\t7_00045\t7_00045_cd\n5s\t15s\t20d\t6s\t14n\t10s\t14n\t10s\n",
         {"--interval", "15"}, 1,
         "rnfprep: iv.rdb: line 12, column 5 (\"1_00045\"): this header of a further site has its rain column in column 7, where "
         "the first header (line 9) has it in this column; give --depth COL by number for the site that --station picks\n"
         "rnfprep: the data are refused (1 error); nothing was written\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir("rnfprep-nwis");
        dir.write({{"iv.rdb", c.file}});
        std::vector<std::string> args = {"--rain", "iv.rdb", "--hourly", "iv.hr"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = rnfprep(dir, args);
        EXPECT_EQ(r.status, c.status) << c.name;
        // The whole of standard error is compared, not its end, so a further message would fail
        // the case too.
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(dir.has("iv.hr")) << c.name;
    }
}

// ---- DWD's hourly and 10-minute products ----

const std::string dwd_hourly =
    "STATIONS_ID;MESS_DATUM;  QN_8;  R1;RS_IND;WRTR;eor\n"
    "       4711;2010060100;    3;   0.0;     0;-999;eor\n"
    "       4711;2010060101;    3;   1.3;     1;   6;eor\n"
    "       4711;2010060102;    3;  -999;  -999;-999;eor\n"
    "       4711;2010060103;    3;  -999;  -999;-999;eor\n"
    "       4711;2010060104;    3;   2.5;     1;   6;eor\n"
    "       4711;2010060105;    3;   0.0;     0;-999;eor\n";

// Rows on either side of 2000: the stamps before it are UTC+1, as the product's description says.
const std::string dwd_ten_minutes =
    "STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor\n"
    "          3;199912312310;    3;   0;   0.00;   0;eor\n"
    "          3;199912312320;    3;  10;   0.40;   1;eor\n"
    "          3;199912312330;    3;   0;   0.00;   0;eor\n"
    "          3;199912312340;    3;   0;   0.00;   0;eor\n"
    "          3;199912312350;    3;   0;   0.00;   0;eor\n"
    "          3;200001010000;    3;  10;   0.80;   1;eor\n"
    "          3;200001010010;    3;   0;   0.00;   0;eor\n"
    "          3;200001010020;    3;   0;   -999;   0;eor\n";

// A zip archive as DWD's open data hold one: the product and its descriptions.
std::string zip_of(const std::map<std::string, std::string>& members, const ScratchFolder& dir, const std::string& name) {
    // Writes the members deflated, in the order of the map, which is that of their names. The
    // messages that list an archive's files expect this order. The result is the path, or an empty
    // string when a step failed.
    const std::string path = (dir.path() / name).string();
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (z == nullptr) return {};
    bool ok = true;
    for (const auto& [member, text] : members) {
        const zip_fileinfo info{};
        // Once a step has failed, ok stays false and the members after it are not begun.
        ok = ok && zipOpenNewFileInZip64(z, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK && zipCloseFileInZip(z) == ZIP_OK;
    }
    // zipClose stands first in the condition so that it is called whether or not the members were
    // written; it finishes the archive and releases the handle.
    return zipClose(z, nullptr) == ZIP_OK && ok ? path : std::string();
}

// One member written as the archive holds it: its bytes as given (deflated or stored already), the CRC
// and size that the directory gives, and the general-purpose flags (bit 11: the name is UTF-8).
struct RawMember {
    std::string name;
    // Z_DEFLATED for a deflate stream, 0 for bytes that are stored as they are.
    int method = Z_DEFLATED;
    std::string bytes;
    // The CRC and the size are written as given and not worked out from the bytes, so a test can
    // have the directory contradict what the member holds.
    unsigned long crc = 0;
    unsigned long long size = 0;
    unsigned long flags = 0;
};

// Writes an archive of one member whose bytes, CRC and size need not agree. It returns the path,
// or an empty string on failure, as zip_of does.
std::string raw_zip(const RawMember& m, const ScratchFolder& dir, const std::string& name) {
    const std::string path = (dir.path() / name).string();
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (z == nullptr) return {};
    const zip_fileinfo info{};
    // The 1 after the compression level asks for raw mode: minizip copies the bytes and does not
    // compress them. It cannot know the unpacked size and CRC then, so they are handed over when
    // the member is closed. The last argument asks for the 64-bit form when the size does not fit
    // in 32 bits.
    const bool ok = zipOpenNewFileInZip4_64(z, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m.method, 0, 1, -MAX_WBITS,
                                            DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, m.flags, m.size >= 0xffffffffULL) == ZIP_OK &&
                    zipWriteInFileInZip(z, m.bytes.data(), static_cast<unsigned>(m.bytes.size())) == ZIP_OK &&
                    zipCloseFileInZipRaw64(z, m.size, m.crc) == ZIP_OK;
    return zipClose(z, nullptr) == ZIP_OK && ok ? path : std::string();
}

// text as a zip archive's deflate stream.
std::string deflated(const std::string& text) {
    z_stream s{};
    // The negative window size asks for a bare deflate stream without zlib's header and checksum,
    // which is what a zip member holds; the CRC is kept by the archive instead.
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives room for the worst case, so a single call with Z_FINISH can end the
    // stream. What was not used is cut off afterwards.
    std::string out(deflateBound(&s, text.size()), '\0');
    // The cast takes away const only to suit the type of next_in; deflate reads the input and does
    // not write to it.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    // A stream that did not reach its end is given back as an empty string.
    return rc == Z_STREAM_END ? out : std::string();
}

unsigned long crc_of(const std::string& text) { return crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())); }

// A deflate stream of `mib` MiB of zeros (about a thousandth of that): one MiB deflated and flushed
// so that it stands alone, as many times as asked, then an empty last block.
RawMember zeros(const std::string& name, int mib) {
    // Only this one MiB is compressed. Its compressed form is repeated, so a member that unpacks
    // to more than 1 GiB needs neither that much memory nor the time to compress it.
    const std::string mebibyte(1 << 20, '\0');
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    // The 16 bytes more leave room for the marker that the flush adds after the data.
    std::string block(deflateBound(&s, mebibyte.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.data()));
    s.avail_in = static_cast<uInt>(mebibyte.size());
    s.next_out = reinterpret_cast<Bytef*>(block.data());
    s.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a whole byte and clears the history, so the block refers to nothing
    // before it. Without that, copies put one after another would not unpack to the same zeros
    // each time.
    deflate(&s, Z_FULL_FLUSH);
    block.resize(block.size() - s.avail_out);
    deflateEnd(&s);
    RawMember m{name, Z_DEFLATED, "", crc_of(mebibyte), 1ULL << 20, 0};
    m.bytes.reserve(block.size() * static_cast<std::size_t>(mib) + 2);
    m.bytes = block;
    // Starts at 1 because the first copy, with its CRC and size, is already in m.
    for (int i = 1; i < mib; ++i) {
        m.bytes += block;
        // Gives the CRC of the joined data from the CRCs of its two parts and the length of the
        // second, without going through the zeros again. With mib = 3 the loop runs twice and ends
        // with the size 3 MiB.
        m.crc = crc32_combine(m.crc, crc_of(mebibyte), 1 << 20);
        m.size += 1ULL << 20;
    }
    // The length is given because the second byte is zero and would end the text early if it were
    // taken as a C string.
    m.bytes += std::string("\x03\x00", 2);
    return m;
}

TEST(Dwd, BothProductsHourByHourAndAZipAsDownloaded) {
    ScratchFolder dir("rnfprep-dwd");
    dir.write({{"produkt_rr_stunde_20100601_20100601_04711.txt", dwd_hourly},
               {"produkt_zehn_min_rr_19991231_20000101_00003.txt", dwd_ten_minutes}});
    // A stamp names the end of its hour: 2010060100 closes hour 24 of 31 May, so the hourly file
    // begins with that day, and its other 23 hours are missing.
    Result r = rnfprep(dir, {"--rain", "produkt_rr_stunde_20100601_20100601_04711.txt", "--hourly", "h.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 1.3 mm is 0.0512 in, written 0.05; its remainder goes to the next wet hour of the day, 2.5 mm
    // (0.0984 in) written 0.10. The two -999 hours are missing.
    EXPECT_EQ(hours_of(dir.file("h.hr")), worked({{"100531 01", "100531 23", "999.99"},
                                                  {"100531 24", "100531 24", "  0.00"},
                                                  {"100601 01", "100601 01", "  0.05"},
                                                  {"100601 02", "100601 03", "999.99"},
                                                  {"100601 04", "100601 04", "  0.10"},
                                                  {"100601 05", "100601 05", "  0.00"},
                                                  {"100601 06", "100601 24", "999.99"}}));
    // The header pads its names with blanks; they are matched and shown without them.
    EXPECT_TRUE(has_line(r.out, " Columns          time 2 \"MESS_DATUM\" as %Y%m%d%H, depth 4 \"R1\" (the archive's)")) << r.out;
    EXPECT_TRUE(has_line(r.out, " Clock            UTC+00:00 all year (the product's \"MESS_DATUM\" is UTC)")) << r.out;
    // The two rows of -999 follow each other and make one period of 2 hours.
    EXPECT_TRUE(has_line(r.out, " Periods          1 of missing values (2 hours)")) << r.out;

    // The rows give the station as 3 and the option as 00003: zeros in front make no difference.
    r = rnfprep(dir, {"--rain", "produkt_zehn_min_rr_19991231_20000101_00003.txt", "--station", "00003", "--hourly", "t.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 23:10 to 23:50 of 31 December are UTC+1: 22:10 to 22:50 UTC, in hour 23; 0:00 of 1 January is
    // UTC, so 22:50 to 23:50 UTC has no row: hour 24 holds the interval 23:50-0:00 alone.
    // 0.40 mm is 0.0157 in, written 0.02: the 0.0043 in too many are taken from the next wet hour
    // of the day, 0.80 mm or 0.0315 in, which holds 0.0272 and is written 0.03. Hour 1 of 1 January
    // holds 0:00-0:10, dry; 0:10-0:20 is -999.
    EXPECT_EQ(hours_of(dir.file("t.hr")), worked({{"991231 01", "991231 22", "999.99"},
                                                  {"991231 23", "991231 23", "  0.02"},
                                                  {"991231 24", "991231 24", "  0.03"},
                                                  {"000101 01", "000101 01", "  0.00"},
                                                  {"000101 02", "000101 24", "999.99"}}));
    EXPECT_TRUE(has_line(r.out, " Clock            UTC+00:00 all year (the product's \"MESS_DATUM\" is UTC, UTC+01:00 before 2000)")) << r.out;
    // Two days are 48 hours, 3 + 45. None of the three is whole: hour 23 has five of its six
    // intervals, and hour 24 and the hour after midnight have one each.
    EXPECT_TRUE(has_line(r.out, " Hours            3 with data (3 of them partial), 45 missing (999.99)")) << r.out;

    // The hourly product as downloaded: a zip of the product and its descriptions.
    const std::string zip = zip_of({{"produkt_rr_stunde_20100601_20100601_04711.txt", dwd_hourly},
                                    {"Metadaten_Geographie_04711.txt", "Stations_id;Stationshoehe\n4711;100\n"},
                                    {"Beschreibung_Stationen.html", "<html></html>\n"}},
                                   dir, "stundenwerte_RR_04711_akt.zip");
    // zip_of reports a failure by an empty path; stopping here keeps a failed archive from looking
    // like a fault of the reading.
    ASSERT_FALSE(zip.empty());
    r = rnfprep(dir, {"--rain", "stundenwerte_RR_04711_akt.zip", "--hourly", "z.hr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The plain file, checked by hand above, is the measure for the zipped one: the same product
    // must give the same hours either way.
    EXPECT_EQ(hours_of(dir.file("z.hr")), hours_of(dir.file("h.hr")));
    EXPECT_TRUE(has_line(r.out, " Rain file        stundenwerte_RR_04711_akt.zip, its produkt_rr_stunde_20100601_20100601_04711.txt (DWD "
                                "hourly precipitation product, semicolon-separated, header on line 1)"))
        << r.out;
}

// One archive for each way in which reading can fail, and two that must be read. An archive that
// cannot be read or gives no single product ends with status 2; one whose product holds a bad
// record ends with status 1, as a plain file would.
TEST(Dwd, ZipArchivesThatHoldNoProductOrAreDamagedAreRefused) {
    ScratchFolder dir("rnfprep-dwd");
    zip_of({{"Metadaten_Geographie_04711.txt", "x\n"}, {"Beschreibung_Stationen.html", "y\n"}}, dir, "none.zip");
    zip_of({{"produkt_rr_stunde_1_04711.txt", dwd_hourly}, {"produkt_rr_stunde_2_04711.txt", dwd_hourly}}, dir, "two.zip");
    // The only member does not have a product's name, yet it is read, since there is nothing else
    // in the archive to choose from.
    zip_of({{"rain.csv", "time,rain\n2004-07-14 10:00,0\n2004-07-14 11:00,2.54\n"}}, dir, "one.zip");
    // It begins with the four bytes of a zip member and so is taken for an archive, but there is
    // no directory behind them.
    dir.write({{"cut.zip", std::string("PK\x03\x04", 4) + "not an archive"}});
    // Bad records inside a product name the archive and the product.
    zip_of({{"produkt_rr_stunde_1_04711.txt", dwd_hourly + "       4711;2010060106;    3;   x;     0;-999;eor\n"}}, dir, "bad.zip");
    // A damaged product: its CRC, a stream that is not deflated, a stream cut half way; a product
    // that unpacks to more than 1 GiB; and one whose directory gives too small a size, read whole as
    // the CRC shows.
    const std::string product = "produkt_rr_stunde_1_04711.txt";
    const std::string stream = deflated(dwd_hourly);
    // One bit of the right CRC is turned over; the stream and the size are sound, so nothing but
    // the CRC can give the damage away.
    raw_zip({product, Z_DEFLATED, stream, crc_of(dwd_hourly) ^ 1, dwd_hourly.size()}, dir, "crc.zip");
    // Bytes of 0xff begin with a block type that deflate reserves, so unpacking stops at the first
    // block with a data error.
    raw_zip({product, Z_DEFLATED, std::string(40, '\xff'), crc_of(dwd_hourly), dwd_hourly.size()}, dir, "garbled.zip");
    raw_zip({product, Z_DEFLATED, stream.substr(0, stream.size() / 2), crc_of(dwd_hourly), dwd_hourly.size()}, dir, "cut-short.zip");
    // 1025 MiB is one more than the limit of 1024 named in the message.
    raw_zip(zeros(product, 1025), dir, "bomb.zip");
    // The directory says 100 bytes and the text is longer. The run must end with status 0, which
    // it could not do on a product cut off at 100.
    raw_zip({product, Z_DEFLATED, stream, crc_of(dwd_hourly), 100}, dir, "small-size.zip");
    struct Case {
        const char* zip;
        int status;
        std::string err;
    } cases[] = {
        {"none.zip", 2,
         "rnfprep: none.zip: the zip archive holds no rain product (a file named produkt_*.txt); its files: "
         "\"Beschreibung_Stationen.html\", \"Metadaten_Geographie_04711.txt\"; unpack the one to read and give it with --rain\n"},
        {"two.zip", 2,
         "rnfprep: two.zip: the zip archive holds several rain products; its files: \"produkt_rr_stunde_1_04711.txt\", "
         "\"produkt_rr_stunde_2_04711.txt\"; unpack the one to read and give it with --rain\n"},
        {"cut.zip", 2, "rnfprep: cut.zip: cannot read the zip archive: Not a zip archive\n"},
        {"crc.zip", 2, "rnfprep: crc.zip: cannot read \"produkt_rr_stunde_1_04711.txt\" in the zip archive: CRC error\n"},
        {"garbled.zip", 2, "rnfprep: garbled.zip: cannot read \"produkt_rr_stunde_1_04711.txt\" in the zip archive: Zlib error: data error\n"},
        {"cut-short.zip", 2, "rnfprep: cut-short.zip: cannot read \"produkt_rr_stunde_1_04711.txt\" in the zip archive: CRC error\n"},
        {"bomb.zip", 2,
         "rnfprep: bomb.zip: \"produkt_rr_stunde_1_04711.txt\" in the zip archive unpacks to more than 1024 MiB, far more than a rain "
         "product holds\n"},
        {"bad.zip", 1,
         "rnfprep: bad.zip (produkt_rr_stunde_1_04711.txt): line 8, column 4 (\"R1\"): cannot read \"x\" as a number or a "
         "missing-value marker\nrnfprep: the data are refused (1 error); nothing was written\n"},
        {"one.zip", 0, ""},  // a zip of one file alone: that file
        {"small-size.zip", 0, ""},
    };
    for (const Case& c : cases) {
        // The cases share a folder, so the output of an earlier one is removed; otherwise the
        // check that a refused archive leaves no file could see the wrong one.
        std::filesystem::remove(dir.path() / "out.hr");
        const Result r = rnfprep(dir, {"--rain", c.zip, "--hourly", "out.hr", "--force", "--quiet"});
        EXPECT_EQ(r.status, c.status) << c.zip << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.zip;
        EXPECT_EQ(dir.has("out.hr"), c.status == 0) << c.zip;
    }
}

// A member's name is shown in UTF-8: as it is when flagged as UTF-8 or when it reads as UTF-8, else
// read in the PC's code page that older archivers wrote names in (0x84 is "ä").
TEST(Dwd, MemberNamesAreShownInUtf8WhateverTheArchiverWroteThemIn) {
    ScratchFolder dir("rnfprep-dwd");
    // The x leaves the rain column without a readable number throughout, so the run is refused,
    // and the message that names the member is what the test wants to see.
    const std::string text = "time,rain\n2004-07-14 10:00,0\n2004-07-14 11:00,x\n";
    // The same name written in three ways: one byte in the older code page, UTF-8 with the flag
    // set, and UTF-8 without it. The messages must not differ except for the archive's name.
    const struct {
        const char* zip;
        const char* name;
        unsigned long flags;
    } cases[] = {
        {"pc.zip", "Regen_M\x84rz.csv", 0},
        {"flagged.zip", "Regen_M\xc3\xa4rz.csv", 1u << 11},
        {"unflagged.zip", "Regen_M\xc3\xa4rz.csv", 0},
    };
    for (const auto& c : cases) {
        // Method 0 stores the text as it is, so the bytes, the size and the CRC are those of the
        // text itself.
        ASSERT_FALSE(raw_zip({c.name, 0, text, crc_of(text), text.size(), c.flags}, dir, c.zip).empty());
        const Result r = rnfprep(dir, {"--rain", c.zip, "--hourly", "out.hr", "--quiet"});
        EXPECT_EQ(r.status, 1) << c.zip;
        EXPECT_EQ(r.err, "rnfprep: " + std::string(c.zip) +
                             " (Regen_M\xc3\xa4rz.csv): cannot tell which column holds the rain (0 numeric columns); give --depth COL; "
                             "the columns are 1 \"time\", 2 \"rain\"\n")
            << c.zip;
    }
}

// ---- The page's commands ----

// The fenced blocks of the page's section on the archives, in order.
std::vector<std::vector<std::string>> archive_blocks() {
    // The page itself is read, so the commands tested are the ones a reader copies; a change to
    // the page that breaks one of them fails the test.
    const std::string page = support::slurp(RNFPREP_PAGE);
    const std::size_t from = page.find("\n## The public rain archives");
    // The search starts one character on so that it does not find the section's own heading. A
    // page without the heading gives no blocks, which the count in the test below catches.
    const std::size_t to = page.find("\n## ", from + 1);
    std::vector<std::vector<std::string>> blocks;
    bool open = false;
    std::size_t p = from;
    // p stands on the newline before the line to be read, so the line begins at p + 1, and the
    // newline that ends it becomes the next p.
    while (p < to) {
        const std::size_t e = page.find('\n', p + 1);
        std::string line = page.substr(p + 1, e - p - 1);
        if (line.rfind("  ", 0) == 0) line.erase(0, 2);  // a block inside a list item
        if (line.rfind("```", 0) == 0) {
            // Opening and closing fences look alike, so open tells them apart: only an opening
            // fence starts a new block, and neither fence is part of one.
            if (!open) blocks.emplace_back();
            open = !open;
        } else if (open) {
            blocks.back().push_back(line);
        }
        p = e;
    }
    return blocks;
}

// A command line as the shell splits it: words, and "..." as one word.
std::vector<std::string> words(const std::string& line) {
    // A word begins at its first character or at an opening quote, so "" gives an empty word.
    // Blanks end a word only outside quotes. For example, --name "North slope" hill gives three
    // words. Other quoting and escapes of the shell are not handled, so the page's commands must
    // do without them.
    std::vector<std::string> w;
    bool quoted = false, in_word = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            if (!in_word) w.emplace_back();
            in_word = true;
        } else if (c == ' ' && !quoted) {
            in_word = false;
        } else {
            if (!in_word) w.emplace_back();
            in_word = true;
            w.back() += c;
        }
    }
    return w;
}

// A newcomer's run of each archive: the page's command on a file of that archive, then rnftest in the
// folder it wrote; the NOAA summary holds the lines the page shows.
TEST(ArchivesPage, EachCommandTurnsItsArchiveIntoAFolderThatRnftestRuns) {
    // The first block must hold the three commands, one for each archive, and the second the
    // summary shown for the NOAA file. A block put before them on the page would shift both.
    const auto blocks = archive_blocks();
    ASSERT_GE(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].size(), 3u);
    ScratchFolder dir("rnfprep-page");
    // The files are given the names that the page's commands use, but hold the small data of these
    // tests.
    dir.write({{"3093375.csv", noaa},
               {"nwis_iv.rdb", rdb_site("400000088000001", "12345",
                                        {"2010-11-07 00:15\tCDT\t0.00\tA", "2010-11-07 00:30\tCDT\t0.30\tA",
                                         "2010-11-07 00:45\tCDT\t0.25\tA", "2010-11-07 01:00\tCDT\t0.00\tA"})}});
    ASSERT_FALSE(zip_of({{"produkt_rr_stunde_20100601_20100601_04711.txt", dwd_hourly}, {"Metadaten_Geographie_04711.txt", "x\n"}},
                        dir, "stundenwerte_RR_04711_akt.zip")
                     .empty());
    for (const std::string& command : blocks[0]) {
        std::vector<std::string> w = words(command);
        ASSERT_EQ(w.front(), "rnfprep");
        // The program's name is taken off because the helper runs the built program by its path
        // and wants the arguments alone.
        w.erase(w.begin());
        const Result r = rnfprep(dir, w);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
        if (command.find("3093375.csv") != std::string::npos) {
            for (const std::string& shown : blocks[1]) {
                // Lines that the page shortens with "..." cannot be compared as whole lines and
                // are passed over.
                if (shown.find("...") != std::string::npos) continue;
                EXPECT_TRUE(has_line(r.out, shown)) << shown << "\n" << r.out;
            }
        }
        // The last word of a command is the folder it writes, and the second program runs in it. A
        // command on the page must therefore keep the folder at its end.
        const Result run = support::run_program(RNFTEST_BIN, dir.path() / w.back(), {"archive run", "12.5"});
        EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
        EXPECT_NE(run.out.find(" Program ended normally "), std::string::npos) << command;
    }
}

// ---- The parts of the recognition ----

TEST(Archives, HeadersAreRecognisedAsTheirForms) {
    // The pairs differ in one point where that can be done. The same RDB names are recognised with
    // a line of types after them and not with a row of data, and the DWD and NOAA names without a
    // rain column are left to the generic reader.
    struct Case {
        std::vector<std::string> names;
        const char* line_after;
        const char* form;  // its id, "" for the generic reader
    } cases[] = {
        {{"STATION", "STATION_NAME", "ELEVATION", "LATITUDE", "LONGITUDE", "DATE", "HPCP", "Measurement Flag", "Quality Flag"}, "", "noaa-hourly"},
        {{"STATION", "DATE", "HPCP", "Measurement Flag", "Quality Flag"}, "", "noaa-hourly"},
        {{"STATION", "DATE", "QPCP", "Measurement Flag", "Quality Flag"}, "", "noaa-15min"},
        {{"STATION", "DATE", "TMAX"}, "", ""},
        {{"Station", "Date", "Rain"}, "", ""},
        {{"agency_cd", "site_no", "datetime", "tz_cd", "1_00045", "1_00045_cd"}, "5s\t15s\t20d\t6s\t14n\t10s", "nwis-rdb"},
        {{"agency_cd", "site_no", "datetime", "tz_cd", "1_00045", "1_00045_cd"}, "USGS\t1\t2010-01-01 00:00\tEST\t0\tA", ""},
        {{"STATIONS_ID", "MESS_DATUM", "QN_8", "R1", "RS_IND", "WRTR", "eor"}, "", "dwd-hourly"},
        {{"STATIONS_ID", "MESS_DATUM", "QN", "RWS_DAU_10", "RWS_10", "RWS_IND_10", "eor"}, "", "dwd-10min"},
        {{"STATIONS_ID", "MESS_DATUM", "QN_9", "TT_TU", "eor"}, "", ""},
    };
    for (const Case& c : cases) {
        const prep::ArchiveForm* f = prep::recognise_form(c.names, c.line_after);
        // No form is a null pointer, shown here as an empty id so that both outcomes can be
        // compared as text.
        EXPECT_EQ(f ? std::string(f->id) : std::string(), c.form) << c.names.front() << " " << c.names.back();
    }
    // A line of types has several tab-separated columns, each a width followed by a type letter.
    // The three refused lines have a single column, a letter that is not a type, and a column
    // without its width.
    EXPECT_TRUE(prep::rdb_type_line("5s\t15s\t20d\t6s\t14n\t10s"));
    EXPECT_FALSE(prep::rdb_type_line("5s"));
    EXPECT_FALSE(prep::rdb_type_line("5s\t15x"));
    EXPECT_FALSE(prep::rdb_type_line("s\t15s"));
}

TEST(Archives, StationsTimeZonesAndCompactStamps) {
    // The result is 2 for the identifier, 1 for the start of the name and 0 for neither. The
    // identifier has to be whole apart from the prefix and zeros in front: 100001 finds
    // COOP:100001, 10000 does not. An empty value matches nothing, not even an empty name.
    struct Match {
        const char* wanted;
        const char* id;
        const char* name;
        int match;
    } matches[] = {
        {"COOP:100001", "COOP:100001", "RIVERTON", 2}, {" 100001 ", "COOP:100001", "RIVERTON", 2}, {"3", "00003", "", 2},
        {"00003", "3", "", 2},                         {"0", "00000", "", 2},                     {"river", "COOP:100001", "RIVERTON 2 NE", 1},
        {"RIVERTON 2 NE", "X", "riverton 2 ne xx", 1}, {"rivers", "COOP:100001", "RIVERTON", 0},  {"10000", "COOP:100001", "", 0},
        {"", "", "", 0},
    };
    for (const Match& m : matches) EXPECT_EQ(prep::station_match(m.wanted, m.id, m.name), m.match) << m.wanted << " / " << m.id;

    const auto edt = prep::zone_offsets("EDT");
    // Stops the test when the zone is not found, since the next lines read through the result.
    ASSERT_TRUE(edt);
    // Seconds east of UTC: the offset in force, -14,400 for EDT, and beside it the zone's standard
    // time, -18,000, which is the clock that the hours are written on.
    EXPECT_EQ(edt->offset, -4 * 3600);
    EXPECT_EQ(edt->standard, -5 * 3600);
    EXPECT_EQ(prep::zone_offsets("AKDT")->standard, -9 * 3600);
    EXPECT_FALSE(prep::zone_offsets("CEST"));
    EXPECT_EQ(prep::zone_names(-6 * 3600), "CST and CDT");

    // The form found must also fit the calendar and the clock. Hour 24 is allowed and hour 25 is
    // not, 31 June is refused, and so is a minute of 60. The ten digits 1262304000 would read as
    // month 30, so they are not taken for a stamp. A date without a time, or with an hour of one
    // digit, gives no form either.
    struct Compact {
        const char* text;
        const char* form;
    } compact[] = {
        {"2010060100", "%Y%m%d%H"},      {"201006010010", "%Y%m%d%H%M"}, {"20100601 01:00", "%Y%m%d %H:%M"},
        {" 2010060124 ", "%Y%m%d%H"},    {"2010063100", ""},             {"2010060125", ""},
        {"1262304000", ""},              {"201006010060", ""},           {"20100601 1:00", ""},
        {"2010-06-01", ""},              {"20100601", ""},               {"2010060100.5", ""},
    };
    for (const Compact& c : compact) EXPECT_EQ(prep::compact_form(c.text), c.form) << c.text;
}

}  // namespace
