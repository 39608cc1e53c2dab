// The quick reading of the common rain line against the general reading: on every line the quick
// reading either hands the line over or gives the very record, counts and reports of the general
// one. The stamp reader against the general timestamp readers, and a long file read in blocks
// against the same file read line by line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "records/file_blocks.h"
#include "records/lines.h"
#include "records/report.h"
#include "delimited.h"
#include "diagnostics.h"
#include "hours.h"
#include "program.h"
#include "rain_file.h"
#include "series.h"
#include "timestamp.h"

namespace prep {
namespace {

using support::ScratchFolder;

struct LineCase {
    const char* line;
    bool quick;  // the quick reading decides the line
};

struct FileCase {
    const char* name;
    std::string header;                    // the first lines of the file, down to the header
    std::vector<std::string> missing;      // the user's missing-value markers
    const char* form;                      // --time-format, or nullptr for ISO 8601
    std::vector<LineCase> lines;
};

const FileCase files[] = {
    {"comma, ISO 8601",
     "Timestamp,Rain (mm),Air T (C)\n2004-07-14 15:30:00,0.2,12.5\n",
     {"999"},
     nullptr,
     {{"2004-07-14 15:31:00,0.0,12.5", true},
      {"2004-07-14 15:32,1.25,12.5", true},
      {"2004-07-14T15:33:00Z,0.1,12.5", true},
      {"2004-07-14T15:34:00-05:00,0.1,12.5", true},
      {"2004-07-14T15:34:00+14:00,0.1", true},
      {"2004-07-14 24:00:00,0,1", true},
      {" 2004-07-14 15:35:00 , 0.3 ,x", true},
      {"2004-07-14 15:36:00,7,", true},
      {"2004-07-14 15:37:00,999,1", true},        // the user's marker, as a number
      {"2004-07-14 15:37:00,-1,1", false},
      {"2004-07-14 15:38:00,-9999,1", false},     // a sign: the general reader
      {"2004-07-14 15:38:00,-0.5,1", false},
      {"2004-07-14 15:39:00,NA,1", false},        // a missing-value word
      {"2004-07-14 15:39:00,,1", false},          // a blank depth cell
      {"2004-07-14 15:39:00,,Logged", false},     // a logger's event row
      {"2004-07-14 15:40:00,1e-1,1", false},
      {"2004-07-14 15:40:00,12345678,1", false},
      {"2004-07-14 15:40:00,0.1x,1", false},      // no number: a report
      {"\"2004-07-14 15:41:00\",0.1,1", false},   // quotes
      {"2004-07-14 15:41:00,\"0,1\",1", false},
      {"2004-07-14 15:42:00,0.1,\"a,b\"", true},  // a quote after the chosen cells changes nothing
      {"2004-07-14 15:42:00,0.1,\"a,b", false},   // but a quoted cell that the line end cuts: refused
      {"2004-07-14 15:42:00,0.1,\"a\"\"", false},
      {"2004-07-14 15:42:00,0.1,x\"y,\"z", false},
      {"2004-07-14 15:42:00,0.1,\"a\"\",\"\"b\"", true},
      {"2004-07-14 15:42:00,0.1,a note long enough that the line is read by the general cut, \"and then", false},
      {"2004-07-14 15:42:00,0.1,a note that makes the line longer than the lines read at once", true},
      {"2004-07-14 15:42:00,0.1\r,1", true},
      {"2004-07-14 15:42:60,0.1,1", false},       // a leap second
      {"2004-07-14 25:00:00,0.1,1", false},
      {"2004-07-14 24:01:00,0.1,1", false},
      {"2004-02-30 10:00:00,0.1,1", false},
      {"2004-7-14 10:00:00,0.1,1", false},
      {"2004-07-14t10:00:00,0.1,1", false},
      {"2004-07-14 10:00:00.5,0.1,1", false},
      {"2004-07-14 10:00:00 Z,0.1,1", false},
      {"2004-07-14T10:00:00+15:00,0.1,1", false},
      {"2004-07-14,0.1,1", false},                // a date alone
      {"2004-07-14 10:00:00", false},             // too few cells
      {"# a comment,0.1", false},
      {"   ", false},
      {",,", false},
      {"", false}}},
    {"semicolons and decimal commas",
     "Zeit;Niederschlag (mm)\n2004-07-14 10:30;1,27\n",
     {},
     nullptr,
     {{"2004-07-14 10:31;1,27", true},
      {"2004-07-14 10:32;0.5", true},
      {"2004-07-14 10:33;0,0", true},
      {"2004-07-14 10:34;1,2,3", false},
      {"2004-07-14 10:35;-9999", false}}},
    {"a US-style form with a logger's record numbers",
     "\"Plot Title: Gauge\"\n\"#\",\"Date Time, GMT-05:00\",\"Rain, in\",\"Logged\"\n1,07/14/04 02:00:00 PM,0,\n",
     {},
     "%m/%d/%y %I:%M:%S %p",
     {{"2,07/14/04 02:01:00 PM,0.01,", true},
      {"3,07/14/04 12:00:00 AM,0.01,", true},
      {"4,07/14/04 12:30:00 pm,0.01,", true},
      {"5,07/15/04 01:00:00 AM,0.02,", true},
      {"6,7/15/04 01:00:00 AM,0.02,", false},   // another width
      {"7,07/15/04 13:00:00 PM,0.02,", false},
      {"8,07/15/04 00:00:00 AM,0.02,", false},
      {"9,07/15/04 01:00:00 A.M.,0.02,", false},
      {"10,07/15/04  01:00:00 AM,0.02,", false},
      {"11,07/15/04 01:00:00 AM,,Logged", false},
      {"12,13/15/04 01:00:00 AM,0.02,", false}}},
    {"a form with the clock first",
     "time,rain\n10:30 14.07.2004,0.2\n",
     {},
     "%H:%M %d.%m.%Y",
     {{"10:31 14.07.2004,0.2", true}, {"10:32 15.07.2004,0.2", true}, {"24:00 15.07.2004,0", true}, {"10:33 31.02.2004,0.2", false}}},
    {"blanks, with a date and a clock column",
     "date time rain\n2004-07-14 10:30 2.54\n",
     {},
     nullptr,
     {{"2004-07-14 10:31 0.2", true},
      {"  2004-07-14\t10:32   0.2  ", true},
      {"2004-07-14 10:33:30 0.2", true},
      {"2004-07-14 3:05 0.2", false},
      {"2004-07-14 10:34", false}}},
    {"tabs, with a date and a 12-hour clock column",
     "Date\tTime\tRain\n2004-07-14\t3:05 PM\t0.2\n",
     {},
     nullptr,
     {{"2004-07-14\t3:06 PM\t0.2", false}, {"2004-07-14\t15:07\t0.2", true}, {"2004-07-14\t\t0.2", false}}},
    // The archives: rows of the station read, with their flags, zones and padded cells, are common
    // lines; another station's rows, values that are not numbers and signs go to the general reading.
    {"a NOAA export",
     "STATION,STATION_NAME,DATE,HPCP,Measurement Flag,Quality Flag\nCOOP:1,RIVERTON,20100601 01:00,0.00,g, \n",
     {},
     nullptr,
     {{"COOP:1,RIVERTON,20100601 02:00,0.12, , ", true},
      {"COOP:1,RIVERTON,20100601 03:00,0.00,T,", true},
      {"COOP:1,RIVERTON,20100601 04:00,999.99,[,Q", true},
      {"COOP:1,RIVERTON,20100601 05:00,1.31,A, ", true},
      {"COOP:1,RIVERTON,20100601 06:00,99999,},", true},
      {"COOP:1,RIVERTON,20100601 07:00,0.10", false},          // no flag cells
      {"COOP:1,RIVERTON,20100601 24:00,0.10, , ", true},
      {"COOP:1,RIVERTON,20100601 7:00,0.10, , ", false},       // another width of the clock
      {"COOP:2,LAKEVIEW,20100601 08:00,0.10, , ", false},      // another station
      {"COOP:1,RIVERTON,2010060109:00,0.10, , ", false}}},
    {"an NWIS RDB file",
     "# site\nagency_cd\tsite_no\tdatetime\ttz_cd\t1_00045\t1_00045_cd\n5s\t15s\t20d\t6s\t14n\t10s\n"
     "USGS\t40\t2010-11-07 00:55\tCDT\t0.00\tA\n",
     {},
     nullptr,
     {{"USGS\t40\t2010-11-07 01:00\tCDT\t0.02\tA", true},
      {"USGS\t40\t2010-11-07 01:00\tCST\t0.01\tP", true},
      {"USGS\t40\t2010-11-07 01:05\tCST\t0.01\t", true},
      {"USGS\t40\t2010-11-07 01:10\tCST\tEqp\t", false},
      {"USGS\t40\t2010-11-07 01:15\tXST\t0.01\tA", false},
      {"USGS\t41\t2010-11-07 01:15\tCST\t0.01\tA", false},
      {"5s\t15s\t20d\t6s\t14n\t10s", false}}},
    {"a DWD product",
     "STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor\n          3;199912312350;    3;   0;   0.00;   0;eor\n",
     {},
     nullptr,
     {{"          3;200001010000;    3;  10;   0.40;   1;eor", true},
      {"          3;199912312340;    3;  10;   0,40;   1;eor", true},
      {"          3;200001010010;    3;   0;   -999;   0;eor", false},
      {"         03;200001010020;    3;   0;   0.00;   0;eor", false}}},
};

TEST(QuickLines, TheQuickReadingGivesTheGeneralRecordOrHandsOver) {
    ScratchFolder dir("rnfprep-lines");
    int stamp_first = 0;  // lines read without cutting their cells
    for (const FileCase& f : files) {
        dir.write({{"rain.csv", f.header}});
        RainFileSetup setup;
        setup.path = (dir.path() / "rain.csv").string();
        setup.missing = f.missing;
        std::string why;
        if (f.form != nullptr) {
            setup.format = TimeFormat::compile(f.form, why);
            setup.format_text = f.form;
        }
        Diagnostics diag;
        RainFile rain(setup, diag);
        ASSERT_EQ(rain.prepare(), 0) << f.name;
        for (const LineCase& c : f.lines) {
            RainFile::Scan quick = rain.scan(), general = rain.scan();
            RainRecord q, g;
            const bool q_took = rain.quick_record(c.line, 7, q, quick);
            const bool g_took = rain.record_of(c.line, 7, g, general);
            EXPECT_EQ(q_took, c.quick) << f.name << ": " << c.line;
            // The one-pass cut of the same line as a block holds it, its line end and more bytes after
            // it: the cells of the cut above, and then the same record.
            for (const char* end : {"\n", "\r\n"}) {
                const std::string held = std::string(c.line) + end + std::string(short_line, ',');
                RainFile::Scan once = rain.scan();
                const std::size_t n = cut_short_line(held.data(), held.size(), rain.layout().separator, once.quick_cells);
                const bool plain_line = rain.layout().separator != Separator::blanks && c.line[0] != ' ' && c.line[0] != '#' &&
                                        std::string_view(c.line).find('"') == std::string_view::npos &&
                                        held.find('\n') < short_line;
                EXPECT_TRUE(n != 0 || !(c.quick && plain_line)) << f.name << ": the common line " << c.line << " is not cut at once";
                if (n == 0) continue;
                EXPECT_EQ(n, std::strlen(c.line) + std::strlen(end)) << c.line;
                std::vector<std::string_view> cells(once.quick_cells.size());
                ASSERT_TRUE(cut_plain_cells(c.line, rain.layout().separator, cells)) << c.line;
                EXPECT_EQ(once.quick_cells, cells) << c.line;
                RainRecord o, f;
                RainFile::Scan first = rain.scan();
                if (const std::size_t k = rain.stamp_first_line(held.data(), held.size(), 7, f, first); k != 0) {
                    EXPECT_EQ(k, n) << c.line;
                    ASSERT_TRUE(q_took) << c.line;
                    EXPECT_EQ(f.time, q.time) << c.line;
                    EXPECT_EQ(f.depth, q.depth) << c.line;
                    EXPECT_EQ(first.counts.data_lines, 1) << c.line;
                    ++stamp_first;
                }
                ASSERT_EQ(rain.quick_cells_record(7, o, once), q_took) << c.line;
                if (q_took) {
                    EXPECT_EQ(o.time, q.time) << c.line;
                    EXPECT_EQ(o.depth, q.depth) << c.line;
                }
            }
            if (!q_took) {
                EXPECT_EQ(quick.counts.data_lines + quick.counts.separator_lines + quick.counts.logger_events, 0) << c.line;
                EXPECT_TRUE(quick.findings.empty()) << c.line;
                continue;
            }
            ASSERT_TRUE(g_took) << f.name << ": " << c.line;
            EXPECT_TRUE(general.findings.empty()) << c.line;
            EXPECT_EQ(q.line, g.line) << c.line;
            EXPECT_EQ(q.time, g.time) << f.name << ": " << c.line;
            EXPECT_EQ(q.depth, g.depth) << f.name << ": " << c.line;
            EXPECT_EQ(q.logger_event, g.logger_event) << c.line;
            EXPECT_EQ(q.flag, g.flag) << c.line;
            EXPECT_EQ(quick.counts.data_lines, general.counts.data_lines) << c.line;
            EXPECT_EQ(quick.counts.read_rows, general.counts.read_rows) << c.line;
            EXPECT_EQ(quick.counts.traces, general.counts.traces) << c.line;
            EXPECT_EQ(quick.counts.measurement.text() + quick.counts.quality.text() + quick.counts.qualifiers.text(),
                      general.counts.measurement.text() + general.counts.quality.text() + general.counts.qualifiers.text())
                << c.line;
        }
    }
    EXPECT_GE(stamp_first, 10);
}

// The stamp reader keeps the day of the last date it read: a run of texts whose dates change and
// repeat, read by one reader, gives what the general readers give text by text.
TEST(QuickLines, TheStampReaderReusesADateOnlyWhenItsBytesAreTheSame) {
    struct Run {
        const char* form;  // nullptr for ISO 8601
        int decided;       // the texts the stamp reader reads itself
        std::vector<const char*> texts;
    };
    const Run runs[] = {
        {nullptr, 9,
         {"2004-07-14 23:59", "2004-07-15 00:00", "2004-07-15 00:01:30", "2004-07-14 23:59", "2004-02-29 12:00", "2005-02-29 12:00",
          "2004-02-29 12:00Z", "1999-12-31T23:00:00+01:00", "2000-01-01T00:00:00Z", "2000-01-01 24:00:00", "2000-01-01 24:00:01",
          "2000-01-01 23:60:00", "2000-01-01 23:59:60", "2000-01-01 2x:00:00"}},
        {"%m/%d/%y %I:%M:%S %p", 6,
         {"07/14/04 11:59:59 PM", "07/15/04 12:00:00 AM", "07/15/04 12:00:01 AM", "07/15/68 01:00:00 PM", "07/15/69 01:00:00 PM",
          "02/29/01 01:00:00 PM", "07/15/69 01:00:00 PM"}},
        {"%Y%m%d%H%M", 3, {"200407142359", "200407150000", "200402300000", "200407150001"}},
        {"%d.%m.%Y %H:%M", 3, {"14.07.2004 10:30", "14.07.2004 10:31", "15.07.2004 10:30", "1.07.2004 10:30"}},
    };
    for (const Run& run : runs) {
        std::string why;
        const auto form = run.form ? TimeFormat::compile(run.form, why) : std::nullopt;
        StampReader reader = form ? StampReader(*form) : StampReader();
        int decided = 0;
        for (const char* t : run.texts) {
            Stamp quick, general;
            const bool general_read = form ? form->parse(t, general) : parse_iso(t, general);
            if (!reader.read(t, quick)) continue;
            ++decided;
            ASSERT_TRUE(general_read) << t;
            EXPECT_EQ(quick.day, general.day) << t;
            EXPECT_EQ(quick.second, general.second) << t;
            EXPECT_EQ(quick.offset, general.offset) << t;
            EXPECT_EQ(quick.has_clock, general.has_clock) << t;
        }
        EXPECT_EQ(decided, run.decided) << (run.form ? run.form : "ISO 8601");
    }
}

// Every clock of a day (and hours, minutes and seconds past their ranges), and every byte in each
// place of a clock, after a text of the same date: the stamp reader gives what parse_iso gives, and
// reads every clock that parse_iso reads but a leap second.
TEST(QuickLines, TheStampReaderReadsEveryClockOfADayAsTheGeneralReaderDoes) {
    StampReader reader;
    Stamp first;
    ASSERT_TRUE(reader.read("2004-07-14 12:00:00", first));
    int decided = 0, leap_seconds = 0;
    auto check = [&](const char* text) {
        Stamp quick, general;
        const bool general_read = parse_iso(text, general);
        if (!reader.read(text, quick)) {
            if (general_read) ++leap_seconds;
            return;
        }
        ++decided;
        ASSERT_TRUE(general_read) << text;
        EXPECT_EQ(quick.day, general.day) << text;
        EXPECT_EQ(quick.second, general.second) << text;
        EXPECT_EQ(quick.offset, general.offset) << text;
        EXPECT_EQ(quick.has_clock, general.has_clock) << text;
    };
    char text[32];
    for (const char t : {' ', 'T'}) {
        for (int h = 0; h < 30; ++h) {
            for (int m = 0; m < 70; ++m) {
                for (int sec = 0; sec < 70; ++sec) {
                    std::snprintf(text, sizeof text, "2004-07-14%c%02d:%02d:%02d", t, h, m, sec);
                    check(text);
                }
            }
        }
    }
    EXPECT_EQ(decided, 2 * (24 * 60 * 60 + 1));  // 24:00:00 too
    EXPECT_EQ(leap_seconds, 2 * 24 * 60);          // hh:mm:60
    for (std::size_t at = 11; at < 19; ++at) {
        for (int c = 1; c < 256; ++c) {
            std::snprintf(text, sizeof text, "2004-07-14 13:45:27");
            text[at] = static_cast<char>(c);
            check(text);
        }
    }
    // The same without seconds, as archives write their stamps.
    decided = 0;
    for (const char t : {' ', 'T'}) {
        for (int h = 0; h < 30; ++h) {
            for (int m = 0; m < 70; ++m) {
                std::snprintf(text, sizeof text, "2004-07-14%c%02d:%02d", t, h, m);
                check(text);
            }
        }
    }
    EXPECT_EQ(decided, 2 * (24 * 60 + 1));
    for (std::size_t at = 10; at < 16; ++at) {
        for (int c = 1; c < 256; ++c) {
            std::snprintf(text, sizeof text, "2004-07-14 13:45");
            text[at] = static_cast<char>(c);
            check(text);
        }
    }
}

// A logger export of many blocks: one line a minute ("YYYY-MM-DD HH:MM:SS", the depth, the air
// temperature), most depths "0.0", with depths of every width, missing values, lines ending in CRLF,
// lines without the last cell or with a long one, blank lines, a duplicate, and a jump back in time.
std::string minute_export(int lines) {
    std::string text = "Timestamp,Rain (mm),Air T (C)\n";
    static const char* const depths[] = {"0.25", "1234567", "12345678", "0", "7.", ".5", "0.1", "NA", "-1", "3e1"};
    char line[160];
    long t = 1000;  // minutes from 2004-01-01 00:00
    for (int i = 0; i < lines; ++i) {
        t += i % 20011 == 7 ? 0 : i % 30011 == 9 ? -300 : 1;
        const long day = t / 1440, minute = t % 1440;
        const int month = 1 + static_cast<int>(day / 28 % 12), year = 2004 + static_cast<int>(day / (28 * 12));
        const char* depth = i < 3000 ? "NA" : i % 997 == 0 ? depths[i / 997 % 10] : i % 7 == 0 ? "0.2" : "0.0";
        const char* rest = i % 11 == 0 ? "\r\n" : i % 13 == 0 ? "\n" : i % 17 == 0 ? ",a note longer than the bytes read at once\n" : ",12.5\n";
        std::snprintf(line, sizeof line, "%04d-%02d-%02d %02ld:%02ld:%s,%s%s", year, month, 1 + static_cast<int>(day % 28), minute / 60,
                      minute % 60, i % 101 == 0 ? "30" : "00", depth, rest);
        text += line;
        if (i % 9973 == 5) text += "\n";
    }
    return text;
}

// A file of many blocks, with lines ending in CRLF, blank lines, quoted cells, a cell that is no
// number and one that is no time here and there.
std::string noted_export(int lines) {
    std::string text = "# Station X\nTimestamp,Rain (mm),Note\n";
    char line[96];
    for (int i = 0; i < lines; ++i) {
        const int day = 1 + i / 1440 % 28, minute = i % 1440;
        const int month = 1 + i / (1440 * 28) % 12, year = 2004 + i / (1440 * 28 * 12);
        if (i % 9973 == 5) {
            text += "\n";
        } else if (i % 7919 == 3) {
            std::snprintf(line, sizeof line, "\"%04d-%02d-%02d %02d:%02d\",\"0,2\",q\r\n", year, month, day, minute / 60, minute % 60);
            text += line;
        } else if (i % 50021 == 11) {
            std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d,wet,\n", year, month, day, minute / 60, minute % 60);
            text += line;
        } else if (i % 60013 == 17) {
            text += "yesterday,0.1,\n";
        } else {
            std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d,%d.%d,%s", year, month, day, minute / 60, minute % 60,
                          i % 3, i % 10, i % 2 ? "a\n" : "b\r\n");
            text += line;
        }
    }
    return text;
}

// The records of the file's lines read one by one after the header line, and the scan that read them.
std::vector<RainRecord> records_line_by_line(const RainFile& rain, const std::string& text, RainFile::Scan& scan) {
    std::vector<RainRecord> records;
    std::size_t p = 0;
    long no = 1;
    for (long h = 0; h < rain.layout().header_line; ++h, ++no) p = text.find('\n', p) + 1;
    for (; p < text.size(); ++no) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        std::string_view l(text.data() + p, e - p);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        RainRecord r;
        if (rain.read_record(l, no, r, scan)) records.push_back(r);
        p = e + 1;
    }
    return records;
}

