// The folder as a whole: written complete or not at all (also under a kill), an existing folder
// replaced only with --force, and the command line's --help and --version.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "folder.h"
#include "program.h"
#include "series.h"

namespace {

namespace fs = std::filesystem;
using support::Result;
using support::ScratchFolder;

const std::vector<std::string> soil = {"--sand", "40", "--clay", "20", "--bd", "1.4", "--ia", "0.5"};

// Eight years of one-minute rain: enough that a run lasts long enough to be killed on its way.
std::string minutes(int years) {
    std::string s = "time,rain\n";
    s.reserve(static_cast<std::size_t>(years) * 366 * 1440 * 22);
    char line[40];
    for (int y = 2011; y < 2011 + years; ++y) {
        for (int d = 1; d <= 365; ++d) {
            int m = 1, dd = d;
            static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            while (dd > days[m - 1]) dd -= days[m++ - 1];
            for (int i = 0; i < 1440; ++i) {
                std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d,%s\n", y, m, dd, i / 60, i % 60, i % 97 == 0 ? "0.2" : "0");
                s += line;
            }
        }
    }
    return s;
}

bool complete(const fs::path& hill) {
    if (!fs::exists(hill / "prep-summary.csv") || !fs::exists(hill / "infile")) return false;
    int n = 0;
    for (const auto& e : fs::directory_iterator(hill / "events")) n += e.path().extension() == ".dat";
    return n == 30;
}

// A temporary folder or file of a run, or a leftover named after the folder.
bool temporary(const std::string& name) { return name.rfind(".rnf-", 0) == 0 || name.rfind(".hill.", 0) == 0; }

bool temporary_left(const ScratchFolder& dir) {
    for (const std::string& n : dir.names()) {
        if (temporary(n)) return true;
    }
    return false;
}

TEST(Folder, AKilledRunLeavesNoFolderOrACompleteOne) {
    ScratchFolder dir("rnfprep-kill");
    dir.write({{"rain.csv", minutes(8)}});
    std::vector<std::string> args = {"--rain", "rain.csv", "--quiet"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("hill");
    for (int sig : {SIGTERM, SIGKILL}) {
        for (int delay_ms : {2, 10, 30, 60, 100, 150, 250, 400}) {
            std::error_code ec;
            fs::remove_all(dir.path() / "hill", ec);
            const support::Started p = support::start(RNFPREP_BIN, dir.path(), support::Launch{args, std::nullopt});
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            ::kill(p.pid, sig);
            const Result r = support::finish(p, 60000);
            const bool present = fs::exists(dir.path() / "hill");
            // A signal may land after the folder was renamed into place, before the run ends: the
            // folder is then there, and whole.
            if (r.status != 0) {
                EXPECT_EQ(r.status, 128 + sig) << r.err;
            }
            if (r.status == 0 || present) {
                EXPECT_TRUE(complete(dir.path() / "hill")) << "signal " << sig << " after " << delay_ms << " ms";
            }
            // A signal that can be caught takes the temporary folder with it.
            if (sig == SIGTERM) {
                EXPECT_FALSE(temporary_left(dir)) << "after " << delay_ms << " ms";
            }
            for (const std::string& n : dir.names()) {
                if (temporary(n)) fs::remove_all(dir.path() / n, ec);
            }
        }
    }
}

// One year of rain: its hourly file is about 570 kB.
std::vector<std::string> one_year_args() {
    std::vector<std::string> args = {"--rain", "rain.csv", "--quiet"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("hill");
    return args;
}

std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// A file-size limit ends the run, by its signal or, with the signal ignored, as a write error reported
// once; either way neither the folder nor its temporary folder is left.
TEST(Folder, AFileSizeLimitLeavesNoFolderAndNoTemporary) {
    ScratchFolder dir("rnfprep-fsize");
    dir.write({{"rain.csv", fixtures::fifteen_minutes(2016, 2016)}});
    for (bool ignored : {false, true}) {
        support::Launch how{one_year_args(), std::nullopt};
        how.edges.file_size_limit = 100000;
        how.edges.ignore_file_size_signal = ignored;
        const Result r = support::finish(support::start(RNFPREP_BIN, dir.path(), how), 60000);
        if (ignored) {
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(count(r.err, "cannot write: File too large"), 1u) << r.err;
        } else {
            EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
        }
        EXPECT_EQ(dir.names(), (std::set<std::string>{"rain.csv"})) << "signal ignored: " << ignored;
    }
}

// Leftovers of killed runs, even one named as a run with the same process id would once have named
// its temporary folder, neither block a run nor are taken for its folder.
TEST(Folder, ALeftoverTemporaryFolderNeverBlocksARun) {
    if (std::system("unshare -pf true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no process namespaces here";
    ScratchFolder dir("rnfprep-leftover");
    dir.write({{"rain.csv", fixtures::fifteen_minutes(2016, 2016)}, {".hill.rnfprep-1/stale", "old\n"},
               {".rnf-leftover.tmp/stale", "old\n"}});
    // In a new process namespace the run is process 1.
    std::string cmd = "cd '" + dir.path().string() + "' && unshare -pf '" + RNFPREP_BIN + "'";
    for (const std::string& a : one_year_args()) cmd += " '" + a + "'";
    ASSERT_EQ(std::system((cmd + " 2> run.err").c_str()), 0) << dir.file("run.err");
    EXPECT_TRUE(complete(dir.path() / "hill"));
    EXPECT_FALSE(dir.has("hill/stale"));
    EXPECT_EQ(dir.file(".hill.rnfprep-1/stale"), "old\n");
    EXPECT_EQ(dir.file(".rnf-leftover.tmp/stale"), "old\n");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"rain.csv", "run.err", "hill", ".hill.rnfprep-1", ".rnf-leftover.tmp"}));
}

// A hang-up that was ignored when the run started (nohup) stays ignored while the folder is written.
TEST(Folder, AnIgnoredHangUpStaysIgnored) {
    ScratchFolder dir("rnfprep-nohup");
    dir.write({{"rain.csv", fixtures::fifteen_minutes(2011, 2016)}});
    // Ignored from the fork on, so that no hang-up comes before the run has it ignored.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &previous);
    const support::Started p = support::start(RNFPREP_BIN, dir.path(), support::Launch{one_year_args(), std::nullopt});
    ::sigaction(SIGHUP, &previous, nullptr);
    // Hang-ups all through the run, until it ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (siginfo_t ended {}; std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::microseconds(200))) {
        ended.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(p.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) break;
        ::kill(p.pid, SIGHUP);
    }
    const Result r = support::finish(p, 60000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(complete(dir.path() / "hill"));
    EXPECT_FALSE(temporary_left(dir));
}

// The new folder is synced whole before the rename puts it in place (one sync of the file system
// that holds it, which writes every file and folder made in it), and the folder that holds it after;
// nothing of it is written after that sync.
TEST(Folder, TheFolderIsSyncedBeforeTheRename) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
    ScratchFolder dir("rnfprep-sync");
    dir.write({{"rain.csv", fixtures::fifteen_minutes(2016, 2016)}});
    // A sanitized build's leak check cannot run under strace.
    std::string cmd = "cd '" + dir.path().string() +
                      "' && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -y "
                      "-e trace=fsync,syncfs,rename,renameat2,openat,pwrite64,write,linkat -o trace.txt '" + RNFPREP_BIN + "'";
    for (const std::string& a : one_year_args()) cmd += " '" + a + "'";
    ASSERT_EQ(std::system((cmd + " 2> run.err").c_str()), 0) << dir.file("run.err");
    bool synced = false, renamed = false, parent_after = false, written_after_sync = false;
    const std::string parent = fs::canonical(dir.path()).string();
    for (const std::string& l : support::lines_of(dir.file("trace.txt"))) {
        if (l.find("rename(") != std::string::npos && l.find("\"hill\")") != std::string::npos) renamed = true;
        if (l.find("syncfs(") != std::string::npos && l.find("/.rnf-") != std::string::npos && !renamed) synced = true;
        // Writes to the temporary folder's files, or new names in it, after its sync and before the rename.
        const bool writes = l.find("write") != std::string::npos || l.find("linkat(") != std::string::npos ||
                            (l.find("openat(") != std::string::npos && l.find("O_CREAT") != std::string::npos);
        if (synced && !renamed && writes && l.find("/.rnf-") != std::string::npos) written_after_sync = true;
        if (renamed && l.find("fsync(") != std::string::npos && l.find("<" + parent + ">") != std::string::npos) parent_after = true;
    }
    ASSERT_TRUE(renamed) << dir.file("trace.txt");
    EXPECT_TRUE(synced) << dir.file("trace.txt");
    EXPECT_FALSE(written_after_sync) << dir.file("trace.txt");
    EXPECT_TRUE(parent_after) << dir.file("trace.txt");
}

// A file long enough to be read in blocks by several threads gives the same hours as the same file
// read line by line from a pipe, and its reports name the lines of the whole file.
TEST(Folder, BlocksReadByThreadsGiveTheHoursOfALineByLineRead) {
    ScratchFolder dir("rnfprep-blocks");
    std::string rain = minutes(1);
    // An equal duplicate deep in the file: line 300001 repeats line 300000.
    std::size_t at = 0;
    for (int i = 0; i < 300000; ++i) at = rain.find('\n', at) + 1;
    const std::string prev_line = rain.substr(rain.rfind('\n', at - 2) + 1, at - 1 - (rain.rfind('\n', at - 2) + 1));
    rain.insert(at, prev_line + "\n");
    dir.write({{"rain.csv", rain}});
    const Result blocks = support::run_program(RNFPREP_BIN, dir.path(), {"--rain", "rain.csv", "--hourly", "a.hr", "--quiet"});
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    EXPECT_EQ(blocks.err,
              "rnfprep: rain.csv: line 300001, column 1 (\"time\"): warning: the same time and depth as line 300000; one is kept\n");
    const std::string cmd = "cd '" + dir.path().string() + "' && cat rain.csv | '" + RNFPREP_BIN +
                            "' --rain /dev/stdin --hourly b.hr --quiet 2> piped.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << support::slurp(dir.path() / "piped.err");
    const std::string a = dir.file("a.hr"), b = dir.file("b.hr");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));  // the headers name their files
    EXPECT_NE(dir.file("piped.err").find("line 300001"), std::string::npos);
}

