// End-to-end tests of pluvsum: each case runs the real program in a scratch folder, with the two
// answers piped in on standard input, and compares the whole console output and the whole daily file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

// The header record: columns 1-7 and 30 are not copied (the "|" must not reach the output).
const std::string kHeader = "HOURLY WS-7 HOURLY RAIN 1998 |98 station 7, west branch\n";
const std::string kTitleEcho = "  WS-7 HOURLY RAIN 1998 98";

// Columns 13-123 of an hour record hold other fields of the data set that pluvsum skips.
std::string filler() {
    std::string f;
    while (f.size() < 111) f += "  41.7";
    f.resize(111);
    return f;
}

// One hour record, 129 columns: year, month, day and hour in I2 fields, rain in columns 124-129.
std::string hour(int yy, int mm, int dd, int hh, std::string_view rain) {
    char head[32];
    std::snprintf(head, sizeof head, " %02d %2d %2d %2d", yy, mm, dd, hh);
    std::string line = head;
    line += filler();
    line += std::string(6 - rain.size(), ' ');
    line += rain;
    return line + "\n";
}

// The hours from..to of one day, with the given amounts for some of them and 0.00 for the rest.
std::string day_of_hours(int yy, int mm, int dd, int from, int to,
                         std::vector<std::pair<int, std::string_view>> wet = {}) {
    std::string s;
    for (int h = from; h <= to; ++h) {
        std::string_view rain = "0.00";
        for (const auto& [wh, amount] : wet)
            if (wh == h) rain = amount;
        s += hour(yy, mm, dd, h, rain);
    }
    return s;
}

const std::string kPrompts =
    "\n"
    " Program reads file with hourly rain, outputs file with daily rain\n"
    " Runoff toolkit rain converter, December 2026\n"
    "\n"
    " Enter rain file name (up to 42 characters): "
    " Enter output file name (up to 42 characters): ";

// The console of a run that reads kHeader and converts to the given daily records: the header
// echo's first "/" ends the line that the second prompt left open.
std::string console_of(const std::string& days) {
    return kPrompts + "\n" + kTitleEcho + "\n\n" + days + "  Program ended\n";
}
std::string daily_file_of(const std::string& days) { return "\n" + kTitleEcho + "\n\n" + days; }

// ---------------------------------------------------------------------------------------------
// Running the program

using support::Result;
using support::slurp;

// The program's folder for one case, removed with everything in it.
class Scratch {
public:
    const fs::path& dir() const { return folder_.path(); }
    void put(const std::string& name, const std::string& text) const { support::spill(dir() / name, text); }
    std::optional<std::string> get(const std::string& name) const {
        if (!folder_.has(name)) return std::nullopt;
        return folder_.file(name);
    }
    std::vector<std::string> files() const {
        const std::set<std::string> names = folder_.names();
        return {names.begin(), names.end()};
    }

    // Runs pluvsum in the folder with `answers` on standard input (none at all for std::nullopt).
    Result run(const std::optional<std::string>& answers, const std::vector<std::string>& args = {}) const {
        return support::run_program(PLUVSUM_BIN, dir(), args, answers);
    }

private:
    support::ScratchFolder folder_{"pluvsum_test"};
};

const std::string kAnswers = "rain.txt\ndaily.txt\n";

// ---------------------------------------------------------------------------------------------
// Conversions that end normally: the whole console and the whole daily file.

struct Conversion {
    const char* name;
    std::string records;  // hour records after kHeader
    std::string days;     // the daily records expected, in the file and on the console
    std::string err = {}; // the warnings expected
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class PluvsumConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(PluvsumConversion, WritesDailyFileAndConsole) {
    const Conversion& c = GetParam();
    for (std::size_t at = 0, end; (end = c.days.find('\n', at)) != std::string::npos; at = end + 1)
        ASSERT_EQ(end - at, 21u) << "a daily record has 21 columns: " << c.days.substr(at, end - at);
    Scratch s;
    s.put("rain.txt", kHeader + c.records);
    const Result r = s.run(kAnswers);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, console_of(c.days));
    EXPECT_EQ(s.get("daily.txt"), daily_file_of(c.days));
    EXPECT_EQ(s.get("rain.txt"), kHeader + c.records) << "the rain file must be left as it was";
}

