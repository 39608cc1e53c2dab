// End-to-end cases: rnfbatch runs the real rnftest and rnfreport on small generated hillslopes (other
// seeds and other soils of the example generator), in scratch folders. The programs are reached
// through a folder of stand-ins given with --bin: each runs the real program, except that rnftest
// kills itself in a site named "doomed" and sleeps first in a site named "slow", and rnfreport loses
// its fit table in a site named "nofit".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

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


// The summary without its last column (the seconds each site took, which differ from run to run).
std::string without_seconds(const std::string& csv) {
    std::string out;
    for (const std::string& l : lines_of(csv)) out += l.substr(0, l.rfind(',')) + "\n";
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
        spill(bin / "rnftest", std::string("#!/bin/sh\ncase \"${PWD##*/}\" in\n  doomed) kill -9 $$ ;;\n"
                                           "  slow) sleep 6 ;;\nesac\nexec ") + RNFTEST_BIN + " \"$@\"\n");
        // rnfreport: in a site named "nofit" its fit table is taken away.
        spill(bin / "rnfreport", std::string("#!/bin/sh\n") + RNFREPORT_BIN + " \"$@\" || exit $?\n" +
                                     "case \"${PWD##*/}\" in nofit) rm -f compare.tab.fit.csv ;; esac\n");
#ifdef RNFPREP_BIN
        spill(bin / "rnfprep", std::string("#!/bin/sh\nexec ") + RNFPREP_BIN + " \"$@\"\n");
        fs::permissions(bin / "rnfprep", fs::perms::owner_all);
#endif
        for (const char* p : {"rnftest", "rnfreport"}) fs::permissions(bin / p, fs::perms::owner_all);
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }

    static fs::path bases() { return base_->path(); }
    static std::string bin() { return (base_->path() / "bin").string(); }

    // A run folder in the case's scratch folder from the hillslope of a seed: the hourly files hard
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
    // A run folder that lacks one of the hourly files its control file names.
    fs::copy(dir_.path() / "hillslopes/h1", dir_.path() / "lacking", fs::copy_options::recursive);
    fs::remove(dir_.path() / "lacking/events/hill04_west_plt03_75.dat");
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
                       "best_ks_low,best_ks_high,events,years_with_data,seconds");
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
    // True once no process holds the batch's lock: the workers of a killed batch end soon after it,
    // later on a busy machine.
    auto lock_freed = [&] {
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::open((out() + "/locks/batch.lock").c_str(), O_RDWR | O_CLOEXEC);
            const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (fd >= 0) ::close(fd);
            if (got) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
    EXPECT_TRUE(lock_freed());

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

#ifdef RNFPREP_BIN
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
#endif

}  // namespace