// The setup of the exports above, by the column names: the file rain.csv in dir.
RainFileSetup timestamp_and_rain(const ScratchFolder& dir) {
    RainFileSetup setup;
    setup.path = (dir.path() / "rain.csv").string();
    setup.time = "Timestamp";
    setup.depth = "Rain (mm)";
    return setup;
}

struct BlockCase {
    const char* name;
    std::string text;
    int errors;   // at least, reported by the reading
    bool summed;  // most records are summed ahead (no block of the noted export is: each holds a report)
    bool reread;  // the sums of some block are read again
};

std::vector<BlockCase> block_cases() {
    return {{"noted", noted_export(120000), 3, false, false}, {"minute", minute_export(120000), 0, true, true}};
}

// The records that streaming the file hands on are those of its lines read one by one, in the order
// of the file, with the same lines and counts.
void expect_blocks_give_its_lines(const std::string& text, const std::string& name, int errors) {
    ScratchFolder dir("rnfprep-blocks");
    dir.write({{"rain.csv", text}});
    const RainFileSetup setup = timestamp_and_rain(dir);
    Diagnostics diag;
    RainFile rain(setup, diag);
    ASSERT_EQ(rain.prepare(), 0) << name;
    RainFile::Scan scan = rain.scan();
    const std::vector<RainRecord> expected = records_line_by_line(rain, text, scan);
    std::vector<RainRecord> got;
    auto take = [&](std::span<const RainRecord> run, long line_base) {
        for (RainRecord r : run) {
            r.line += line_base;
            got.push_back(r);
        }
    };
    ASSERT_EQ(rain.stream(take, nullptr), 0) << name;
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].line, expected[i].line) << name << " " << i;
        ASSERT_EQ(got[i].time, expected[i].time) << name << " line " << got[i].line;
        ASSERT_EQ(got[i].depth, expected[i].depth) << name << " line " << got[i].line;
    }
    EXPECT_EQ(rain.counts().data_lines, scan.counts.data_lines) << name;
    EXPECT_EQ(rain.counts().separator_lines, scan.counts.separator_lines) << name;
    EXPECT_EQ(diag.errors(), static_cast<int>(scan.findings.size())) << name;
    EXPECT_GE(diag.errors(), errors) << name;
}