const Conversion kConversions[] = {
    {"HeaderOnly", "", ""},
    {"FullDayIsSummedAndDatedByHour24",
     day_of_hours(98, 1, 14, 1, 24, {{3, "0.10"}, {4, "0.25"}, {10, "0.05"}}),
     " 98  1 14 98014  10.2\n"},
    {"DayOfHours6And24", hour(98, 1, 15, 6, "0.20") + hour(98, 1, 15, 24, "0.30"),
     " 98  1 15 98015  12.7\n"},
    // 0.0, 0.02 and 0.5 inch: no zero before the point, right-aligned in columns 17-21.
    {"SmallTotals",
     hour(98, 1, 1, 24, "0.00") + hour(98, 1, 2, 24, "0.02") + hour(98, 1, 3, 24, "0.50"),
     " 98  1  1 98001    .0\n"
     " 98  1  2 98002    .5\n"
     " 98  1  3 98003  12.7\n"},
    // Hour 25 closes its day like 24; the next record starts a new day.
    {"Hour25ClosesTheDay",
     hour(98, 1, 16, 1, "0.10") + hour(98, 1, 16, 25, "0.10") + hour(98, 1, 17, 24, "0.01"),
     " 98  1 16 98016   5.1\n"
     " 98  1 17 98017    .3\n"},
    // Millimetres are the single-precision product of inches and 25.4: 2.25 in gives 57.1499977 and
    // 3.25 in 82.5499954 (a product carried in double precision would write 57.2 and 82.6).
    {"SinglePrecisionMillimetres", hour(98, 6, 1, 24, "2.25") + hour(98, 6, 2, 24, "3.25"),
     " 98  6  1 98152  57.1\n"
     " 98  6  2 98153  82.5\n"},
    // A change of date does not close a day: both dates go into one record dated by the closing one.
    {"TwoDatesWithoutHour24",
     day_of_hours(98, 1, 20, 1, 3, {{1, "0.10"}, {2, "0.10"}, {3, "0.10"}}) + hour(98, 1, 21, 1, "0.20") +
         hour(98, 1, 21, 24, "0.10"),
     " 98  1 21 98021  15.2\n"},
    {"UnfinishedLastDayIsDropped",
     day_of_hours(98, 2, 1, 1, 24, {{5, "0.04"}}) + day_of_hours(98, 2, 2, 1, 23, {{2, "1.00"}}),
     " 98  2  1 98032   1.0\n"},
    // 39.36 in is 999.7 mm; 39.37 in rounds to 1000.0 mm and does not fit; the missing marker 999.99
    // is added like any amount, with a warning.
    {"TotalsPast999Point9AreAsterisks",
     hour(98, 3, 1, 24, "39.36") + hour(98, 3, 2, 24, "39.37") + hour(98, 3, 3, 12, "0.01") +
         hour(98, 3, 3, 24, "999.99"),
     " 98  3  1 98060 999.7\n"
     " 98  3  2 98061 *****\n"
     " 98  3  3 98062 *****\n",
     "pluvsum: rain.txt: record 5: the missing-value marker 999.99 is added to the rain of the day 98 3 3 (year, "
     "month, day) like any amount (1 hour of that day holds it)\n"},
    // One warning for each day that holds the marker, naming its first such hour; none for a day
    // that is never written.
    {"MissingMarkerIsNamedOncePerDay",
     hour(98, 7, 1, 3, "999.99") + hour(98, 7, 1, 4, "999.99") + hour(98, 7, 1, 24, "0.00") +
         hour(98, 7, 2, 6, "0.10") + hour(98, 7, 2, 24, "999.99") + hour(98, 7, 3, 1, "999.99"),
     " 98  7  1 98182 *****\n"
     " 98  7  2 98183 *****\n",
     "pluvsum: rain.txt: record 2: the missing-value marker 999.99 is added to the rain of the day 98 7 1 (year, "
     "month, day) like any amount (2 hours of that day hold it)\n"
     "pluvsum: rain.txt: record 6: the missing-value marker 999.99 is added to the rain of the day 98 7 2 (year, "
     "month, day) like any amount (1 hour of that day holds it)\n"},
    // A date that is not a calendar date gets the code that its numbers give, with a warning; 29
    // February of year 00 is a calendar date.
    {"DatesThatAreNoCalendarDates",
     hour(98, 2, 29, 24, "0.00") + hour(98, 13, 1, 24, "0.00") + hour(0, 2, 29, 24, "0.00") +
         hour(98, 4, 31, 24, "0.00"),
     " 98  2 29 98060    .0\n"
     " 98 13  1 98366    .0\n"
     "  0  2 29    60    .0\n"
     " 98  4 31 98121    .0\n",
     "pluvsum: rain.txt: record 2: 98 2 29 (year, month, day) is not a calendar date; the day is written with "
     "the code 98060 that its numbers give\n"
     "pluvsum: rain.txt: record 3: 98 13 1 (year, month, day) is not a calendar date; the day is written with "
     "the code 98366 that its numbers give\n"
     "pluvsum: rain.txt: record 5: 98 4 31 (year, month, day) is not a calendar date; the day is written with "
     "the code 98121 that its numbers give\n"},
    // The two-digit year is the year of the leap test: 00 is a leap year, and a code of year 00 is
    // just the day of the year.
    {"DayCodesOfTwoDigitYears",
     hour(0, 12, 31, 24, "0.00") + hour(0, 3, 1, 24, "0.00") + hour(96, 3, 1, 24, "0.00") +
         hour(99, 12, 31, 24, "0.00"),
     "  0 12 31   366    .0\n"
     "  0  3  1    61    .0\n"
     " 96  3  1 96061    .0\n"
     " 99 12 31 99365    .0\n"},
    // A short record reads as if padded with blanks: a blank line is hour 0 with no rain and closes
    // nothing; a record cut after its hour field closes the day with no rain. One warning counts
    // the records that end before the rain field.
    {"ShortRecordsReadAsBlankPadded",
     hour(98, 4, 9, 1, "0.10") + "\n" + " 98  4  9 24\n",
     " 98  4  9 98099   2.5\n",
     "pluvsum: rain.txt: 2 hour records end before the rain field (columns 124-129); their rain is read as none\n"},
    // A file cut at column 100: every day has no rain, and one warning says why.
    {"RecordsCutBeforeTheRainField",
     [] {
         std::string cut;
         for (const std::string& h : {hour(98, 4, 9, 1, "0.10"), hour(98, 4, 9, 24, "0.10"), hour(98, 4, 10, 24, "1.10")})
             cut += h.substr(0, 100) + "\n";
         return cut;
     }(),
     " 98  4  9 98099    .0\n"
     " 98  4 10 98100    .0\n",
     "pluvsum: rain.txt: 3 hour records end before the rain field (columns 124-129); their rain is read as none\n"},
    // A record that ends inside the rain field is read as it stands, without a warning.
    {"RainFieldBegunIsNoCutRecord", hour(98, 4, 9, 24, "").substr(0, 123) + "0.1\n", " 98  4  9 98099   2.5\n"},
    // A rain field without a decimal point holds hundredths.
    {"RainWithoutPointIsHundredths", hour(98, 5, 1, 1, "12") + hour(98, 5, 1, 24, "1.5"),
     " 98  5  1 98121  41.1\n"},
};

