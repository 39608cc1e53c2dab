// Fit statistics on samples small enough to work out by hand, their undefined cases, and the rating
// bands judged on the values as shown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/report.h"
#include "numbers.h"
#include "stats.h"

namespace {

using rpt::Rating;

class Stats : public testing::Test {
protected:
    static void SetUpTestSuite() { rec::set_program("rnfreport_tests", rec::Flavour::leading_zero); }
};

rpt::Sample sample(const std::vector<float>& obs, const std::vector<float>& pred) {
    rpt::Sample s;
    for (std::size_t i = 0; i < obs.size(); ++i) s.add(pred[i], obs[i]);
    return s;
}

// A statistic as the report shows it: the value to 3 decimals, or "undefined: reason".
std::string show(const rpt::Stat& s, int decimals = 3) {
    return s.defined() ? rpt::fixed(s.value, decimals) : "undefined: " + s.undefined;
}

struct HandCase {
    const char* what;
    std::vector<float> obs, pred;
    const char *rmse, *nse, *pbias, *rsr, *r2, *kge;
};

TEST_F(Stats, HandWorkedSamples) {
    const std::string one = "undefined: only one event-plot";
    const std::string zeros = "undefined: all observed runoff is equal (0.00 cm)";
    const std::string zero_sum = "undefined: the observed runoff sums to zero";
    const HandCase cases[] = {
        // S = O.
        {"perfect", {1, 2, 3, 4}, {1, 2, 3, 4}, "0.000", "1.000", "0.0", "0.000", "1.000", "1.000"},
        // S = O + 1: SSE 3, SST 2, NSE -0.5; bias 3/6; r 1, alpha 1, beta 1.5.
        {"shifted", {1, 2, 3}, {2, 3, 4}, "1.000", "-0.500", "50.0", "1.225", "1.000", "0.500"},
        // Spread doubled about the same mean: NSE 0, r 1, alpha 2, beta 1.
        {"stretched", {2, 4}, {1, 5}, "1.000", "0.000", "0.0", "1.000", "1.000", "0.000"},
        // Both of the above together: SST 5.2, SSE 5, r = 6 / sqrt(52), alpha = sqrt(10 / 5.2), beta 1.25.
        {"two months", {1, 2, 3, 2, 4}, {2, 3, 4, 1, 5}, "1.000", "0.038", "25.0", "0.981", "0.692", "0.510"},
        // Predictions all 0: no r.
        {"flat prediction", {1, 2, 3}, {0, 0, 0}, "2.160", "-6.000", "-100.0", "2.646",
         "undefined: all predicted runoff is equal (0.00 cm)", "undefined: all predicted runoff is equal (0.00 cm)"},
        // An all-zero observed plot: only the RMSE has a value.
        {"all zero observed", {0, 0, 0}, {0.1f, 0.2f, 0.3f}, "0.216", zeros.c_str(), zero_sum.c_str(), zeros.c_str(),
         zeros.c_str(), zeros.c_str()},
        // A single event-plot.
        {"single", {0.5f}, {0.7f}, "0.200", one.c_str(), "40.0", one.c_str(), one.c_str(), one.c_str()},
        // Observations that vary but sum to zero: no PBIAS, no KGE (its mean ratio).
        {"zero sum", {-1, 1}, {-1, 2}, "0.707", "0.500", zero_sum.c_str(), "0.707", "1.000", zero_sum.c_str()},
        {"no events", {}, {}, "undefined: no events", "undefined: no events", "undefined: no events",
         "undefined: no events", "undefined: no events", "undefined: no events"},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const rpt::Fit f = rpt::fit(sample(c.obs, c.pred));
        EXPECT_EQ(f.plots, c.obs.size());
        EXPECT_EQ(show(f.rmse), c.rmse);
        EXPECT_EQ(show(f.nse), c.nse);
        EXPECT_EQ(show(f.pbias, 1), c.pbias);
        EXPECT_EQ(show(f.rsr), c.rsr);
        EXPECT_EQ(show(f.r2), c.r2);
        EXPECT_EQ(show(f.kge), c.kge);
    }
}

TEST_F(Stats, EqualObservationsAreFoundExactly) {
    // 0.3 cm three times: the mean in double is not exactly 0.3f, which must not turn into a huge
    // negative NSE instead of "undefined".
    const rpt::Fit f = rpt::fit(sample({0.3f, 0.3f, 0.3f}, {0.1f, 0.2f, 0.4f}));
    EXPECT_EQ(show(f.nse), "undefined: all observed runoff is equal (0.30 cm)");
    EXPECT_EQ(show(f.pbias, 1), "-22.2");
}

TEST_F(Stats, RatingsFollowTheShownValues) {
    struct Case {
        double v;
        Rating nse, rsr, pbias;
    };
    // NSE bands open below (> 0.75, > 0.65, > 0.50), RSR bands closed above (<= 0.50, 0.60, 0.70),
    // |PBIAS| bands open above (< 10, 15, 25); 0.7504 shows as 0.750 and rates as 0.750.
    const Case cases[] = {
        {0.7506, Rating::very_good, Rating::unsatisfactory, Rating::very_good},
        {0.75, Rating::good, Rating::unsatisfactory, Rating::very_good},
        {0.7504, Rating::good, Rating::unsatisfactory, Rating::very_good},
        {0.65, Rating::satisfactory, Rating::satisfactory, Rating::very_good},
        {0.60, Rating::satisfactory, Rating::good, Rating::very_good},
        {0.50, Rating::unsatisfactory, Rating::very_good, Rating::very_good},
        {0.5004, Rating::unsatisfactory, Rating::very_good, Rating::very_good},
        {0.7006, Rating::good, Rating::unsatisfactory, Rating::very_good},
        {0.70, Rating::good, Rating::satisfactory, Rating::very_good},
        {9.96, Rating::very_good, Rating::unsatisfactory, Rating::good},   // PBIAS shows 10.0
        {-9.94, Rating::unsatisfactory, Rating::very_good, Rating::very_good},
        {-15.0, Rating::unsatisfactory, Rating::very_good, Rating::satisfactory},
        {24.94, Rating::very_good, Rating::unsatisfactory, Rating::satisfactory},
        {-25.0, Rating::unsatisfactory, Rating::very_good, Rating::unsatisfactory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(rpt::rate_nse(c.v), c.nse);
        EXPECT_EQ(rpt::rate_rsr(c.v), c.rsr);
        EXPECT_EQ(rpt::rate_pbias(c.v), c.pbias);
    }
}

TEST_F(Stats, NumberText) {
    // Ties away from zero on the stored value, a 0 before the point, the sign of a negative zero kept;
    // whole numbers without a point; a Ks with the fewest decimals that give it back.
    EXPECT_EQ(rpt::fixed(0.125, 2), "0.13");
    EXPECT_EQ(rpt::fixed(-0.125, 2), "-0.13");
    EXPECT_EQ(rpt::fixed(0.0049, 2), "0.00");
    EXPECT_EQ(rpt::fixed(-0.001, 2), "-0.00");
    EXPECT_EQ(rpt::fixed(12.5, 0), "13");
    EXPECT_EQ(rpt::fixed(NAN, 3), "NaN");
    EXPECT_EQ(rpt::signed_fixed(10.46, 1), "+10.5");
    EXPECT_EQ(rpt::signed_fixed(-7.5, 1), "-7.5");
    EXPECT_EQ(rpt::signed_fixed(0.0, 1), "0.0");
    EXPECT_EQ(rpt::ks_text(12.5f), "12.5");
    EXPECT_EQ(rpt::ks_text(46.0f), "46");
    EXPECT_EQ(rpt::ks_text(0.125f), "0.125");
    EXPECT_EQ(rpt::ks_text(0.1f), "0.1");
}

TEST_F(Stats, ReportTextsShowNoNegativeZeroAndCountInTheSingular) {
    // The report's own numbers: a value that shows as zero has no sign, whichever side it comes from.
    const struct {
        double v;
        int d;
        const char *plain, *sign;
    } cases[] = {
        {-0.0001, 3, "0.000", "0.000"}, {-0.0, 1, "0.0", "0.0"},   {0.04, 1, "0.0", "0.0"},
        {-0.05, 1, "-0.1", "-0.1"},     {0.05, 1, "0.1", "+0.1"},  {-12.5, 0, "-13", "-13"},
        {INFINITY, 2, "Inf", "Inf"},    {-INFINITY, 2, "-Inf", "-Inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rpt::number(c.v, c.d), c.plain) << c.v;
        EXPECT_EQ(rpt::signed_fixed(c.v, c.d), c.sign) << c.v;
    }
    EXPECT_EQ(rpt::count_of(1, "event-plot"), "1 event-plot");
    EXPECT_EQ(rpt::count_of(0, "event-plot"), "0 event-plots");
    EXPECT_EQ(rpt::count_of(92, "event-plot"), "92 event-plots");
    // For other programs: the shortest decimal that reads back to the same value.
    EXPECT_EQ(rpt::shortest(0.1f), "0.1");
    EXPECT_EQ(rpt::shortest(2.53f), "2.53");
    EXPECT_EQ(rpt::shortest(1e-5f), "1e-05");
    EXPECT_EQ(rpt::shortest(0.1), "0.1");
    EXPECT_EQ(rpt::shortest(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(rpt::shortest(NAN), "NaN");
    EXPECT_EQ(rpt::shortest(-INFINITY), "-Inf");
}

}  // namespace
