// The signal test: SIGINT, SIGTERM, SIGHUP and SIGXFSZ sent at random moments to a calibration build on
// the example hillslope, to rnfreport on the finished run and to pluvsum on a long rain file, many
// times. Whenever the signal comes, the run leaves no temporary file, ends as the signal ends it (or
// had already ended normally), and every output under its final name is the previous file or the
// complete new one.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run.h"

namespace {

using namespace badinput;

const std::string previous = "an output of an earlier run\n";

// A program under test: how it runs, the outputs it writes over a previous file and those it needs
// absent (the tables, so that they are built) before each run; any other file its clean run makes
// counts as an output absent before each run.
struct Subject {
    const char* label;
    std::string bin;
    Launch how;
    std::vector<std::string> outputs;  // each starts as `previous`
    std::vector<std::string> absent;   // each starts absent
};

// Puts the outputs as they are before a run.
void reset(const fs::path& dir, const Subject& s) {
    for (const std::string& n : s.absent) fs::remove(dir / n);
    for (const std::string& n : s.outputs) spill(dir / n, previous);
}

// The entries of a folder that are neither in `known` nor outputs of the subject: what a run left.
std::vector<std::string> left_behind(const fs::path& dir, const std::set<std::string>& known, const Subject& s) {
    std::vector<std::string> t;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (known.count(n) == 0 && std::count(s.outputs.begin(), s.outputs.end(), n) == 0 &&
            std::count(s.absent.begin(), s.absent.end(), n) == 0)
            t.push_back(n);
    }
    return t;
}

void signal_test(const fs::path& dir, Subject s, int trials) {
    // A core dump of SIGXFSZ would land in the folder.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);

    // The clean run gives the new outputs and the span of time to hit.
    reset(dir, s);
    std::set<std::string> known;
    for (const auto& e : fs::directory_iterator(dir)) known.insert(e.path().filename().string());
    const auto t0 = std::chrono::steady_clock::now();
    const Result clean = run(s.bin, dir, s.how);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(clean.status, 0) << clean.err;
    // Further files the clean run made are outputs too, absent before each run.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (known.count(n) == 0 && std::count(s.outputs.begin(), s.outputs.end(), n) == 0 &&
            std::count(s.absent.begin(), s.absent.end(), n) == 0)
            s.absent.push_back(n);
    }
    std::map<std::string, std::string> fresh;
    for (const std::string& n : s.outputs) fresh[n] = slurp(dir / n);
    for (const std::string& n : s.absent) fresh[n] = slurp(dir / n);

    RandomStops stops(took);
    SCOPED_TRACE(std::string(s.label) + ", " + stops.seed_text());
    int stopped = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        for (int trial = 0; trial < trials; ++trial) {
            reset(dir, s);
            const RandomStops::Stopped stopped_run = stops.stop_one(s.bin, dir, s.how, sig, 60000);
            SCOPED_TRACE(stopped_run.when);
            const Result& r = stopped_run.result;
            ASSERT_FALSE(r.timed_out);
            if (r.status != 0) {
                EXPECT_EQ(r.status, 128 + sig) << r.err;
                ++stopped;
            }
            EXPECT_EQ(left_behind(dir, known, s), std::vector<std::string>{});
            for (const std::string& n : s.outputs) {
                const std::string got = slurp(dir / n);
                EXPECT_TRUE(got == previous || got == fresh[n]) << n << " is neither the previous nor the new file";
            }
            for (const std::string& n : s.absent) {
                if (fs::exists(dir / n)) {
                    EXPECT_EQ(slurp(dir / n), fresh[n]) << n << " is a partial table";
                }
            }
        }
    }
    std::printf("%s: %d of %d runs stopped by the signal\n", s.label, stopped, 4 * trials);
}

class Signals : public testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new Scratch("signaltest");
        const fs::path dir = scratch_->work();
        ASSERT_EQ(std::system((std::string(HILLSLOPE_EXAMPLE_BIN) + " '" + dir.string() + "' > /dev/null").c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static Scratch* scratch_;
};
Scratch* Signals::scratch_ = nullptr;

const Launch rnftest_run{{"signal test", "12.5"}, "", false, 60000};

TEST_F(Signals, DuringATableBuild) {
    signal_test(scratch_->work(),
                {"rnftest", RNFTEST_BIN, rnftest_run, {"compare.tab"}, {"rnfslope.tab", "coef_a.tab"}}, 10);
}

TEST_F(Signals, DuringAReport) {
    const fs::path dir = scratch_->work();
    ASSERT_EQ(run(RNFTEST_BIN, dir, rnftest_run).status, 0);
    signal_test(dir,
                {"rnfreport", RNFREPORT_BIN, Launch{{"."}, std::nullopt}, {"compare.tab.csv", "compare.tab.svg"}, {}},
                10);
}

TEST_F(Signals, DuringADailyConversion) {
    Scratch s("signaltest-pluvsum");
    spill(s.work() / "rain.txt", hourly_rain(3000));
    signal_test(s.work(), {"pluvsum", PLUVSUM_BIN, Launch{{}, "rain.txt\ndaily.txt\n"}, {"daily.txt"}, {}}, 10);
}

}  // namespace