// Files of many blocks: the records handed on are those of their lines read one by one, in the order
// of the file, with the same lines and counts.
TEST(QuickLines, AFileReadInBlocksGivesTheRecordsOfItsLinesInOrder) {
    for (const BlockCase& c : block_cases()) expect_blocks_give_its_lines(c.text, c.name, c.errors);
}

// The same in blocks of a few lines, of a few dozen and of a few thousand, with notes longer than a
// block here and there: a line is read by the block it starts in, however many blocks it runs through.
TEST(QuickLines, BlocksOfAnySizeGiveTheRecordsOfItsLines) {
    std::string noted = "Timestamp,Rain (mm),Note\n";
    for (int i = 0; i < 9000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "2004-%02d-%02d %02d:%02d,0.%d,", 1 + i / 1440 % 12, 1 + i / 60 % 24 + 1, i / 60 % 24, i % 60, i % 10);
        noted += line;
        noted += (i % 97 == 5 ? std::string(3000 + i % 7, 'n') : std::string("ok")) + (i % 3 ? "\n" : "\r\n");
    }
    const std::pair<std::string, std::string> files[] = {
        {"minute", minute_export(9000)}, {"noted", noted_export(9000)}, {"long notes", noted}};
    for (const std::size_t block : {97, 1500, 70000}) {
        rec::detail::set_block_bytes(block);
        for (const auto& [name, text] : files) expect_blocks_give_its_lines(text, name + ", blocks of " + std::to_string(block), 0);
        rec::detail::set_block_bytes(0);
    }
}

