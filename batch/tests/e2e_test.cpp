// End-to-end cases: rnfbatch runs the real rnftest and rnfreport on small generated hillslopes (other
// seeds and other soils of the example generator), in scratch folders. The programs are reached
// through a folder of stand-ins given with --bin: each runs the real program, except that rnftest
// kills itself in a site named "doomed", sleeps first in a site named "slow" and waits to be stopped
// in the sites "graceful" and "stubborn", and rnfreport loses its fit table in a site named "nofit".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace fs = std::filesystem;

namespace {

using support::lines_of;
using support::Result;
using support::slurp;
using support::spill;


// The summary without its column of the seconds each site took, which differ from run to run (the
// fields of these summaries hold no comma).
std::string without_seconds(const std::string& csv) {
    std::string out;
    std::size_t column = 0;
    bool head = true;
    for (const std::string& l : lines_of(csv)) {
        std::vector<std::string> f(1);
        for (char c : l) {
            if (c == ',') f.emplace_back();
            else f.back() += c;
        }
        if (head) column = static_cast<std::size_t>(std::find(f.begin(), f.end(), "seconds") - f.begin());
        head = false;
        if (column < f.size()) f.erase(f.begin() + static_cast<long>(column));
        for (std::size_t i = 0; i < f.size(); ++i) out += (i > 0 ? "," : "") + f[i];
        out += "\n";
    }
    return out;
}

// The fields of a summary row by column name.
std::map<std::string, std::map<std::string, std::string>> summary_rows(const std::string& csv) {
    std::map<std::string, std::map<std::string, std::string>> rows;
    const auto ls = lines_of(csv);
    if (ls.empty()) return rows;
    auto split = [](const std::string& l) {
        std::vector<std::string> f(1);
        for (char c : l) {
            if (c == ',') f.emplace_back();
            else f.back() += c;
        }
        return f;
    };
    const auto head = split(ls[0]);
    for (std::size_t i = 1; i < ls.size(); ++i) {
        const auto f = split(ls[i]);
        for (std::size_t j = 0; j < head.size() && j < f.size(); ++j) rows[f[0]][head[j]] = f[j];
    }
    return rows;
}

support::Launch launch(const std::vector<std::string>& args) {
    return support::Launch{args, std::nullopt, false, 240000};
}

// Hillslopes made once for the whole suite; each case builds its sites from them.
class Batch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = new support::ScratchFolder("rnfbatch-bases");
        for (int seed = 1; seed <= 3; ++seed) {
            const fs::path dir = base_->path() / ("seed" + std::to_string(seed));
            const Result r = support::run_program(HILLSLOPE_EXAMPLE_BIN, base_->path(), {dir.string(), std::to_string(seed)});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // The stand-ins: the real programs, with a doomed and a slow site.
        const fs::path bin = base_->path() / "bin";
        // "graceful" waits to be stopped, and notes a SIGTERM in OUTDIR before it ends, leaving a job
        // of its own behind; "stubborn" ignores SIGTERM; each notes in OUTDIR when it is ready.
        spill(bin / "rnftest", std::string("#!/bin/sh\ncase \"${PWD##*/}\" in\n  doomed) kill -9 $$ ;;\n"
                                           "  slow) sleep 6 ;;\n"
                                           "  graceful) trap 'sleep 30 & echo stopped > ../../graceful.term; exit 143' TERM\n"
                                           "    : > ../../graceful.ready; sleep 30 & wait; exit 0 ;;\n"
                                           "  stubborn) trap '' TERM; : > ../../stubborn.ready; sleep 30 ;;\nesac\nexec ") +
                                   RNFTEST_BIN + " \"$@\"\n");
        // rnfreport: in a site named "nofit" its fit table is taken away.
        spill(bin / "rnfreport", std::string("#!/bin/sh\n") + RNFREPORT_BIN + " \"$@\" || exit $?\n" +
                                     "case \"${PWD##*/}\" in nofit) rm -f compare.tab.fit.csv ;; esac\n");
        spill(bin / "rnfprep", std::string("#!/bin/sh\nexec ") + RNFPREP_BIN + " \"$@\"\n");
        for (const char* p : {"rnftest", "rnfreport", "rnfprep"}) fs::permissions(bin / p, fs::perms::owner_all);
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }

    static fs::path bases() { return base_->path(); }
    static std::string bin() { return (base_->path() / "bin").string(); }

    // A run folder in the case's scratch folder from the hillslope of a seed: the year files hard
    // linked, the soil's sand and clay and the control file's ia set.
    fs::path hillslope(const std::string& name, int seed, const char* sand = "42.0", const char* clay = "19.0",
                       const char* ia = "0.5") {
        const fs::path from = bases() / ("seed" + std::to_string(seed));
        const fs::path to = dir_.path() / "hillslopes" / name;
        fs::create_directories(to / "events");
        for (const auto& e : fs::directory_iterator(from / "events")) fs::create_hard_link(e.path(), to / "events" / e.path().filename());
        fs::copy_file(from / "hill04.obs", to / "hill04.obs");
        std::string soil = slurp(from / "hill04.sol");
        soil.replace(soil.find("42.0    19.0"), 12, std::string(sand) + "    " + clay);
        spill(to / "hill04.sol", soil);
        std::string control = slurp(from / "infile");
        control.replace(control.find("  0.5\n"), 6, std::string(5 - std::string(ia).size() + 2, ' ') + ia + "\n");
        spill(to / "infile", control);
        return to;
    }

    // A SITES file in the case's folder; relative folders are taken from its folder.
    std::string sites(const std::string& text) {
        spill(dir_.path() / "sites.csv", text);
        return (dir_.path() / "sites.csv").string();
    }

    Result batch(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"--bin", bin()};
        a.insert(a.end(), args.begin(), args.end());
        return support::run(RNFBATCH_BIN, dir_.path(), launch(a));
    }

    std::string out(const std::string& rel = "out") const { return (dir_.path() / rel).string(); }
    // True once no process holds the batch's lock of OUTDIR within `ms` milliseconds: every program of
    // a batch holds it too, and the processes of a batch that was killed end soon after it, later on
    // a busy machine.
    bool lock_free_within(int ms) const {
        for (int i = 0; i < ms / 10; ++i) {
            const int fd = ::open((out() + "/locks/batch.lock").c_str(), O_RDWR | O_CLOEXEC);
            const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) ::close(fd);
            if (got) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string file(const std::string& rel) const { return slurp(dir_.path() / rel); }

    // The usual sites: three seeds, three soils, two ia, one Ks not given.
    std::string three_sites() {
        hillslope("h1", 1);
        hillslope("h2", 2, "20.0", "35.0", "0.8");
        hillslope("h3", 3, "60.0", "10.0");
        return sites("name,folder,ks,run\nsand,hillslopes/h3,20,\nclay,hillslopes/h2,,clay loam\nloam,hillslopes/h1,12.5,\n");
    }

    support::ScratchFolder dir_{"rnfbatch-case"};

private:
    static support::ScratchFolder* base_;
};

support::ScratchFolder* Batch::base_ = nullptr;

