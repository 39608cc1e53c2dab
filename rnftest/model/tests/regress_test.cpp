#include "rnftest/model/regress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "files.h"

namespace rnf::model {
namespace {

struct Fit {
    const char* what;
    std::vector<float> x, y;
    bool full;
    float b0, b1;
};

TEST(Regress, FitsTheLine) {
    const Fit fits[] = {
        {"two points", {1, 2}, {1, 3}, true, -1.0f, 2.0f},
        {"on y = 3x + 2", {0, 1.5f, 4, 7}, {2, 6.5f, 14, 23}, true, 2.0f, 3.0f},
        {"origin, exact", {1, 2}, {2, 4}, false, 0.0f, 2.0f},
        {"origin, two points", {1, 2}, {1, 3}, false, 0.0f, 1.4f},
        {"flat", {1, 2, 4}, {5, 5, 5}, true, 5.0f, 0.0f},
        // Too little to fit: no slope, the mean of y for the intercept.
        {"no pairs", {}, {}, true, 0.0f, 0.0f},
        {"one pair", {3}, {7}, true, 7.0f, 0.0f},
        {"no spread in x", {0.1f, 0.1f, 0.1f}, {1, 2, 6}, true, 3.0f, 0.0f},
        {"origin, no x", {0, 0}, {1, 2}, false, 0.0f, 0.0f},
        {"origin, no pairs", {}, {}, false, 0.0f, 0.0f},
    };
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.what);
        float b0 = -7.0f;
        float b1 = -7.0f;
        regress(f.x, f.y, b0, b1, static_cast<std::int32_t>(f.x.size()), f.full);
        EXPECT_FLOAT_EQ(b0, f.b0);
        EXPECT_FLOAT_EQ(b1, f.b1);
    }
}

TEST(Regress, UsesOnlyTheFirstNPairs) {
    const std::vector<float> x = {1, 2, 100};
    const std::vector<float> y = {1, 3, -50};
    float b0 = 0.0f;
    float b1 = 0.0f;
    regress(x, y, b0, b1, 2, true);
    EXPECT_FLOAT_EQ(b1, 2.0f);
    EXPECT_FLOAT_EQ(b0, -1.0f);
}

// Runs regress in a child whose standard output goes to a file, and returns what it wrote.
std::string console_of_failed_fit(const std::vector<float>& x, const std::vector<float>& y) {
    const std::string out = testing::TempDir() + "regress_stop_" + std::to_string(::getpid()) + ".txt";
    EXPECT_EXIT(
        {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            float b0 = 0.0f;
            float b1 = 0.0f;
            regress(x, y, b0, b1, static_cast<std::int32_t>(x.size()), true);
        },
        testing::ExitedWithCode(1), "");
    const std::string written = support::slurp(out);
    std::remove(out.c_str());
    return written;
}

TEST(RegressDeathTest, DeviationsThatDoNotCancelStopTheRun) {
    // Values so far apart that the double sums lose the small ones.
    EXPECT_EQ(console_of_failed_fit({1e16f, 1, 1}, {1, 2, 3}), " Error in regression #1 (regress)\n");
    EXPECT_EQ(console_of_failed_fit({1, 2, 3}, {1e16f, 1, 1}), " Error in regression #2 (regress)\n");
}

TEST(RegressDeathTest, SumsOrResultsThatAreNotFiniteStopTheRun) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string first = " Error in regression #1 (regress)\n";
    const std::string second = " Error in regression #2 (regress)\n";
    EXPECT_EQ(console_of_failed_fit({1, inf, 3}, {1, 2, 3}), first);
    EXPECT_EQ(console_of_failed_fit({1, 2, 3}, {1, nan, 3}), second);
    // Not finite is not finite even where there is no slope to fit.
    EXPECT_EQ(console_of_failed_fit({inf}, {1}), first);
    EXPECT_EQ(console_of_failed_fit({2, 2}, {1, -inf}), second);
    // Finite sums whose slope is beyond the largest real.
    EXPECT_EQ(console_of_failed_fit({1, 0x1.000002p+0f}, {0, 3e38f}), second);
}

}  // namespace
}  // namespace rnf::model