// A signal while the folder that --force replaced is being removed (swapped out, under a temporary
// name) takes the rest of it: the new folder stays whole and nothing of the old one is left. The old
// folder holds thousands of files, so that its removal lasts long enough to be hit.
TEST(Folder, AKillWhileTheReplacedFolderIsRemovedLeavesNothingOfIt) {
    ScratchFolder dir("rnfprep-replaced");
    dir.write({{"rain.csv", fixtures::fifteen_minutes(2016, 2016)}});
    std::vector<std::string> args = one_year_args();
    args.insert(args.begin(), "--force");
    int stopped = 0;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(support::run_program(RNFPREP_BIN, dir.path(), args).status, 0);
        fs::create_directory(dir.path() / "hill" / "extra");
        for (int i = 0; i < 3000; ++i) std::ofstream(dir.path() / "hill" / "extra" / ("f" + std::to_string(i))) << "old\n";
        const support::Started p = support::start(RNFPREP_BIN, dir.path(), support::Launch{args, std::nullopt});
        // The old folder is swapped out when its extra files are no longer under the folder's name.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fs::exists(dir.path() / "hill" / "extra") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kill(p.pid, SIGTERM);
        const Result r = support::finish(p, 60000);
        if (r.status != 0) {
            EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
        }
        stopped += r.status != 0;
        EXPECT_TRUE(complete(dir.path() / "hill"));
        EXPECT_EQ(dir.names(), (std::set<std::string>{"rain.csv", "hill"})) << "run " << run;
    }
    EXPECT_GT(stopped, 0);  // the signal came during a removal at least once
}