TEST_F(Batch, RefusedSiteTablesRunNothing) {
    hillslope("h1", 1);
    fs::create_directories(dir_.path() / "empty");
    // A run folder that lacks one of the year files its control file names.
    fs::copy(dir_.path() / "hillslopes/h1", dir_.path() / "lacking", fs::copy_options::recursive);
    fs::remove(dir_.path() / "lacking/events/hill04_west_plt03_75.dat");
    // Run folders whose control file names an output outside the folder.
    for (const auto& [folder, line] : {std::pair<std::string, std::string>{"climbing", "comparison   ../../../c.t\n"},
                                       {"absolute", "a table      /tmp/a.tab\n"}}) {
        fs::copy(dir_.path() / "hillslopes/h1", dir_.path() / folder, fs::copy_options::recursive);
        std::string control = file(folder + "/infile");
        const std::string key = line.substr(0, 13);
        const std::size_t at = control.find(key);
        control.replace(at, control.find('\n', at) + 1 - at, line);
        spill(dir_.path() / folder / "infile", control);
    }
    const std::string too_long_name(242, 'n');
    struct Case {
        const char* what;
        std::string table;
        std::string message;
    };
    const Case cases[] = {
        {"duplicate name", "name,folder\na,hillslopes/h1\nb,hillslopes/h1\na,hillslopes/h1\n",
         "record 4: the site name \"a\" was already given in record 2"},
        {"climbing name", "name,folder\n../x,hillslopes/h1\n", "record 2: the site name \"../x\" is refused"},
        {"absolute name", "name,folder\n/abs,hillslopes/h1\n", "the site name \"/abs\" is refused"},
        {"dot name", "name,folder\n.,hillslopes/h1\n", "the site name \".\" is refused"},
        {"no name column", "folder,ks\nhillslopes/h1,12\n", "record 1: the header has no \"name\" column"},
        {"no input column", "name,ks\na,12\n", "neither a \"folder\" column nor rnfprep's \"rain\" column"},
        {"unknown column", "name,folder,colour\na,hillslopes/h1,red\n", "record 1: unknown column \"colour\""},
        {"column twice", "name,folder,ks,ks\na,hillslopes/h1,1,2\n", "the column \"ks\" appears twice"},
        {"not a run folder", "name,folder\na,empty\n", "is not an rnftest run folder: it holds no control file"},
        {"missing folder", "name,folder\na,nowhere\n", "nowhere does not exist"},
        {"a named file missing", "name,folder\na,lacking\n",
         "lacking is not an rnftest run folder: the file \"events/hill04_west_plt03_75.dat\" that its control file names is missing"},
        {"folder and rnfprep inputs", "name,folder,clay\na,hillslopes/h1,20\n", "gives both a folder and inputs of rnfprep"},
        {"neither", "name,folder,rain\na,,\n", "gives neither a folder nor a rain file"},
        {"bad flag", "name,rain,breakpoint\na,r.csv,maybe\n", "the flag \"breakpoint\" is \"maybe\""},
        {"tip of one word", "name,rain,tip\na,r.csv,0.01\n", "\"tip\" needs two words"},
        {"ks too long", "name,folder,ks\na,hillslopes/h1,12.55\n", "ks \"12.55\" must be a number of at most 4"},
        {"ks not a number", "name,folder,ks\na,hillslopes/h1,-5\n", "ks \"-5\" must be a number"},
        {"run name as an option", "name,folder,run\na,hillslopes/h1,--help\n", "the run name \"--help\" must not begin"},
        {"site name as an option", "name,folder\n--help,hillslopes/h1\n", "the site name \"--help\" must not begin with -"},
        {"site name as a short option", "name,folder,run\n-h,hillslopes/h1,hill\n", "the site name \"-h\" must not begin with -"},
        {"site name as the version option", "name,folder\n--version,hillslopes/h1\n",
         "the site name \"--version\" must not begin with -"},
        {"site name too long for its logs", "name,folder\n" + too_long_name + ",hillslopes/h1\n",
         "is 242 characters long; a site's files can carry a name of at most 241"},
        {"site name of a temporary folder", "name,folder\n.rnf-abcd1234.tmp,hillslopes/h1\n",
         "the site name \".rnf-abcd1234.tmp\" is refused: the programs name their temporary files so"},
        {"output climbing out", "name,folder\nup,climbing\n",
         "record 2: site \"up\": " + (dir_.path() / "climbing/infile").string() +
             " names the output \"../../../c.t\" outside the site's folder"},
        {"absolute output", "name,folder\nabs,absolute\n",
         "record 2: site \"abs\": " + (dir_.path() / "absolute/infile").string() +
             " names the output \"/tmp/a.tab\" outside the site's folder"},
        {"record past the length limit", "name,folder\na,hillslopes/h1\n" + std::string(2 << 20, 'x') + "\n",
         "record 3: the record is longer than 1048576 characters"},
        {"short row", "name,folder,ks\na,hillslopes/h1\n", "record 2: holds 2 fields for the 3 columns"},
        {"open quote", "name,folder\n\"a,hillslopes/h1\n", "record 2: a quoted field is not closed"},
        {"no header", "\n# only a comment\n", "holds no header record"},
    };
    for (const Case& c : cases) {
        const Result r = batch({sites(c.table), out()});
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("nothing was run"), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out())) << c.what;
    }
    // A good row beside the bad ones changes nothing; every refusal is told at once, in the order of
    // the records.
    const Result r = batch({sites("name,folder\nok,hillslopes/h1\n../x,hillslopes/h1\nz,lacking\ny,empty\n"), out()});
    EXPECT_EQ(r.status, 2);
    const std::size_t at3 = r.err.find("record 3"), at4 = r.err.find("record 4"), at5 = r.err.find("record 5");
    EXPECT_NE(at3, std::string::npos) << r.err;
    EXPECT_NE(at4, std::string::npos) << r.err;
    EXPECT_NE(at5, std::string::npos) << r.err;
    EXPECT_TRUE(at3 < at4 && at4 < at5) << r.err;
    EXPECT_FALSE(fs::exists(out()));
    // A run folder inside the output's sites would be cleared with its site.
    fs::create_directories(out("keep") + "/sites");
    fs::rename(dir_.path() / "hillslopes/h1", out("keep") + "/sites/h1");
    const Result inside = batch({sites("name,folder\nh1,keep/sites/h1\n"), out("keep")});
    EXPECT_EQ(inside.status, 2);
    EXPECT_NE(inside.err.find("lies inside"), std::string::npos) << inside.err;
    EXPECT_TRUE(fs::exists(out("keep") + "/sites/h1/infile"));
    fs::rename(out("keep") + "/sites/h1", dir_.path() / "hillslopes/h1");
    // A header after the mark that some editors write first is a header.
    EXPECT_EQ(batch({sites("\xEF\xBB\xBFname,folder\n../x,hillslopes/h1\n"), out()}).err.find("unknown column"),
              std::string::npos);
    // A table that never ends its first record is refused once past the record length limit.
    const Result endless = batch({"/dev/zero", out()});
    EXPECT_EQ(endless.status, 2);
    EXPECT_NE(endless.err.find("/dev/zero: record 1: the record is longer than 1048576 characters"), std::string::npos)
        << endless.err.substr(0, 300);
    // A message quotes a short start of a long cell, never the whole of it.
    const Result long_cells =
        batch({sites("name,folder," + std::string(100000, 'c') + "\n" + std::string(100000, 'n') + ",hillslopes/h1,1\n"),
               out()});
    EXPECT_EQ(long_cells.status, 2);
    EXPECT_NE(long_cells.err.find("unknown column \"cccc"), std::string::npos) << long_cells.err.substr(0, 300);
    EXPECT_LT(long_cells.err.size(), 1000u) << long_cells.err.substr(0, 300);
    const Result long_path = batch({sites("name,folder\na," + std::string(100000, 'f') + "\n"), out()});
    EXPECT_EQ(long_path.status, 2);
    EXPECT_NE(long_path.err.find("record 2: the folder \"ffff"), std::string::npos) << long_path.err.substr(0, 300);
    EXPECT_NE(long_path.err.find("is longer than any path"), std::string::npos) << long_path.err.substr(0, 300);
    EXPECT_LT(long_path.err.size(), 1000u) << long_path.err.substr(0, 300);
    // An unreadable table and an unusable output folder.
    EXPECT_EQ(batch({out("none.csv"), out()}).status, 2);
    spill(dir_.path() / "plainfile", "x");
    const Result f = batch({sites("name,folder\na,hillslopes/h1\n"), out("plainfile")});
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("cannot use it as the output folder"), std::string::npos) << f.err;
}