// The same files summed ahead as their blocks are read: the very hours, counts and reports of the
// records added one by one; missing values at the start and a jump back in time make blocks whose
// sums the store cannot take whole, which read their records again.
TEST(QuickLines, BlocksSummedAheadAsTheyAreReadSumAsSingleRecordsDo) {
    for (const BlockCase& c : block_cases()) {
        ScratchFolder dir("rnfprep-ahead");
        dir.write({{"rain.csv", c.text}});
        const RainFileSetup setup = timestamp_and_rain(dir);
        ReadingSetup reading;
        reading.interval = 60;
        const Place depth{"f", 0, 2, "rain"}, time{"f", 0, 1, "time"};

        Diagnostics one_diag;
        HourStore one_hours;
        Series one(reading, one_hours, one_diag, depth, time);
        std::size_t findings = 0;  // the reading's reports
        {
            Diagnostics prepared;  // the reports of the lines the sample reads, found again below
            RainFile rain(setup, prepared);
            ASSERT_EQ(rain.prepare(), 0) << c.name;
            RainFile::Scan scan = rain.scan();
            for (const RainRecord& r : records_line_by_line(rain, c.text, scan)) one.add(r);
            findings = scan.findings.size();
        }

        Diagnostics diag;
        HourStore hours;
        Series series(reading, hours, diag, depth, time);
        RainFile rain(setup, diag);
        ASSERT_EQ(rain.prepare(), 0) << c.name;
        int rereads = 0;
        std::size_t summed = 0, kept = 0;  // records summed ahead in stretches, and kept
        const RainFile::Ahead ahead{[&](std::span<const RainRecord> records, SumsAhead& sums) { series.sum_ahead(records, sums); },
                                    [&](std::span<const RainRecord> records, long line_base, const SumsAhead& sums) {
                                        kept += records.size();
                                        for (const SummedStretch& s : sums.stretches) summed += s.records;
                                        SumsAhead counted = sums;
                                        counted.reread = [&] {
                                            ++rereads;
                                            return sums.reread();
                                        };
                                        series.add_run(records, counted, line_base);
                                    }};
        ASSERT_EQ(rain.stream([&](std::span<const RainRecord> run, long line_base) { series.add_run(run, line_base); }, nullptr, &ahead), 0)
            << c.name;
        ASSERT_EQ(one_hours.first(), hours.first()) << c.name;
        ASSERT_EQ(one_hours.last(), hours.last()) << c.name;
        for (std::int64_t h = one_hours.first(); h <= one_hours.last(); ++h) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(one_hours.depth(h)), std::bit_cast<std::uint32_t>(hours.depth(h))) << c.name << ", hour " << h;
            ASSERT_EQ(one_hours.state(h), hours.state(h)) << c.name << ", hour " << h;
        }
        const SeriesCounts &a = one.counts(), &b = series.counts();
        EXPECT_EQ(a.records, b.records) << c.name;
        EXPECT_EQ(a.equal_duplicates, b.equal_duplicates) << c.name;
        EXPECT_EQ(a.missing_records, b.missing_records) << c.name;
        EXPECT_EQ(a.first, b.first) << c.name;
        EXPECT_EQ(a.last, b.last) << c.name;
        EXPECT_EQ(one_diag.errors() + static_cast<int>(findings), diag.errors()) << c.name;
        EXPECT_EQ(one_diag.warnings(), diag.warnings()) << c.name;
        EXPECT_EQ(rereads > 0, c.reread) << c.name << ": " << rereads << " blocks read again";
        EXPECT_EQ(summed > 10 * kept, c.summed) << c.name << ": " << summed << " records summed ahead, " << kept << " kept";
    }
}

