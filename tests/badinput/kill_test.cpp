// The kill test: a calibration build on thirty years of example hillslope rain, and pluvsum on a long
// rain file, are stopped by SIGKILL at a random moment, then run again to their end; the outputs must
// be exactly those of a run that was never stopped. A killed run may leave a temporary file behind,
// but never a partial output: every output under its final name is the previous file or the complete
// new one, and the next run must not take the temporary for a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "run.h"

namespace {

using namespace badinput;

const Launch rnftest_run{{"kill test", "12.5"}, "", false, 120000};

struct Tables {
    std::string slope, a, comp;
};

Tables tables_in(const fs::path& dir) {
    auto read = [&](const char* n) { return fs::exists(dir / n) ? slurp(dir / n) : std::string(); };
    return {read("rnfslope.tab"), read("coef_a.tab"), read("compare.tab")};
}

// Removes what runs leave: the tables, the comparison table and any temporary.
void clear_outputs(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n == "rnfslope.tab" || n == "coef_a.tab" || n == "compare.tab" || n.find(".tmp") != std::string::npos)
            fs::remove(e.path());
    }
}

std::size_t lines(const std::string& t) { return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')); }

TEST(KillTest, AKilledBuildRunAgainGivesTheTablesOfAnUninterruptedBuild) {
    Scratch s("killtest");
    const fs::path dir = s.work();
    ASSERT_EQ(std::system((std::string(HILLSLOPE_EXAMPLE_BIN) + " '" + dir.string() + "' > /dev/null").c_str()), 0);
    ASSERT_TRUE(fs::exists(dir / "infile"));
    const Files inputs = listing(dir);

    // The uninterrupted build; the run that fits a from a slope table already on disk (a killed run
    // can leave the slope table whole and the coefficient table not yet made); and the run that reads
    // both back. A table read back carries only the decimals it was written with, so the comparison
    // table of each of these may differ in its last digits from the build's.
    const auto t0 = std::chrono::steady_clock::now();
    const Result first = run(RNFTEST_BIN, dir, rnftest_run);
    const auto build_time = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(first.status, 0) << first.err;
    const Tables clean = tables_in(dir);
    ASSERT_EQ(lines(clean.slope), 13u);
    ASSERT_EQ(lines(clean.a), 14u);
    ASSERT_EQ(run(RNFTEST_BIN, dir, rnftest_run).status, 0);
    const Tables readback = tables_in(dir);
    fs::remove(dir / "coef_a.tab");
    ASSERT_EQ(run(RNFTEST_BIN, dir, rnftest_run).status, 0);
    const Tables refit = tables_in(dir);
    clear_outputs(dir);

    RandomStops kills(build_time);
    SCOPED_TRACE(kills.seed_text());
    int left[3] = {0, 0, 0};  // kills that left no table, the slope table only, both tables
    const std::string previous_comp = "the comparison table of an earlier run\n";
    for (int trial = 0; trial < 12; ++trial) {
        spill(dir / "compare.tab", previous_comp);
        SCOPED_TRACE(kills.stop_one(RNFTEST_BIN, dir, rnftest_run).when);

        // What the killed run left: a table on disk is whole and right.
        const Tables killed = tables_in(dir);
        const bool slope_left = fs::exists(dir / "rnfslope.tab");
        const bool a_left = fs::exists(dir / "coef_a.tab");
        if (slope_left) {
            EXPECT_EQ(killed.slope, clean.slope);
        }
        if (a_left) {
            EXPECT_EQ(killed.a, clean.a);
        }
        EXPECT_TRUE(killed.comp == previous_comp || killed.comp == clean.comp) << "a partial comparison table";

        ++left[a_left ? 2 : slope_left ? 1 : 0];
        const Result again = run(RNFTEST_BIN, dir, rnftest_run);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, "");
        const Tables got = tables_in(dir);
        const Tables& want = a_left ? readback : slope_left ? refit : clean;
        EXPECT_EQ(got.slope, clean.slope);
        EXPECT_EQ(got.a, want.a);
        EXPECT_EQ(got.comp, want.comp);
        clear_outputs(dir);
    }
    std::printf("kills that left no table: %d, the slope table only: %d, both tables: %d\n", left[0], left[1], left[2]);
    // The inputs are as they were.
    const Files after = listing(dir);
    for (const auto& [name, text] : inputs) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(hash(after.at(name)), hash(text)) << name << " was changed";
    }
}

TEST(KillTest, AKilledConversionLeavesThePreviousOrTheNewDailyFile) {
    Scratch s("killtest-pluvsum");
    const fs::path dir = s.work();
    spill(dir / "rain.txt", hourly_rain(10000));
    const Launch pluvsum_run{{}, "rain.txt\ndaily.txt\n", false, 120000};
    const auto t0 = std::chrono::steady_clock::now();
    const Result first = run(PLUVSUM_BIN, dir, pluvsum_run);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string fresh = slurp(dir / "daily.txt");
    ASSERT_EQ(lines(fresh), 3u + 10000u);

    RandomStops kills(took);
    SCOPED_TRACE(kills.seed_text());
    const std::string previous = "the daily file of an earlier run\n";
    int kept = 0;
    for (int trial = 0; trial < 20; ++trial) {
        spill(dir / "daily.txt", previous);
        SCOPED_TRACE(kills.stop_one(PLUVSUM_BIN, dir, pluvsum_run).when);
        const std::string left = slurp(dir / "daily.txt");
        EXPECT_TRUE(left == previous || left == fresh) << "a partial daily file of " << lines(left) << " records";
        kept += left == previous ? 1 : 0;
        // The next run goes through whatever a killed one left.
        const Result again = run(PLUVSUM_BIN, dir, pluvsum_run);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(slurp(dir / "daily.txt"), fresh);
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().starts_with(".rnf-")) fs::remove(e.path());
        }
    }
    std::printf("kills that left the previous daily file: %d of 20\n", kept);
    EXPECT_EQ(hash(slurp(dir / "rain.txt")), hash(hourly_rain(10000)));
}

}  // namespace