// (--help and --version are the front door's, tested with every program's.)
TEST_F(Batch, BadCommandLinesAreRefused) {
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus", "s", "o"}, {"s"}, {"-j", "0", "s", "o"}, {"--timeout", "-1", "s", "o"},
             {"--shard", "3/3", "s", "o"}, {"--shard", "x", "s", "o"}, {"--summarise"}, {"--summarise", "nowhere"}}) {
        const Result r = support::run_program(RNFBATCH_BIN, dir_.path(), bad);
        EXPECT_EQ(r.status, 2) << bad[0] << " " << r.err;
        EXPECT_NE(r.err.find("rnfbatch: "), std::string::npos) << bad[0];
    }
    // A time limit that is no number of seconds, and shards or jobs past what a whole number holds, are
    // refused before the table is read, whatever the table.
    hillslope("h1", 1);
    const std::string table = sites("name,folder\nh1,hillslopes/h1\n");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--timeout", "inf"}, {"--timeout", "-inf"}, {"--timeout", "nan"}, {"--timeout", "infinity"},
             {"--shard", "0/99999999999"}, {"--shard", "99999999999/3"}, {"-j", "99999999999"}}) {
        const Result r = batch({bad[0], bad[1], table, out()});
        EXPECT_EQ(r.status, 2) << bad[0] << " " << bad[1] << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("rnfbatch: " + bad[0] + " \"" + bad[1] + "\"", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out())) << bad[0] << " " << bad[1];
    }
}

// A time limit beyond what the clock can hold is no limit: the sites run to their end.
TEST_F(Batch, ATimeLimitBeyondTheClockIsNoLimit) {
    hillslope("h1", 1);
    const std::string table = sites("name,folder\nh1,hillslopes/h1\n");
    for (const char* limit : {"1e10", "1e300", "1e400"}) {
        const Result r = batch({"--force", "--timeout", limit, table, out()});
        EXPECT_EQ(r.status, 0) << limit << "\n" << r.err;
        EXPECT_EQ(summary_rows(file("out/summary.csv")).at("h1").at("status"), "ok") << limit;
    }
}