TEST(Folder, AnExistingFolderIsReplacedOnlyWithForce) {
    ScratchFolder dir("rnfprep-force");
    dir.write({{"rain.csv", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,2.54\n2004-07-14 10:45,0\n"},
               {"hill/rnfslope.tab", "an old table\n"}});
    std::vector<std::string> args = {"--rain", "rain.csv", "--quiet"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("hill");
    Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rnfprep: hill: the folder exists; give --force to replace it (nothing was written)\n");
    EXPECT_EQ(dir.file("hill/rnfslope.tab"), "an old table\n");

    args.push_back("--force");
    r = support::run_program(RNFPREP_BIN, dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir.has("hill/rnfslope.tab"));  // the old tables would not fit the new data
    EXPECT_TRUE(complete(dir.path() / "hill"));
    EXPECT_FALSE(temporary_left(dir));

    // An input inside the folder would be lost with it.
    dir.write({{"hill/rain.csv", dir.file("rain.csv")}});
    args[1] = "hill/rain.csv";
    r = support::run_program(RNFPREP_BIN, dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("holds the input hill/rain.csv"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.has("hill/rain.csv"));
}

TEST(Folder, AFolderWhoseParentIsMissingIsRefusedBeforeTheRainIsRead) {
    ScratchFolder dir("rnfprep-parent");
    dir.write({{"rain.csv", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,0\n"}});
    std::vector<std::string> args = {"--rain", "rain.csv"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("no/such/");
    const Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rnfprep: no/such/: the folder it would go in, no, does not exist; nothing was written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"rain.csv"}));
}

TEST(Folder, PrepSummaryIsOneRowWithNamedColumns) {
    ScratchFolder dir("rnfprep-summary");
    dir.write({{"rain.csv", "time,rain\n2004-07-14 10:15,0\n2004-07-14 10:30,2.54\n2004-07-14 10:45,0\n"},
               {"ev.csv", "year,month,rain,plot1\n2004,7,12.5,1.5\n"}});
    std::vector<std::string> args = {"--rain", "rain.csv", "--events", "ev.csv", "--name", "Hill, \"west\"", "--quiet", "--years",
                                     "1975-2004"};
    args.insert(args.end(), soil.begin(), soil.end());
    args.push_back("hill");
    const Result r = support::run_program(RNFPREP_BIN, dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.file("hill/prep-summary.csv"),
              "name,rain_file,first_time,last_time,first_year,last_year,years_with_data,hours_with_data,hours_missing,"
              "hours_partial,storms,rain_total_in,rounding_moved_in,max_hour_in,events,sand,clay,om,rock,bd,ia,dul,form,station,"
              "days_dry,days_rain,days_partial,days_missing,missing_periods,accumulation_periods,stuck_hours,intense_hours,"
              "years_flagged,events_matched,events_flagged,events_ratio_median,events_ratio_median_day_before,"
              "events_ratio_median_day_after,rain_flags\n"
              "\"Hill, \"\"west\"\"\",rain.csv,2004-07-14T10:00:00+00:00,2004-07-14T10:45:00+00:00,1975,2004,1,1,262991,1,0,"
              "0.10,0,0.10,1,40,20,0,0,1.4,0.5,-1,,,"
              // One day, its hours before 10:00 and after 11:00 missing; an event of a month, not matched.
              "0,0,1,0,0,0,0,0,0,0,0,,,,0\n");
    // One plot: no "runoff" in columns 62-67 of record 10; the event in its columns.
    const std::string obs = dir.file("hill/Hill___w.obs");
    ASSERT_FALSE(obs.empty());
    std::vector<std::string> recs;
    for (std::size_t p = 0, e; (e = obs.find('\n', p)) != std::string::npos; p = e + 1) recs.push_back(obs.substr(p, e - p));
    ASSERT_EQ(recs.size(), 13u);
    EXPECT_LT(recs[9].size(), 62u);
    EXPECT_EQ(recs[12], "     1     7                04    12.50     1.50");
}

// ---- Year files written while the rain is read ----

using prep::civil_date;
using prep::Depth;
using prep::Diagnostics;
using prep::HourStore;
using prep::Place;
using prep::RainRecord;
using prep::Reading;
using prep::ReadingSetup;
using prep::Seconds;
using prep::seconds_per_day;
using prep::Series;
using prep::SiteValues;
using prep::WrittenHours;

Seconds at(int y, int m, int d, int h, int min = 0, int sec = 0) {
    return static_cast<Seconds>(*prep::day_number(y, m, d)) * seconds_per_day + h * 3600 + min * 60 + sec;
}

RainRecord rain(Seconds t, float depth, bool missing = false) {
    static long line = 0;
    return RainRecord{++line, t, Depth{missing, depth}, false};
}

// The thirty years as run writes them, from the store, or taken from what was worked out ahead.
std::vector<WrittenHours> thirty(const HourStore& hours, int first_year, prep::YearsAhead* ahead) {
    std::vector<WrittenHours> w;
    for (int i = 0; i < prep::year_count; ++i) {
        std::optional<WrittenHours> early = ahead ? ahead->take(first_year + i, prep::first_code + i) : std::nullopt;
        w.push_back(early ? std::move(*early) : write_year(hours, first_year + i, prep::first_code + i));
    }
    return w;
}

std::map<std::string, std::string> files_of(const fs::path& folder) {
    std::map<std::string, std::string> f;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) f[fs::relative(e.path(), folder).string()] = support::slurp(e.path());
    }
    return f;
}

// Records added one at a time, the years whose hours are final written ahead after each: the folder
// holds the files that the whole store gives at the end, byte for byte, and nothing else is left.
// Each case puts a record's span across a new year where an early write would miss it.
TEST(Folder, YearFilesWrittenAheadAreThoseOfTheWholeRecord) {
    struct Case {
        const char* what;
        ReadingSetup setup;
        std::vector<RainRecord> records;
        std::optional<int> first_year;  // the thirty years given
        int whole_ahead, part_ahead;    // a year written whole ahead, one in part (0: none)
    };
    ReadingSetup breaks;
    breaks.reading = Reading::breakpoints;
    ReadingSetup hourly;
    hourly.interval = 3600;
    ReadingSetup tips = breaks;
    tips.tip_in = 0.01f;
    ReadingSetup cumulative = hourly;
    cumulative.cumulative = true;
    std::vector<Case> cases;
    {
        // Rain on the 15th of each month for 36 years: the first years are written ahead and then
        // fall outside the thirty; a gap from December to February covers the new year's hours.
        Case c{"breakpoints over 36 years", breaks, {}, std::nullopt, 2000, 0};
        for (int y = 1970; y <= 2005; ++y) {
            for (int m = 1; m <= 12; ++m) {
                if (y == 1990 && m == 12) continue;
                if (y == 1990 && m == 1) continue;
                c.records.push_back(rain(at(y, m, 15, 6), 2.0f));
            }
        }
        cases.push_back(c);
        c.what = "the same, with the thirty years given";
        c.first_year = 1972;
        cases.push_back(c);
    }
    {
        // An hour's rain that ends at 0:00 of 1 January falls in the last hour of the year before.
        Case c{"hourly intervals ending at the new year", hourly, {}, std::nullopt, 2003, 2004};
        for (int y = 2001; y <= 2004; ++y) {
            c.records.push_back(rain(at(y, 6, 1, 10), 1.0f));
            c.records.push_back(rain(at(y + 1, 1, 1, 0), 3.0f));
        }
        cases.push_back(c);
    }
    {
        // Tips in the second that starts a year: the later ones fall in the hour that ends with it.
        Case c{"tips at the new year", tips, {}, std::nullopt, 2003, 2004};
        for (int y = 2001; y <= 2004; ++y) {
            c.records.push_back(rain(at(y, 3, 1, 10), 0.0f));
            for (int k = 0; k < 3; ++k) c.records.push_back(rain(at(y + 1, 1, 1, 0), 0.0f));
        }
        cases.push_back(c);
    }
    {
        // A reading missing over the new year: the next one only sets the level.
        Case c{"cumulative readings", cumulative, {}, std::nullopt, 2004, 0};
        float level = 0.0f;
        for (int y = 2001; y <= 2004; ++y) {
            for (int h = 0; h < 48; ++h) c.records.push_back(rain(at(y, 12, 30, 0) + h * 3600, level += 0.5f));
            c.records.push_back(rain(at(y + 1, 1, 1, 1), 0.0f, true));
            for (int h = 2; h < 5; ++h) c.records.push_back(rain(at(y + 1, 1, 1, h), level += 1.0f));
        }
        cases.push_back(c);
    }
    SiteValues site{40.0f, 20.0f, 0.0f, 0.0f, 1.4f, 0.5f, -1.0f, std::nullopt};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir("rnfprep-ahead");
        HourStore hours;
        Diagnostics diag;
        Series series(c.setup, hours, diag, Place{"f", 0, 2, "rain"}, Place{"f", 0, 1, "time"});
        prep::YearsAhead ahead((dir.path() / "early").string(), "hill", c.first_year);
        for (const RainRecord& r : c.records) {
            series.add(r);
            if (series.counts().last) ahead.settled(hours, *series.counts().last);
        }
        ahead.finish();
        ASSERT_EQ(diag.errors(), 0);
        const auto days_ahead = [&](int year) { return ahead.file(year) ? ahead.file(year)->days : 0; };
        const auto days_in = [](int year) { return year % 4 == 0 ? 366u : 365u; };  // 1901 to 2099
        EXPECT_EQ(days_ahead(c.whole_ahead), days_in(c.whole_ahead));
        if (c.part_ahead != 0) {
            EXPECT_GT(days_ahead(c.part_ahead), 0u);
            EXPECT_LT(days_ahead(c.part_ahead), days_in(c.part_ahead));
        }
        int y = 0, m = 0, d = 0;
        civil_date(static_cast<std::int32_t>(*series.counts().first / seconds_per_day), y, m, d);
        const int first_year = c.first_year ? *c.first_year : prep::last_full_year(*series.counts().last, y) - prep::year_count + 1;
        prep::FolderContent early{"hill", site, thirty(hours, first_year, &ahead), nullptr, "a,b\n1,2\n", {}, {}};
        prep::FolderContent late{"hill", site, thirty(hours, first_year, nullptr), nullptr, "a,b\n1,2\n", {}, {}};
        for (std::size_t i = 0; i < early.years.size(); ++i) {
            EXPECT_EQ(early.years[i].hundredths, late.years[i].hundredths) << early.years[i].year;
            EXPECT_EQ(early.years[i].code, late.years[i].code);
            EXPECT_EQ(early.years[i].with_data, late.years[i].with_data);
            EXPECT_EQ(early.years[i].moved_in, late.years[i].moved_in);
        }
        ASSERT_EQ(prep::write_folder((dir.path() / "early").string(), false, early, &ahead), 0);
        ASSERT_EQ(prep::write_folder((dir.path() / "late").string(), false, late), 0);
        const auto a = files_of(dir.path() / "early"), b = files_of(dir.path() / "late");
        EXPECT_EQ(a.size(), 34u);  // thirty year files and four others
        for (const auto& [name, text] : b) EXPECT_EQ(a.count(name) ? a.at(name) : "(none)", text) << name;
        EXPECT_EQ(dir.names(), (std::set<std::string>{"early", "late"}));
    }
}

TEST(CommandLine, HelpAndVersion) {
    ScratchFolder dir("rnfprep-cli");
    Result r = support::run_program(RNFPREP_BIN, dir.path(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("rnfprep ", 0), 0u);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    for (const char* h : {"--help", "-h"}) {
        r = support::run_program(RNFPREP_BIN, dir.path(), {h});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: rnfprep [options] --rain FILE [--events FILE] FOLDER"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--time-format"), std::string::npos);
    }
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