INSTANTIATE_TEST_SUITE_P(Pluvsum, PluvsumConversion, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

// Records ended by CR LF, and a last record without a line end, read as the same records.
TEST(Pluvsum, ReadsCrLfRecordsAndLastRecordWithoutLineEnd) {
    const std::string records = day_of_hours(98, 6, 30, 23, 24, {{23, "0.30"}}) + hour(98, 7, 1, 24, "0.20");
    std::string crlf;
    for (char ch : kHeader + records) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    crlf.resize(crlf.size() - 2);
    Scratch s;
    s.put("rain.txt", crlf);
    const Result r = s.run("rain.txt\r\ndaily.txt\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string days = " 98  6 30 98181   7.6\n 98  7  1 98182   5.1\n";
    EXPECT_EQ(r.out, console_of(days));
    EXPECT_EQ(s.get("daily.txt"), daily_file_of(days));
}

// The bundled sample and its daily file, as docs/pluvsum.md shows them.
TEST(Pluvsum, ConvertsTheBundledSample) {
    Scratch s;
    s.put("hourly_sample.txt", slurp(fs::path(PLUVSUM_DATA) / "hourly_sample.txt"));
    const Result r = s.run("hourly_sample.txt\nsample_daily.txt\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string daily = slurp(fs::path(PLUVSUM_DATA) / "sample_daily.txt");
    EXPECT_EQ(s.get("sample_daily.txt"), daily);
    EXPECT_EQ(r.out, kPrompts + daily + "  Program ended\n");
}

// An existing daily file is replaced whole: nothing of its old, longer contents is left behind.
TEST(Pluvsum, ReplacesAnExistingDailyFileWhole) {
    Scratch s;
    s.put("rain.txt", kHeader + hour(98, 1, 15, 24, "0.50"));
    s.put("daily.txt", std::string(5000, 'x') + "\n");
    const Result r = s.run(kAnswers);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.get("daily.txt"), daily_file_of(" 98  1 15 98015  12.7\n"));
}

// Answers are their first 42 characters, without trailing blanks.
// An answer of up to 42 characters, once its trailing blanks and a carriage return are removed, is the
// name; a longer one, or one holding a NUL byte, names no file the user gave: refused before
// anything is opened.
TEST(Pluvsum, AnswersOfUpTo42CharactersAreTrimmedAndOthersRefused) {
    const std::string name42 = "rain_" + std::string(33, 'r') + ".txt";
    ASSERT_EQ(name42.size(), 42u);
    {
        Scratch s;
        s.put(name42, kHeader + hour(98, 1, 15, 24, "0.02"));
        const Result r = s.run(name42 + "   \r\ndaily.txt    \n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(s.get("daily.txt"), daily_file_of(" 98  1 15 98015    .5\n"));
        EXPECT_EQ(s.files(), (std::vector<std::string>{"daily.txt", name42}));
    }
    // A longer daily file name must not overwrite the file its first 42 characters name.
    const std::string daily42 = "daily_" + std::string(32, 'd') + ".txt";
    ASSERT_EQ(daily42.size(), 42u);
    struct Refused { std::string answers, err; } cases[] = {
        {name42 + "_ignored\ndaily.txt\n",
         "pluvsum: console input: record 1: the rain file name is longer than 42 characters (50 given)\n"},
        {name42 + "\n" + daily42 + "_new\n",
         "pluvsum: console input: record 2: the output file name is longer than 42 characters (46 given)\n"},
        {name42 + "\nda" + std::string(1, '\0') + "ily.txt\n",
         "pluvsum: console input: record 2: the output file name \"da\\0ily.txt\" holds a NUL byte\n"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.err);
        Scratch s;
        s.put(name42, kHeader + hour(98, 1, 15, 24, "0.02"));
        s.put(daily42, "an older daily file\n");
        const Result r = s.run(c.answers);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(s.files(), (std::vector<std::string>{daily42, name42}));
        EXPECT_EQ(s.get(daily42), "an older daily file\n");
    }
}

// What pluvsum does not take as the user may mean it is named on standard error, and the run goes on:
// a leading blank of an answer stays in the file name, and command-line arguments are not read.
TEST(Pluvsum, OddAnswersAndArgumentsAreNamedAndTheRunGoesOn) {
    Scratch s;
    s.put(" rain.txt", kHeader + hour(98, 1, 15, 24, "0.02"));
    const Result r = s.run(" rain.txt\n  daily.txt\n", {"rain.txt", "daily.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "pluvsum: command-line arguments are not used: \"rain.txt\" \"daily.txt\"\n"
              "pluvsum: console input: record 1: the rain file name \" rain.txt\" begins with a blank, which is "
              "kept as part of the name\n"
              "pluvsum: console input: record 2: the output file name \"  daily.txt\" begins with a blank, which is "
              "kept as part of the name\n");
    EXPECT_EQ(s.get("  daily.txt"), daily_file_of(" 98  1 15 98015    .5\n"));
    EXPECT_EQ(s.files(), (std::vector<std::string>{"  daily.txt", " rain.txt"}));
}

// ---------------------------------------------------------------------------------------------
// A malformed hour record ends the conversion there, as the end of the file would, with a warning.

struct Malformed {
    const char* name;
    std::string bad_record;
};

void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class PluvsumMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(PluvsumMalformed, EndsTheConversionWithAWarning) {
    // Record 1 is the header, 2-25 the first day, 26 the first hour of the next day, 27 the bad one;
    // a complete day after it must not be converted.
    const std::string records = day_of_hours(98, 1, 14, 1, 24, {{7, "0.50"}}) + hour(98, 1, 15, 1, "0.30") +
                                GetParam().bad_record + day_of_hours(98, 1, 16, 1, 24, {{1, "0.10"}});
    Scratch s;
    s.put("rain.txt", kHeader + records);
    const Result r = s.run(kAnswers);
    EXPECT_EQ(r.status, 0);
    const std::string days = " 98  1 14 98014  12.7\n";
    EXPECT_EQ(r.out, console_of(days));
    EXPECT_EQ(s.get("daily.txt"), daily_file_of(days));
    EXPECT_NE(r.err.find("pluvsum: rain.txt: record 27"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unfinished day is dropped"), std::string::npos) << r.err;
}

const Malformed kMalformed[] = {
    {"LetterInRain", hour(98, 1, 15, 2, "1x.5")},
    {"LetterInHour", " 98  1 15  a" + filler() + "  0.10\n"},
    {"LetterInYear", " 9x  1 15  2" + filler() + "  0.10\n"},
};

INSTANTIATE_TEST_SUITE_P(Pluvsum, PluvsumMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Rain files that are not plain files, and a standard input shared by several runs.

const std::string kTwoDays = day_of_hours(98, 3, 14, 1, 24, {{5, "0.50"}}) + day_of_hours(98, 3, 15, 1, 24, {{24, "1.25"}});
const std::string kTwoDaysOut = " 98  3 14 98073  12.7\n 98  3 15 98074  31.8\n";

// A rain file that is a FIFO, or a pipe given as /dev/fd/N as a shell's process substitution gives
// it, is read to its end when the writer closes it: pluvsum holds no write end of its own.
TEST(Pluvsum, ReadsARainFileFromAFifoOrAPipe) {
    for (const bool fifo : {true, false}) {
        Scratch s;
        int fds[2] = {-1, -1};
        if (fifo) {
            ASSERT_EQ(::mkfifo((s.dir() / "rain.fifo").c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::pipe(fds), 0);  // pluvsum inherits the read end
        }
        const std::string name = fifo ? "rain.fifo" : "/dev/fd/" + std::to_string(fds[0]);
        const pid_t writer = ::fork();
        if (writer == 0) {
            const int fd = fifo ? ::open((s.dir() / "rain.fifo").c_str(), O_WRONLY) : fds[1];
            if (!fifo) ::close(fds[0]);
            const std::string text = kHeader + kTwoDays;
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(ok ? 0 : 1);
        }
        if (!fifo) ::close(fds[1]);
        support::Launch how{{}, name + "\ndaily.txt\n"};
        how.timeout_ms = 10000;
        const Result r = support::run(PLUVSUM_BIN, s.dir(), how);
        if (!fifo) ::close(fds[0]);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        EXPECT_FALSE(r.timed_out) << (fifo ? "FIFO" : "pipe") << ": the read never met the end of the rain file";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(s.get("daily.txt"), daily_file_of(kTwoDaysOut)) << (fifo ? "FIFO" : "pipe");
    }
}

// A rain file that may not be changed at all (immutable) is read as any other.
TEST(Pluvsum, ReadsAnImmutableRainFile) {
    Scratch s;
    s.put("rain.txt", kHeader + kTwoDays);
    const int fd = ::open((s.dir() / "rain.txt").c_str(), O_RDONLY);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        if (fd >= 0) ::close(fd);
        GTEST_SKIP() << "cannot mark a file immutable here (needs root and a file system that keeps the flag)";
    }
    const Result r = s.run(kAnswers);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.get("daily.txt"), daily_file_of(kTwoDaysOut));
}

// Runs that take their answers one after the other from one file leave it just after the answers
// each has read, so that the next run finds its own.
TEST(Pluvsum, RunsSharingOneAnswerFileEachTakeTheirOwn) {
    Scratch s;
    s.put("rain.txt", kHeader + kTwoDays);
    const std::string twice = "rain.txt\ndaily1.txt\nrain.txt\ndaily2.txt\n";
    const std::string script = std::string("'") + PLUVSUM_BIN + "' > out1 && '" + PLUVSUM_BIN + "' > out2";
    const Result r = support::run_program("/bin/sh", s.dir(), {"-c", script}, twice);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.get("daily1.txt"), daily_file_of(kTwoDaysOut));
    EXPECT_EQ(s.get("daily2.txt"), daily_file_of(kTwoDaysOut));
    EXPECT_EQ(s.get("out1"), console_of(kTwoDaysOut));
    EXPECT_EQ(s.get("out2"), console_of(kTwoDaysOut));
}

// ---------------------------------------------------------------------------------------------
// Runs that are refused: exit status 2, a report on standard error, and no file made or changed.

TEST(Pluvsum, MissingRainFileIsReportedAndNotCreated) {
    Scratch s;
    const Result r = s.run("nosuch.txt\ndaily.txt\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompts);
    EXPECT_NE(r.err.find("nosuch.txt"), std::string::npos) << r.err;
    EXPECT_EQ(s.files(), std::vector<std::string>{});
}

// An empty rain file has no header record: the run stops before the daily file is written, and an
// existing daily file keeps its contents.
TEST(Pluvsum, RainFileWithoutHeaderLeavesTheDailyFileAlone) {
    Scratch s;
    s.put("rain.txt", "");
    s.put("daily.txt", "an earlier daily file\n");
    const Result r = s.run(kAnswers);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompts);
    EXPECT_NE(r.err.find("rain.txt"), std::string::npos) << r.err;
    EXPECT_EQ(s.get("daily.txt"), "an earlier daily file\n");
}

TEST(Pluvsum, OutputFileThatCannotBeOpenedIsReported) {
    Scratch s;
    s.put("rain.txt", kHeader + hour(98, 1, 15, 24, "0.50"));
    const Result r = s.run("rain.txt\nnodir/daily.txt\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompts);
    EXPECT_NE(r.err.find("nodir/daily.txt"), std::string::npos) << r.err;
    EXPECT_EQ(s.files(), std::vector<std::string>{"rain.txt"});
}

// An output answer that reaches the rain file, under any spelling, is refused before anything is
// written: the rain file is left whole.
class PluvsumOutputIsRainFile : public ::testing::TestWithParam<const char*> {};

TEST_P(PluvsumOutputIsRainFile, IsRefused) {
    Scratch s;
    const std::string rain = kHeader + day_of_hours(98, 1, 14, 1, 24, {{7, "0.50"}});
    s.put("rain.txt", rain);
    fs::create_directory(s.dir() / "sub");
    fs::create_symlink("rain.txt", s.dir() / "link.txt");
    const Result r = s.run(std::string("rain.txt\n") + GetParam() + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kPrompts);
    EXPECT_NE(r.err.find(std::string("pluvsum: ") + GetParam() + ": the output file is the rain file rain.txt"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(s.get("rain.txt"), rain);
    EXPECT_EQ(s.files(), (std::vector<std::string>{"link.txt", "rain.txt", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Pluvsum, PluvsumOutputIsRainFile,
                         ::testing::Values("rain.txt", "./rain.txt", "sub/../rain.txt", "link.txt"));

// The dialogue stops at the answer it cannot use: a blank one, or none when the input has ended.
struct BadDialogue {
    const char* name;
    std::optional<std::string> answers;
    std::string out;      // the console up to the prompt that got no usable answer
    std::string err_has;  // part of the report
};

void PrintTo(const BadDialogue& c, std::ostream* os) { *os << c.name; }

class PluvsumBadDialogue : public ::testing::TestWithParam<BadDialogue> {};

TEST_P(PluvsumBadDialogue, StopsWithAReport) {
    const BadDialogue& c = GetParam();
    Scratch s;
    s.put("rain.txt", kHeader + hour(98, 1, 15, 24, "0.50"));
    const Result r = s.run(c.answers);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(s.files(), std::vector<std::string>{"rain.txt"});
}

const std::string kFirstPrompt = kPrompts.substr(0, kPrompts.find(" Enter output"));

const BadDialogue kBadDialogues[] = {
    {"BlankRainFileName", "\ndaily.txt\n", kFirstPrompt,
     "pluvsum: console input: record 1: the rain file name is blank"},
    {"BlankOutputFileName", "rain.txt\n      \n", kPrompts,
     "pluvsum: console input: record 2: the output file name is blank"},
    {"NoInputAtAll", std::nullopt, kFirstPrompt, "console input"},
    {"InputEndsAfterFirstAnswer", "rain.txt\n", kPrompts, "console input"},
};

INSTANTIATE_TEST_SUITE_P(Pluvsum, PluvsumBadDialogue, ::testing::ValuesIn(kBadDialogues),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