// A rain file cut by another process while it is read: the reading ends with the report that the file
// shrank, and hands on no record of the bytes after the cut, whether the file is cut before its blocks
// are read, while they are read (the readers then meet reads that return nothing), or while its first
// lines are read one by one. The file is cut from the reading's own hand-on, so the moment is the same
// on every run.
TEST(QuickLines, AFileThatShrinksWhileItIsReadIsRefused) {
    rec::set_program("rnfprep", rec::Flavour::leading_zero);
    const std::string text = minute_export(600000);  // about 24 MB: more blocks than the readers hold at once
    struct Cut {
        const char* name;
        int at_take;        // cut as the take-th run is handed on (the first is the sample's)
        std::size_t keep;   // the bytes kept
    };
    const Cut cuts[] = {
        {"before the blocks are read", 1, text.size() / 2},
        {"while the blocks are read", 2, text.size() * 3 / 4 + 7},
        {"to nothing while the blocks are read", 2, 0},
    };
    for (const Cut& c : cuts) {
        ScratchFolder dir("rnfprep-shrinks");
        dir.write({{"rain.csv", text}});
        const RainFileSetup setup = timestamp_and_rain(dir);
        Diagnostics diag;
        RainFile rain(setup, diag);
        ASSERT_EQ(rain.prepare(), 0) << c.name;
        RainFile::Scan scan = rain.scan();
        const std::vector<RainRecord> expected = records_line_by_line(rain, text, scan);
        ASSERT_TRUE(scan.findings.empty());
        int takes = 0;
        std::vector<RainRecord> got;
        auto take = [&](std::span<const RainRecord> run, long line_base) {
            if (++takes == c.at_take) {
                ASSERT_EQ(::truncate(setup.path.c_str(), static_cast<off_t>(c.keep)), 0);
            }
            for (RainRecord r : run) {
                r.line += line_base;
                got.push_back(r);
            }
        };
        testing::internal::CaptureStderr();
        const int status = rain.stream(take, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_EQ(err, "rnfprep: " + setup.path + ": cannot read the rain file: the file shrank from " + std::to_string(text.size()) +
                           " to " + std::to_string(c.keep) + " bytes while it was read\n")
            << c.name;
        // What was handed on are records of whole lines read before the cut, in the order of the file:
        // nothing of a line that the cut went through.
        ASSERT_LE(got.size(), expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].line, expected[i].line) << c.name << " " << i;
            ASSERT_EQ(got[i].time, expected[i].time) << c.name << " line " << got[i].line;
            ASSERT_EQ(got[i].depth, expected[i].depth) << c.name << " line " << got[i].line;
        }
        EXPECT_EQ(diag.errors(), 0) << c.name;
    }
    // The first lines, read one by one.
    ScratchFolder dir("rnfprep-shrinks");
    dir.write({{"rain.csv", text}});
    const std::string path = (dir.path() / "rain.csv").string();
    rec::LineReader reader;
    ASSERT_TRUE(reader.open(path));
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
    long lines = 1;
    while (reader.next(line)) ++lines;
    EXPECT_EQ(reader.error(), "the file shrank from " + std::to_string(text.size()) + " to 100000 bytes while it was read");
    EXPECT_LT(lines, 100000 / 20);
}

}  // namespace
}  // namespace prep