TEST_F(Batch, SitesRunInLinkedFoldersAndTheSummaryFollowsTheTable) {
    const std::string table = three_sites();
    const Result r = batch({"-j", "3", table, out()});
    const fs::path site = out() + "/sites/loam";
    // The inputs are hard links to the originals; the originals' folder gets nothing new.
    struct stat a {}, b {};
    ASSERT_EQ(::stat((site / "events/hill04_west_plt03_61.dat").c_str(), &a), 0);
    ASSERT_EQ(::stat((dir_.path() / "hillslopes/h1/events/hill04_west_plt03_61.dat").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    std::set<std::string> original;
    for (const auto& e : fs::directory_iterator(dir_.path() / "hillslopes/h1")) original.insert(e.path().filename());
    EXPECT_EQ(original, (std::set<std::string>{"events", "hill04.obs", "hill04.sol", "infile"}));
    // rnftest ran there with the run name and Ks of the row.
    EXPECT_TRUE(fs::exists(site / "compare.tab"));
    EXPECT_EQ(file("out/sites/clay/coef_a.tab").substr(0, 9), "clay loam");
    EXPECT_EQ(file("out/sites/sand/coef_a.tab").substr(0, 4), "sand");
    EXPECT_NE(file("out/logs/loam.rnftest.out").find("RMSE"), std::string::npos);

    const auto rows = lines_of(file("out/summary.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "name,status,stage,exit_status,a_min,a_max,rmse,nse,nse_low,nse_high,pbias,kge,best_ks,"
                       "best_ks_low,best_ks_high,events,years_with_data,seconds,rain_flags");
    EXPECT_EQ(rows[1].substr(0, 5), "sand,");
    EXPECT_EQ(rows[2].substr(0, 5), "clay,");
    EXPECT_EQ(rows[3].substr(0, 5), "loam,");
    const std::string page = file("out/index.html");
    EXPECT_NE(page.find("<table id=\"sites\">"), std::string::npos);
    EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg"));  // no network but the SVG namespace
    EXPECT_EQ(page.find("https://"), std::string::npos);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& row : std::vector<std::string>(rows.begin() + 1, rows.end()))
        EXPECT_NE(row.find(",ok,,,"), std::string::npos) << row;
    EXPECT_NE(page.find("<a href=\"sites/loam/compare.tab.html\">loam</a>"), std::string::npos);
}

// A comparison table named with a fragment mark, an escape, a blank and a character beyond ASCII:
// the index page's link gives each byte of the report page's name as %XX, so that it names the page.
TEST_F(Batch, AReportPageWithAnOddNameIsLinkedByItsName) {
    const fs::path h = hillslope("h1", 1);
    std::string control = slurp(h / "infile");
    control.replace(control.find("compare.tab"), 11, "c#1%41 \xC3\xA9.t");
    spill(h / "infile", control);
    const Result r = batch({sites("name,folder,ks\nodd,hillslopes/h1,12.5\n"), out()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out() + "/sites/odd/c#1%41 \xC3\xA9.t.html"));
    EXPECT_NE(file("out/index.html").find("<a href=\"sites/odd/c%231%2541%20%C3%A9.t.html\">odd</a>"), std::string::npos);
}

// A run folder on another file system cannot be hard linked: its inputs are copied.
TEST_F(Batch, InputsOnAnotherFileSystemAreCopied) {
    struct stat here {}, there {};
    if (::stat(dir_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    support::ScratchFolder elsewhere("/dev/shm/rnfbatch-elsewhere");
    const fs::path h = hillslope("h1", 1);
    fs::copy(h, elsewhere.path() / "h1", fs::copy_options::recursive);
    const Result r = batch({sites("name,folder,ks\nfar," + (elsewhere.path() / "h1").string() + ",12\n"), out()});
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path copy = out() + "/sites/far/events/hill04_west_plt03_70.dat";
    const fs::path original = elsewhere.path() / "h1/events/hill04_west_plt03_70.dat";
    EXPECT_EQ(fs::hard_link_count(copy), 1u);
    EXPECT_EQ(slurp(copy), slurp(original));
    EXPECT_TRUE(fs::exists(out() + "/sites/far/compare.tab"));
}

TEST_F(Batch, FiguresEqualThoseOfDirectRuns) {
    const std::string table = three_sites();
    struct Direct {
        const char* site;
        const char* folder;
        std::vector<std::string> args;
    };
    const Direct direct[] = {{"sand", "h3", {"sand", "20"}}, {"clay", "h2", {"clay loam"}}, {"loam", "h1", {"loam", "12.5"}}};
    std::map<std::string, std::map<std::string, std::string>> fits;
    for (const Direct& d : direct) {
        const fs::path copy = dir_.path() / "direct" / d.site;
        fs::create_directories(copy);
        fs::copy(dir_.path() / "hillslopes" / d.folder, copy, fs::copy_options::recursive);
        ASSERT_EQ(support::run_program(RNFTEST_BIN, copy, d.args).status, 0);
        std::vector<std::string> report_args = {"."};
        if (d.args.size() > 1) report_args.push_back(d.args[1]);
        ASSERT_EQ(support::run_program(RNFREPORT_BIN, copy, report_args).status, 0);
        const auto fit = lines_of(slurp(copy / "compare.tab.fit.csv"));
        ASSERT_EQ(fit.size(), 2u);
        fits[d.site] = summary_rows(fit[0] + "\n" + fit[1] + "\n").begin()->second;
    }
    const Result r = batch({table, out()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = summary_rows(file("out/summary.csv"));
    for (const Direct& d : direct) {
        for (const char* c : {"a_min", "a_max", "rmse", "nse", "nse_low", "nse_high", "pbias", "kge", "best_ks",
                              "best_ks_low", "best_ks_high", "events"})
            EXPECT_EQ(rows.at(d.site).at(c), fits[d.site].at(c)) << d.site << " " << c;
    }
}

TEST_F(Batch, AFailingAndAKilledSiteAmongGoodOnes) {
    hillslope("good1", 1);
    hillslope("good2", 2);
    const fs::path bad = hillslope("bad", 3);
    // An observed event in month 13: rnftest refuses the file.
    std::string obs = slurp(bad / "hill04.obs");
    const std::size_t rec13 = [&] {
        std::size_t at = 0;
        for (int i = 0; i < 12; ++i) at = obs.find('\n', at) + 1;
        return at;
    }();
    obs.replace(rec13 + 10, 2, "13");
    spill(bad / "hill04.obs", obs);
    hillslope("doomed", 1);
    hillslope("nofit", 2);
    const Result r = batch({"-j", "2", sites("name,folder\ngood1,hillslopes/good1\nbad,hillslopes/bad\n"
                                             "doomed,hillslopes/doomed\ngood2,hillslopes/good2\nnofit,hillslopes/nofit\n"),
                            out()});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto rows = summary_rows(file("out/summary.csv"));
    EXPECT_EQ(rows.at("bad").at("status"), "failed");
    EXPECT_EQ(rows.at("bad").at("stage"), "rnftest");
    EXPECT_EQ(rows.at("bad").at("exit_status"), "2");
    EXPECT_EQ(rows.at("bad").at("nse"), "");
    EXPECT_EQ(rows.at("doomed").at("status"), "failed");
    EXPECT_EQ(rows.at("doomed").at("stage"), "rnftest");
    EXPECT_EQ(rows.at("doomed").at("exit_status"), "137");
    // Each failure is told with the end of the program's standard error.
    EXPECT_NE(r.err.find("site bad failed in rnftest: exit status 2\n    rnftest: hill04.obs: record 13"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("site doomed failed in rnftest: killed by signal 9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("site nofit failed in rnfreport: it left no fit table: "), std::string::npos) << r.err;
    EXPECT_EQ(rows.at("nofit").at("exit_status"), "0");
    for (const char* good : {"good1", "good2"}) {
        EXPECT_EQ(rows.at(good).at("status"), "ok") << good;
        EXPECT_NE(rows.at(good).at("nse"), "") << good;
    }
    // The page names each failure's problem.
    EXPECT_NE(file("out/index.html").find("title=\"exit status 2&#10;rnftest: hill04.obs"), std::string::npos);

    // A failure is a result: a rerun leaves it, --retry-failed tries the failed sites again.
    const std::string table = (dir_.path() / "sites.csv").string();
    const Result rerun = batch({table, out()});
    EXPECT_NE(rerun.out.find("5 of 5 sites done before, 0 to run"), std::string::npos) << rerun.out;
    EXPECT_EQ(rerun.status, 1);
    const Result retry = batch({"--retry-failed", table, out()});
    EXPECT_NE(retry.out.find("2 of 5 sites done before, 3 to run"), std::string::npos) << retry.out;
    EXPECT_NE(retry.out.find("failed  bad  "), std::string::npos) << retry.out;
}

TEST_F(Batch, ARerunRedoesOnlyWhatChanged) {
    const std::string table = three_sites();
    ASSERT_NE(batch({table, out()}).status, 2);
    const std::string first = without_seconds(file("out/summary.csv"));
    const auto marker_time = [&](const char* site) { return fs::last_write_time(out() + "/markers/" + site); };
    const auto clay_marker = marker_time("clay");

    // Nothing changed: nothing runs.
    Result r = batch({table, out()});
    EXPECT_NE(r.out.find("3 of 3 sites done before, 0 to run"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("failed  "), std::string::npos);
    EXPECT_EQ(marker_time("clay"), clay_marker);

    // One year of one site's rain touched: only that site runs again.
    const fs::path rain = dir_.path() / "hillslopes/h1/events/hill04_west_plt03_75.dat";
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, rain.c_str(), times, 0), 0);
    r = batch({table, out()});
    EXPECT_NE(r.out.find("2 of 3 sites done before, 1 to run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  loam  "), std::string::npos) << r.out;
    EXPECT_EQ(marker_time("clay"), clay_marker);
    EXPECT_EQ(without_seconds(file("out/summary.csv")), first);

    // A changed row (another Ks) redoes that site; --force redoes all.
    std::string changed = slurp(table);
    changed.replace(changed.find("hillslopes/h3,20"), 16, "hillslopes/h3,25");
    spill(table, changed);
    r = batch({table, out()});
    EXPECT_NE(r.out.find("2 of 3 sites done before, 1 to run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  sand  "), std::string::npos) << r.out;
    r = batch({"--force", table, out()});
    EXPECT_EQ(r.out.find("done before"), std::string::npos) << r.out;
    EXPECT_NE(marker_time("clay"), clay_marker);
    // A site folder removed by hand is made again.
    fs::remove_all(out() + "/sites/clay");
    r = batch({table, out()});
    EXPECT_NE(r.out.find("  clay  "), std::string::npos) << r.out;
    // A site whose marker is still pending (the batch was stopped after the site's end, before its
    // files were durable) is not done: it runs again, and its marker is put in place.
    fs::rename(out() + "/markers/sand", out() + "/pending/sand");
    r = batch({table, out()});
    EXPECT_NE(r.out.find("2 of 3 sites done before, 1 to run"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  sand  "), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out() + "/markers/sand"));
    EXPECT_TRUE(fs::is_empty(out() + "/pending"));
}

// The programs of a site leave their syncs to the batch, which syncs the finished sites at once and
// only then puts their markers in place: for each site, its pending marker is written, then a sync
// of the file system ends, then the marker is moved in place. The summary is still synced.
TEST_F(Batch, MarkersAreMovedInPlaceOnlyAfterASyncOfTheFinishedSites) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
    const std::string table = three_sites();
    const std::string trace = (dir_.path() / "trace.txt").string();
    // A sanitized build's leak check cannot run under strace. The batch is started with the syncs
    // deferred, as a user might leave the variable set: its own files are synced all the same.
    std::string cmd = "cd '" + dir_.path().string() + "' && RUNOFF_SYNC=defer ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
                      "strace -f -y -e trace=fsync,fdatasync,syncfs,rename -o '" + trace + "' '" + RNFBATCH_BIN +
                      "' --quiet --bin '" + bin() + "' -j 2 '" + table + "' '" + out() + "' > run.out 2> run.err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << file("run.err");
    // One line a call, in the order of the calls (a call that another process interrupts is cut in two,
    // its arguments on the first line).
    const std::vector<std::string> lines = lines_of(slurp(trace));
    auto first_line = [&](std::size_t from, auto&& holds) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (holds(lines[i])) return i;
        return lines.size();
    };
    auto has = [](const std::string& l, const std::string& part) { return l.find(part) != std::string::npos; };
    const std::string pending = fs::canonical(out()).string() + "/pending/";
    for (const char* site : {"sand", "clay", "loam"}) {
        const std::size_t written = first_line(0, [&](const std::string& l) {
            return has(l, "rename(") && has(l, "/.rnf-") && has(l, "\"" + out() + "/pending/" + site + "\"");
        });
        ASSERT_LT(written, lines.size()) << site << "\n" << slurp(trace);
        const std::size_t synced = first_line(written, [&](const std::string& l) {
            return (has(l, "syncfs(") || has(l, "syncfs resumed")) && has(l, "= 0");
        });
        const std::size_t placed = first_line(0, [&](const std::string& l) {
            return has(l, "rename(\"" + out() + "/pending/" + site + "\", \"" + out() + "/markers/" + site + "\"");
        });
        ASSERT_LT(placed, lines.size()) << site;
        EXPECT_LT(synced, placed) << site;
    }
    // No file of a site, a log or a pending marker is synced one by one; the summary is, before its
    // temporary file is renamed into place.
    for (const std::string& l : lines) {
        if (has(l, "fsync(") || has(l, "fdatasync(")) {
            EXPECT_FALSE(has(l, "/sites/") || has(l, "/logs/") || has(l, pending)) << l;
        }
    }
    const std::size_t summary = first_line(0, [&](const std::string& l) { return has(l, "/summary.csv\""); });
    ASSERT_LT(summary, lines.size());
    const std::size_t temp_at = lines[summary].find("/.rnf-");
    ASSERT_NE(temp_at, std::string::npos) << lines[summary];
    const std::string temp = lines[summary].substr(temp_at, lines[summary].find('"', temp_at) - temp_at);
    EXPECT_LT(first_line(0, [&](const std::string& l) { return has(l, "fsync(") && has(l, temp); }), summary) << temp;
    EXPECT_EQ(summary_rows(file("out/summary.csv")).size(), 3u);
}

TEST_F(Batch, KilledAtRandomMomentsThenRerunGivesTheSameSummary) {
    std::string table = "name,folder,ks\n";
    const char* clays[] = {"12.0", "19.0", "27.0", "35.0"};
    for (int i = 0; i < 8; ++i) {
        const std::string n = "h" + std::to_string(i);
        hillslope(n, 1 + i % 3, "40.0", clays[i % 4]);
        table += n + ",hillslopes/" + n + "," + (i % 2 ? "15" : "") + "\n";
    }
    table = sites(table);
    ASSERT_NE(batch({"-j", "2", table, out("whole")}).status, 2);
    const std::string whole = without_seconds(file("whole/summary.csv"));

    std::mt19937 random(20261222);
    std::vector<std::string> args = {"--bin", bin(), "-j", "2", table, out("killed")};
    // The last rounds kill the batch as soon as a site has finished, while its files are being made
    // durable and before its marker is in place.
    auto a_site_finished = [&] {
        std::error_code ec;
        for (int i = 0; i < 20000; ++i, std::this_thread::sleep_for(std::chrono::microseconds(250)))
            if (fs::directory_iterator it(out("killed") + "/pending", ec); !ec && it != fs::directory_iterator()) return;
    };
    for (int round = 0; round < 6; ++round) {
        support::Started p = support::start(RNFBATCH_BIN, dir_.path(), launch(args));
        if (round < 4) std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 150)(random)));
        else a_site_finished();
        ::kill(p.pid, round % 2 ? SIGKILL : SIGINT);
        const Result r = support::finish(p, 60000);
        // An interrupt that comes while the batch still checks its site table, before it takes
        // signals in hand and starts any site, ends it at once with nothing to resume; any later one
        // says how to resume.
        const bool before_any_site = r.status == 128 + SIGINT && r.err.empty();
        if (round % 2 == 0 && r.status != 0 && r.status != 1 && !before_any_site) {
            EXPECT_NE(r.err.find("run the same command again"), std::string::npos) << r.err;
        }
    }
    // Every marker left behind is whole and describes a finished site.
    for (const auto& m : fs::directory_iterator(out("killed") + "/markers")) {
        const std::string text = slurp(m.path());
        EXPECT_EQ(text.substr(text.size() - 4), "end\n") << m.path();
    }
    const Result r = batch({"-j", "2", table, out("killed")});
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(without_seconds(file("killed/summary.csv")), whole);
}

TEST_F(Batch, ThreeShardsAndSummariseGiveTheSameSummary) {
    std::string table = "name,folder,ks\n";
    for (int i = 0; i < 7; ++i) {
        const std::string n = "s" + std::to_string(i);
        hillslope(n, 1 + i % 3, "40.0", i % 2 ? "30.0" : "15.0");
        table += n + ",hillslopes/" + n + ",12\n";
    }
    table = sites(table);
    ASSERT_NE(batch({table, out("one")}).status, 2);

    // The three shards side by side; none writes the summary.
    std::vector<support::Started> shards;
    for (int k = 0; k < 3; ++k)
        shards.push_back(support::start(RNFBATCH_BIN, dir_.path(),
                                        launch({"--bin", bin(), "--shard", std::to_string(k) + "/3", table, out("sharded")})));
    for (const support::Started& s : shards) EXPECT_NE(support::finish(s, 120000).status, 2);
    EXPECT_FALSE(fs::exists(out("sharded") + "/summary.csv"));
    // Shard 1 of 3 ran the rows 1 and 4 only (in a fresh folder).
    ASSERT_NE(batch({"--shard", "1/3", table, out("alone")}).status, 2);
    std::set<std::string> ran;
    for (const auto& m : fs::directory_iterator(out("alone") + "/markers")) ran.insert(m.path().filename());
    EXPECT_EQ(ran, (std::set<std::string>{"s1", "s4"}));

    const Result r = batch({"--summarise", out("sharded")});
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(without_seconds(file("sharded/summary.csv")), without_seconds(file("one/summary.csv")));
    // Summarising a batch that is not finished marks the sites not yet run.
    const Result part = batch({"--summarise", out("alone")});
    EXPECT_EQ(part.status, 1);
    EXPECT_NE(part.err.find("5 of 7 sites have not run yet"), std::string::npos) << part.err;
    EXPECT_EQ(summary_rows(file("alone/summary.csv")).at("s0").at("status"), "missing");
}

TEST_F(Batch, SlurmArrayTasksPickTheirShard) {
    std::string table = "name,folder\n";
    for (int i = 0; i < 4; ++i) {
        hillslope("t" + std::to_string(i), 1);
        table += "t" + std::to_string(i) + ",hillslopes/t" + std::to_string(i) + "\n";
    }
    table = sites(table);
    struct Case {
        std::map<std::string, std::string> env;
        std::set<std::string> sites;  // empty: refused
    };
    const Case cases[] = {
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, {"t1", "t3"}},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, {"t0", "t3"}},
        {{{"SLURM_ARRAY_TASK_ID", "4"}, {"SLURM_ARRAY_TASK_STEP", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, {"t2"}},
        {{{"SLURM_ARRAY_TASK_ID", "1"}}, {}},
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_STEP", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, {}},
        // Numbers past what a whole number holds, and a task beyond the array's end.
        {{{"SLURM_ARRAY_TASK_ID", "99999999999"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, {}},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "99999999999"}}, {}},
        {{{"SLURM_ARRAY_TASK_ID", "2147483647"}, {"SLURM_ARRAY_TASK_MIN", "-2147483648"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
         {}},
        {{{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_STEP", "3"},
          {"SLURM_ARRAY_TASK_COUNT", "2"}}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string o = out("slurm" + std::to_string(n++));
        std::string script = "unset SLURM_ARRAY_TASK_ID SLURM_ARRAY_TASK_MIN SLURM_ARRAY_TASK_STEP SLURM_ARRAY_TASK_COUNT\n";
        for (const auto& [k, v] : c.env) script += "export " + k + "=" + v + "\n";
        script += std::string("exec ") + RNFBATCH_BIN + " --bin " + bin() + " --shard slurm " + table + " " + o + "\n";
        const Result r = support::run_program("/bin/sh", dir_.path(), {"-c", script});
        if (c.sites.empty()) {
            EXPECT_EQ(r.status, 2) << script;
            EXPECT_NE(r.err.find("--shard slurm"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_NE(r.status, 2) << r.err;
        std::set<std::string> ran;
        for (const auto& m : fs::directory_iterator(o + "/markers")) ran.insert(m.path().filename());
        EXPECT_EQ(ran, c.sites) << script;
    }
}

TEST_F(Batch, OneBatchPerShardAtATime) {
    hillslope("slow", 1);
    hillslope("quick", 2);
    const std::string table = sites("name,folder\nslow,hillslopes/slow\nquick,hillslopes/quick\n");
    auto starting = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = {"--bin", bin()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(table);
        a.push_back(out());
        return support::start(RNFBATCH_BIN, dir_.path(), launch(a));
    };
    auto wait_for_site = [&](const std::string& log) {
        for (int i = 0; i < 1000 && !fs::exists(out() + "/logs/" + log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // An unsharded batch holds every shard.
    support::Started first = starting({});
    wait_for_site("slow.rnftest.err");
    for (const std::vector<std::string>& second : {std::vector<std::string>{}, {"--shard", "0/2"}}) {
        const Result r = batch(second.empty() ? std::vector<std::string>{table, out()}
                                              : std::vector<std::string>{second[0], second[1], table, out()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("is running on this output folder"), std::string::npos) << r.err;
    }
    const Result s = batch({"--summarise", out()});
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.err.find("a batch or a shard is running"), std::string::npos) << s.err;
    // Killed outright, it leaves no lock held (and its programs die with it).
    ::kill(first.pid, SIGKILL);
    support::finish(first, 10000);
    EXPECT_TRUE(lock_free_within(10000));

    // Shard 0 of 2 holds its own sites only: shard 1 runs beside it, another shard 0 does not.
    support::Started zero = starting({"--shard", "0/2"});
    wait_for_site("slow.rnftest.err");
    EXPECT_NE(batch({"--shard", "1/2", table, out()}).status, 2);
    const Result again = batch({"--shard", "0/2", table, out()});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("another rnfbatch of shard 0/2"), std::string::npos) << again.err;
    const Result other = batch({"--shard", "0/3", table, out()});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("must all use the same count"), std::string::npos) << other.err;
    EXPECT_NE(support::finish(zero, 30000).status, 2);
    EXPECT_NE(batch({"--summarise", out()}).status, 2);
    EXPECT_EQ(summary_rows(file("out/summary.csv")).size(), 2u);
}

TEST_F(Batch, CtrlCStopsTheRunningSitesAndTellsHowToGoOn) {
    hillslope("slow", 1);
    hillslope("quick", 2);
    const std::string table = sites("name,folder\nquick,hillslopes/quick\nslow,hillslopes/slow\n");
    support::Started p = support::start(RNFBATCH_BIN, dir_.path(), launch({"--bin", bin(), "-j", "1", table, out()}));
    for (int i = 0; i < 500 && !fs::exists(out() + "/logs/slow.rnftest.err"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(p.pid, SIGINT);
    const Result r = support::finish(p, 20000);
    // It ends at once (the slow site's program is stopped, not waited for) and writes no summary.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(4));
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sites left: 1 of 2; run the same command again to finish them"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out() + "/markers/quick"));
    EXPECT_FALSE(fs::exists(out() + "/markers/slow"));
    EXPECT_FALSE(fs::exists(out() + "/summary.csv"));
    const Result again = batch({table, out()});
    EXPECT_NE(again.out.find("1 of 2 sites done before, 1 to run"), std::string::npos) << again.out;
    EXPECT_EQ(again.status, 0) << again.err;
}

TEST_F(Batch, ASiteThatPassesTheTimeLimitFails) {
    hillslope("slow", 1);
    hillslope("quick", 2);
    const Result r = batch({"--timeout", "1", sites("name,folder\nslow,hillslopes/slow\nquick,hillslopes/quick\n"), out()});
    EXPECT_EQ(r.status, 1);
    const auto rows = summary_rows(file("out/summary.csv"));
    EXPECT_EQ(rows.at("slow").at("status"), "failed");
    EXPECT_EQ(rows.at("slow").at("stage"), "rnftest");
    EXPECT_NE(r.err.find("site slow failed in rnftest: passed the time limit of 1 s"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out() + "/sites/quick/compare.tab"));
}

TEST_F(Batch, QuietTellsOnlyTheSummaryAndTheFailures) {
    hillslope("doomed", 1);
    hillslope("fine", 2);
    const Result r = batch({"--quiet", sites("name,folder\ndoomed,hillslopes/doomed\nfine,hillslopes/fine\n"), out()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, out() + "/summary.csv\n");
    EXPECT_NE(r.err.find("site doomed failed in rnftest"), std::string::npos);
}

// A folder whose files are symbolic links (relative, to a file beside the folder) gives the site the
// files they point to; outputs named in subfolders get their subfolders in the site's folder.
TEST_F(Batch, LinkedInputsAndOutputsInSubfolders) {
    const fs::path linked = hillslope("linked", 1);
    const fs::path common = dir_.path() / "hillslopes/common";
    fs::create_directories(common);
    fs::rename(linked / "hill04.sol", common / "x.sol");
    fs::create_symlink("../common/x.sol", linked / "hill04.sol");
    fs::rename(linked / "infile", common / "infile");
    fs::create_symlink("../common/infile", linked / "infile");
    const fs::path nested = hillslope("nested", 2);
    std::string control = slurp(nested / "infile");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"rnfslope.tab", "tab/slope.ta"},
                                   {"compare.tab\n", "res/c.tab\n"},
                                   {"coef_a.tab\n", "res/a.tab\n"}})
        control.replace(control.find(from), from.size(), to);
    spill(nested / "infile", control);

    const Result r = batch({sites("name,folder\nlinked,hillslopes/linked\nnested,hillslopes/nested\n"), out()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = summary_rows(file("out/summary.csv"));
    for (const char* site : {"linked", "nested"}) {
        EXPECT_EQ(rows.at(site).at("status"), "ok") << site;
        EXPECT_NE(rows.at(site).at("nse"), "") << site;
    }
    // The linked site holds the files themselves, hard links to the files the links point to.
    for (const auto& [in_site, original] :
         {std::pair<std::string, fs::path>{"hill04.sol", common / "x.sol"}, {"infile", common / "infile"}}) {
        const fs::path p = out() + "/sites/linked/" + in_site;
        EXPECT_FALSE(fs::is_symlink(p)) << in_site;
        EXPECT_TRUE(fs::equivalent(p, original)) << in_site;
    }
    for (const char* made : {"tab/slope.ta", "res/c.tab", "res/a.tab", "res/c.tab.fit.csv", "res/c.tab.html"})
        EXPECT_TRUE(fs::exists(out() + "/sites/nested/" + made)) << made;
    EXPECT_NE(file("out/index.html").find("<a href=\"sites/nested/res/c.tab.html\">nested</a>"), std::string::npos);
}

// The longest site name that every file of a site can carry runs like any other.
TEST_F(Batch, TheLongestSiteNameRuns) {
    hillslope("h1", 1);
    const std::string name(241, 'n');
    const Result r = batch({sites("name,folder,run\n" + name + ",hillslopes/h1,long\n"), out()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(summary_rows(file("out/summary.csv")).at(name).at("status"), "ok");
    EXPECT_TRUE(fs::exists(out() + "/logs/" + name + ".rnfreport.err"));
}

// Stopped by Ctrl-C or by the batch's death, a program gets SIGTERM first, so that it may remove its
// temporary files, and SIGKILL only when it is still there after a grace period.
TEST_F(Batch, StoppedProgramsGetTermFirstAndKillAfterAGrace) {
    hillslope("graceful", 1);
    hillslope("stubborn", 2);
    const std::string table = sites("name,folder\ngraceful,hillslopes/graceful\nstubborn,hillslopes/stubborn\n");
    const fs::path noted = out() + "/graceful.term";
    auto started = [&] {
        for (const char* ready : {"/graceful.ready", "/stubborn.ready"}) fs::remove(out() + ready);
        support::Started p = support::start(RNFBATCH_BIN, dir_.path(), launch({"--bin", bin(), "-j", "2", table, out()}));
        for (int i = 0; i < 3000 && !(fs::exists(out() + "/graceful.ready") && fs::exists(out() + "/stubborn.ready")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return p;
    };
    support::Started p = started();
    ::kill(p.pid, SIGINT);
    const Result r = support::finish(p, 20000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_EQ(slurp(noted), "stopped\n");
    EXPECT_TRUE(lock_free_within(2000)) << "a program outlived its batch";
    EXPECT_FALSE(fs::exists(out() + "/markers/graceful"));
    EXPECT_FALSE(fs::exists(out() + "/markers/stubborn"));

    // Killed outright, the batch takes its programs with it the same way.
    fs::remove(noted);
    p = started();
    ::kill(p.pid, SIGKILL);
    support::finish(p, 20000);
    // The workers stop their programs as at Ctrl-C, the stubborn one killed after its grace.
    EXPECT_TRUE(lock_free_within(10000)) << "a program outlived its batch";
    EXPECT_EQ(slurp(noted), "stopped\n");
}

// Told twice, the batch kills its workers outright, and with each worker the program it runs and what
// that program started: here a wrapper script whose own program ignores SIGTERM, which the death of
// the script alone would leave running (and holding the batch's lock) for half a minute.
TEST_F(Batch, ASecondInterruptKillsWhatTheProgramsStarted) {
    hillslope("stubborn", 2);
    const std::string table = sites("name,folder\nstubborn,hillslopes/stubborn\n");
    support::Started p = support::start(RNFBATCH_BIN, dir_.path(), launch({"--bin", bin(), table, out()}));
    for (int i = 0; i < 3000 && !fs::exists(out() + "/stubborn.ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(out() + "/stubborn.ready"));
    ::kill(p.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(p.pid, SIGINT);
    const Result r = support::finish(p, 20000);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_TRUE(lock_free_within(5000)) << "a program's own program outlived the batch";
    EXPECT_FALSE(fs::exists(out() + "/markers/stubborn"));
}

// Temporary folders that rnfprep leaves under OUTDIR/sites when it is killed are removed by a run
// that holds the whole output folder (a batch of every shard, or --summarise), and by no shard, which
// cannot tell another shard's from a leftover; only folders of that exact name go.
TEST_F(Batch, LeftoverTemporaryFoldersGoOnlyWithTheWholeOutputFolder) {
    hillslope("h1", 1);
    hillslope("h2", 2);
    const std::string table = sites("name,folder\nh1,hillslopes/h1\nh2,hillslopes/h2\n");
    ASSERT_EQ(batch({table, out()}).status, 0);
    const fs::path site_folders = out() + "/sites";
    fs::create_directories(dir_.path() / "elsewhere");
    spill(dir_.path() / "elsewhere/keep", "kept\n");
    auto plant = [&] {
        spill(site_folders / ".rnf-AbCd1234.tmp/events/hill_61.dat", "half a year\n");
        spill(site_folders / ".rnf-ZZ99zz00.tmp/infile", "");
    };
    const std::set<std::string> lookalikes = {".rnf-AbCd123.tmp", ".rnf-AbCd12_4.tmp", ".rnf-AbCd1234.tmpx",
                                              "rnf-AbCd1234.tmp", ".rnf-FiLe1234.tmp", ".rnf-LiNk1234.tmp"};
    for (const char* d : {".rnf-AbCd123.tmp", ".rnf-AbCd12_4.tmp", ".rnf-AbCd1234.tmpx", "rnf-AbCd1234.tmp"})
        spill(site_folders / d / "keep", "kept\n");
    spill(site_folders / ".rnf-FiLe1234.tmp", "a file, not a folder\n");
    fs::create_directory_symlink(dir_.path() / "elsewhere", site_folders / ".rnf-LiNk1234.tmp");
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(site_folders)) names.insert(e.path().filename());
        return names;
    };
    std::set<std::string> all = lookalikes;
    all.insert({"h1", "h2"});
    std::set<std::string> planted = all;
    planted.insert({".rnf-AbCd1234.tmp", ".rnf-ZZ99zz00.tmp"});

    plant();
    EXPECT_NE(batch({"--shard", "0/2", "--force", table, out()}).status, 2);
    EXPECT_EQ(entries(), planted);
    EXPECT_EQ(batch({table, out()}).status, 0);
    EXPECT_EQ(entries(), all);
    plant();
    EXPECT_EQ(batch({"--summarise", out()}).status, 0);
    EXPECT_EQ(entries(), all);
    EXPECT_EQ(file("elsewhere/keep"), "kept\n");
    EXPECT_EQ(slurp(site_folders / ".rnf-AbCd123.tmp/keep"), "kept\n");
}

// The summary's lines that cannot be written are an error, as for every program of the toolkit.
TEST_F(Batch, AnUnwritableStandardOutputFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    hillslope("h1", 1);
    const std::string table = sites("name,folder\nh1,hillslopes/h1\n");
    const std::string lost = "rnfbatch: console output: record 1: cannot write: No space left on device\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bin", bin(), table, out()}, {"--bin", bin(), "--quiet", table, out()}, {"--summarise", out()}}) {
        support::Launch l = launch(args);
        l.edges.appended = {{1, "/dev/full"}};
        const Result r = support::run(RNFBATCH_BIN, dir_.path(), l);
        EXPECT_EQ(r.status, 2) << args[args.size() - 2];
        EXPECT_EQ(r.err, lost) << args[args.size() - 2];
    }
    // The sites were done all the same.
    EXPECT_EQ(summary_rows(file("out/summary.csv")).at("h1").at("status"), "ok");
}

// Thirty years of hourly rain as a logger exports it ("YYYY-MM-DD HH:MM", mm), a shower every few
// days, and an events sheet of twelve storms.
void write_gauge(const fs::path& dir) {
    std::string rain = "Date Time,Rain (mm)\n";
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char line[64];
    unsigned state = 12345;
    for (int y = 1989; y <= 2018; ++y) {
        const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= days[m - 1] + (m == 2 && leap ? 1 : 0); ++d) {
                for (int h = 0; h < 24; ++h) {
                    state = state * 1103515245u + 12345u;
                    const unsigned r = (state >> 16) % 1000;
                    std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:00,%s\n", y, m, d, h,
                                  r < 20 ? "6.5" : r < 40 ? "1.2" : "0");
                    rain += line;
                }
            }
        }
    }
    spill(dir / "gauge.csv", rain);
    std::string events = "Date,Rain (mm),Plot1 runoff (mm),Plot2 runoff (mm)\n";
    for (int y = 2007; y <= 2018; ++y) events += std::to_string(y) + "-06-1" + std::to_string(y % 10) + ",3" + std::to_string(y % 10) + ".0,6.1,4.0\n";
    spill(dir / "events.csv", events);
}

TEST_F(Batch, RnfprepSitesBesideFolderSites) {
    write_gauge(dir_.path());
    hillslope("h1", 1);
    spill(dir_.path() / "notrain.csv", "Station,Comment\nX,no rain here\n");
    const std::string table = sites(
        "name;rain;events;depth;sand;clay;bd;ia;folder;ks\n"
        "sandy;gauge.csv;events.csv;Rain;60;10;1.5;0.5;;12\n"
        "clayey;gauge.csv;events.csv;Rain;25;35;1.3;0.8;;\n"
        "refused;notrain.csv;;;40;20;1.4;0.5;;\n"
        "plain;;;;;;;;hillslopes/h1;12.5\n");
    const Result r = batch({table, out()});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto rows = summary_rows(file("out/summary.csv"));
    EXPECT_EQ(rows.at("refused").at("status"), "failed");
    EXPECT_EQ(rows.at("refused").at("stage"), "rnfprep");
    EXPECT_EQ(rows.at("refused").at("exit_status"), "1");
    EXPECT_NE(r.err.find("site refused failed in rnfprep: exit status 1\n    rnfprep: "), std::string::npos) << r.err;
    for (const char* site : {"sandy", "clayey"}) {
        EXPECT_TRUE(fs::exists(out() + "/sites/" + site + "/prep-summary.csv")) << site;
        EXPECT_TRUE(fs::exists(out() + "/sites/" + site + "/compare.tab")) << site;
        EXPECT_EQ(rows.at(site).at("status"), "ok") << site;
        EXPECT_EQ(rows.at(site).at("years_with_data"), "30") << site;
    }
    EXPECT_EQ(rows.at("plain").at("years_with_data"), "");
    // Both rnfprep sites read the gauge: touching it redoes those two and not the folder site.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_.path() / "gauge.csv").c_str(), times, 0), 0);
    const Result again = batch({table, out()});
    EXPECT_NE(again.out.find("2 of 4 sites done before, 2 to run"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("  sandy  "), std::string::npos) << again.out;
}

// An rnfprep site's row copies the rain flags of its prep-summary.csv and links its rain check page;
// a site run with no_page keeps the flags without a link, a folder site has neither, and a marker
// written before the pages were linked gives an empty cell and no link.
TEST_F(Batch, RnfprepSitesLinkTheirRainCheckPages) {
    write_gauge(dir_.path());
    hillslope("h1", 1);
    const std::string table = sites(
        "name,rain,events,depth,sand,clay,bd,ia,no_page,folder,ks\n"
        "paged,gauge.csv,events.csv,Rain,60,10,1.5,0.5,,,12\n"
        "bare,gauge.csv,events.csv,Rain,60,10,1.5,0.5,yes,,12\n"
        "plain,,,,,,,,,hillslopes/h1,12.5\n");
    const Result r = batch({table, out()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto rows = summary_rows(file("out/summary.csv"));
    // rnfprep names the hillslope after the site: its summary's one row is keyed by it.
    const std::string flags = summary_rows(file("out/sites/paged/prep-summary.csv")).at("paged").at("rain_flags");
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(rows.at("paged").at("rain_flags"), flags);
    EXPECT_EQ(rows.at("bare").at("rain_flags"), flags);
    EXPECT_EQ(rows.at("plain").at("rain_flags"), "");
    EXPECT_TRUE(fs::exists(out() + "/sites/paged/prep-report.html"));
    EXPECT_FALSE(fs::exists(out() + "/sites/bare/prep-report.html"));
    std::string page = file("out/index.html");
    EXPECT_NE(page.find("<a href=\"sites/paged/prep-report.html\" title=\"the rain check page\">" + flags + "</a>"), std::string::npos);
    EXPECT_EQ(page.find("sites/bare/prep-report.html"), std::string::npos);
    EXPECT_EQ(page.find("sites/plain/prep-report.html"), std::string::npos);

    // The marker of an earlier rnfbatch: neither the flags nor the page.
    std::string marker;
    for (const std::string& l : lines_of(file("out/markers/paged")))
        if (!l.starts_with("figure.rain_flags=") && !l.starts_with("prep_page=")) marker += l + "\n";
    spill(dir_.path() / "out/markers/paged", marker);
    ASSERT_EQ(batch({"--summarise", out()}).status, 0);
    rows = summary_rows(file("out/summary.csv"));
    EXPECT_EQ(rows.at("paged").at("rain_flags"), "");
    EXPECT_EQ(rows.at("paged").at("status"), "ok");
    EXPECT_EQ(file("out/index.html").find("prep-report.html"), std::string::npos);
}

// One state's export of NOAA's hourly precipitation for three stations (only the wet hours listed,
// as the export lists them): a site table of three rows, each with its station, feeds the batch.
TEST_F(Batch, StationsOfOneArchiveExportAreSitesOfTheirOwn) {
    std::string noaa = "STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,HPCP,Measurement Flag,Quality Flag\n";
    unsigned state = 777;
    for (int station = 1; station <= 3; ++station) {
        const std::string head = "COOP:10000" + std::to_string(station) + ",STATION " + std::to_string(station) + " XX US,200.0,41.0,-88.0,";
        noaa += head + "20090101 01:00,0.00,g, \n";
        for (int y = 2009; y <= 2018; ++y) {
            for (int m = 1; m <= 12; ++m) {
                for (int d = 1; d <= 28; d += 3) {
                    state = state * 1103515245u + 12345u;
                    char line[96];
                    std::snprintf(line, sizeof line, "%04d%02d%02d %02d:00,%.2f, , \n", y, m, d, 1 + (state >> 16) % 23,
                                  0.05 * station + static_cast<double>((state >> 8) % 40) / 100.0);
                    noaa += head + line;
                }
            }
        }
        noaa += head + "20190101 00:00,0.00, , \n";
    }
    spill(dir_.path() / "state.csv", noaa);
    std::string events = "Date,Rain (mm),Plot1 runoff (mm),Plot2 runoff (mm)\n";
    for (int y = 2009; y <= 2018; ++y) events += std::to_string(y) + "-06-04,2" + std::to_string(y % 10) + ".0,3.1,2.0\n";
    spill(dir_.path() / "events.csv", events);
    const std::string table = sites(
        "name,rain,station,events,sand,clay,bd,ia\n"
        "east,state.csv,COOP:100001,events.csv,40,20,1.4,0.5\n"
        "middle,state.csv,100002,events.csv,40,20,1.4,0.5\n"
        "west,state.csv,station 3,events.csv,40,20,1.4,0.5\n");
    const Result r = batch({table, out()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = summary_rows(file("out/summary.csv"));
    const std::map<std::string, std::string> station = {{"east", "COOP:100001"}, {"middle", "COOP:100002"}, {"west", "COOP:100003"}};
    for (const auto& [site, id] : station) {
        EXPECT_EQ(rows.at(site).at("status"), "ok") << site;
        EXPECT_EQ(rows.at(site).at("years_with_data"), "10") << site;
        const std::string prep = file("out/sites/" + site + "/prep-summary.csv");
        // The form and the station, and after them the rain check's columns.
        EXPECT_NE(prep.find(",noaa-hourly," + id + ","), std::string::npos) << site << "\n" << prep;
    }
}

// The process of the program whose last argument is `last` (rnfprep's folder); -1 when none runs.
pid_t process_with_last_argument(const std::string& last) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = slurp(e.path() / "cmdline");
        if (cmdline.size() > last.size() + 1 && cmdline.ends_with("\0" + last + std::string(1, '\0')))
            return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

// Ctrl-C while rnfprep has its folder half written: rnfprep is let remove its temporary folder. The
// run is caught in the act by freezing rnfprep once its temporary folder appears.
TEST_F(Batch, AnInterruptedRnfprepLeavesNoTemporaryFolder) {
    write_gauge(dir_.path());
    const std::string table = sites("name,rain,events,depth,sand,clay,bd,ia\np,gauge.csv,events.csv,Rain,40,20,1.4,0.5\n");
    auto temporaries = [](const fs::path& dir) {
        std::vector<std::string> t;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().starts_with(".rnf-")) t.push_back(e.path().filename());
        return t;
    };
    int caught = 0;
    for (int round = 0; round < 40 && caught < 2; ++round) {
        const std::string o = out("round" + std::to_string(round));
        const fs::path site_folders = o + "/sites";
        const std::string folder = fs::absolute(site_folders / "p").string();
        support::Started batch_run = support::start(RNFBATCH_BIN, dir_.path(), launch({"--bin", bin(), table, o}));
        pid_t prep = -1;
        for (int i = 0; i < 20000 && prep < 0; ++i, std::this_thread::sleep_for(std::chrono::microseconds(500)))
            prep = process_with_last_argument(folder);
        ASSERT_GT(prep, 0) << "rnfprep did not start";
        bool frozen = false;
        while (!frozen && ::kill(prep, 0) == 0 && !fs::exists(folder)) {
            if (temporaries(site_folders).empty()) continue;
            ::kill(prep, SIGSTOP);
            frozen = !temporaries(site_folders).empty() && !fs::exists(folder);
            if (!frozen) ::kill(prep, SIGCONT);
        }
        if (!frozen) {
            support::finish(batch_run, 60000);
            continue;
        }
        ++caught;
        ::kill(batch_run.pid, SIGINT);
        const Result r = support::finish(batch_run, 20000);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        EXPECT_EQ(temporaries(site_folders), std::vector<std::string>{}) << "round " << round;
        EXPECT_FALSE(fs::exists(folder));
    }
    EXPECT_GT(caught, 0) << "rnfprep was never caught with its folder half written";
}

}  // namespace
