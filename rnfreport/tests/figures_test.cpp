// The figures beyond the plain statistics, on runs small enough to work out by hand or by an
// independent computation: the resampling generator and draw, the percentiles, bootstrap intervals,
// the best Ks and its refinement, the split sample, the replicate benchmark and log-NSE.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "records/report.h"
#include "figures.h"
#include "resample.h"

namespace {

class Figures : public testing::Test {
protected:
    static void SetUpTestSuite() { rec::set_program("rnfreport_tests", rec::Flavour::leading_zero); }
};

struct Ev {
    int month, year;
    float rain, obs1, obs2;
};

rpt::RunData run_of(const std::vector<Ev>& evs, bool twoplots, float ia = 0.5f) {
    rpt::RunData run;
    run.twoplots = twoplots;
    run.ia = ia;
    long record = 13;
    for (const Ev& e : evs) {
        rpt::Event x;
        x.month = e.month;
        x.year = e.year;
        x.rain = e.rain;
        x.obs1 = e.obs1;
        x.obs2 = e.obs2;
        x.obs_record = record++;
        run.events.push_back(x);
    }
    return run;
}

rpt::Curve curve_of(const std::vector<float>& pred, float a_january = 0.0f) {
    rpt::Curve c;
    c.a.fill(0.0f);
    c.a[0] = a_january;
    c.predictions = pred;
    c.reproduced = true;
    return c;
}

TEST_F(Figures, GeneratorDrawAndPercentiles) {
    // SplitMix64's published reference outputs for the seed 1234567.
    rpt::SplitMix64 g(1234567);
    EXPECT_EQ(g.next(), 6457827717110365317ull);
    EXPECT_EQ(g.next(), 3203168211198807973ull);
    EXPECT_EQ(g.next(), 9817491932198370423ull);

    // The first draws of 0 to 3 from the report's seed, as an independent big-integer computation of
    // the same generator and rejection rule gives them.
    rpt::SplitMix64 r(rpt::bootstrap_seed);
    std::vector<std::size_t> drawn;
    for (int i = 0; i < 8; ++i) drawn.push_back(rpt::draw_index(r, 4));
    EXPECT_EQ(drawn, (std::vector<std::size_t>{0, 2, 3, 0, 1, 1, 0, 0}));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(rpt::draw_index(r, 1), 0u);

    // Linear interpolation between order statistics, at (N - 1) p.
    const struct {
        std::vector<double> v;
        double p, want;
    } cases[] = {
        {{4, 1, 3, 2}, 0.0, 1.0},   {{4, 1, 3, 2}, 1.0, 4.0},     {{4, 1, 3, 2}, 0.5, 2.5},
        {{4, 1, 3, 2}, 0.025, 1.075}, {{4, 1, 3, 2}, 0.975, 3.925}, {{7}, 0.975, 7.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rpt::percentile(c.v, c.p), c.want) << c.p;
}

TEST_F(Figures, BootstrapIntervalsMatchAnIndependentComputation) {
    // Four one-plot events. The 2.5 and 97.5 percentiles of 2000 resamples, computed apart from this
    // code (the same generator in arbitrary-precision integers, the statistics in double precision):
    // PBIAS -22.4 to +28.0 %, RMSE 0.158114 to 0.871780 cm.
    const rpt::RunData run = run_of({{1, 81, 1.0f, 0.5f, 0.0f}, {1, 81, 1.5f, 1.0f, 0.0f},
                                     {1, 82, 2.5f, 2.0f, 0.0f}, {1, 83, 4.5f, 4.0f, 0.0f}}, false);
    const rpt::Figures f = rpt::gather(run, curve_of({0.7f, 0.9f, 2.5f, 3.0f}));
    ASSERT_TRUE(f.pbias.low.defined() && f.pbias.high.defined());
    EXPECT_NEAR(f.pbias.low.value, -22.4, 1e-4);
    EXPECT_NEAR(f.pbias.high.value, 28.0, 1e-4);
    EXPECT_NEAR(f.rmse.low.value, 0.158114, 1e-5);
    EXPECT_NEAR(f.rmse.high.value, 0.871780, 1e-5);
    // Four events resampled: some resamples hold one event four times, which has no NSE.
    EXPECT_FALSE(f.nse.low.defined());
    EXPECT_NE(f.nse.low.undefined.find(" of the 2000 resamples"), std::string::npos) << f.nse.low.undefined;

    // The same run again gives the same intervals: the seed is fixed.
    const rpt::Figures again = rpt::gather(run, curve_of({0.7f, 0.9f, 2.5f, 3.0f}));
    EXPECT_EQ(again.pbias.low.value, f.pbias.low.value);
    EXPECT_EQ(again.best.range.high.value, f.best.range.high.value);
}

TEST_F(Figures, BestKsAndTheSplitSample) {
    // January, a = 0.03, ia = 0.5: at Ks = 10 the curve is rain - 0.5, at Ks = 20 it is e^0.3 times
    // that. The odd years observe the curve at Ks = 10, the even years at Ks = 20.
    const float k = static_cast<float>(std::exp(0.3));
    const rpt::RunData run = run_of({{1, 81, 1.5f, 1.0f, 0.0f}, {1, 83, 2.5f, 2.0f, 0.0f}, {1, 85, 3.5f, 3.0f, 0.0f},
                                     {1, 82, 1.5f, k, 0.0f}, {1, 84, 2.5f, 2 * k, 0.0f}, {1, 86, 3.5f, 3 * k, 0.0f}},
                                    false);
    const rpt::Figures f = rpt::gather(run, curve_of({1, 2, 3, 1, 2, 3}, 0.03f));
    ASSERT_TRUE(f.odd.ks && f.even.ks);
    EXPECT_FLOAT_EQ(*f.odd.ks, 10.0f);   // found to 0.01 inside the best step of the scan
    EXPECT_FLOAT_EQ(*f.even.ks, 20.0f);
    EXPECT_EQ(f.odd.chosen_events, 3u);
    EXPECT_EQ(f.odd.judged_events, 3u);
    // Judged on the other half: SSE = (e^0.3 - 1)^2 (1 + 4 + 9) against SST 2 (odd) or 2 e^0.6 (even).
    EXPECT_NEAR(f.odd.nse.value, 0.529774, 1e-5);
    EXPECT_NEAR(f.even.nse.value, 0.143192, 1e-5);
    // Both halves pooled: the best lies between, not at an edge, and its range covers both halves' Ks.
    ASSERT_TRUE(f.best.ks);
    EXPECT_GT(*f.best.ks, 10.0f);
    EXPECT_LT(*f.best.ks, 20.0f);
    EXPECT_FALSE(f.best.at_edge);
    EXPECT_LE(f.best.range.low.value, *f.best.ks);
    EXPECT_GE(f.best.range.high.value, *f.best.ks);

    // Observed runoff below the curve at every Ks: the best is Ks = 0, at the edge of the scan.
    const rpt::RunData low = run_of({{1, 81, 1.5f, 0.1f, 0.0f}, {1, 82, 2.5f, 0.2f, 0.0f}}, false);
    const rpt::Figures e = rpt::gather(low, curve_of({1, 2}, 0.03f));
    ASSERT_TRUE(e.best.ks);
    EXPECT_EQ(*e.best.ks, 0.0f);
    EXPECT_TRUE(e.best.at_edge);
}

TEST_F(Figures, ReplicateLogNseAndResidualHalves) {
    // Two plots. Replicate: plot 2 (1.5, 2, 2.5) as a prediction of plot 1 (1, 2, 3): SSE 0.5, SST 2.
    const rpt::RunData run = run_of({{1, 81, 1.0f, 1.0f, 1.5f}, {1, 81, 2.0f, 2.0f, 2.0f}, {1, 81, 3.0f, 3.0f, 2.5f}}, true);
    const rpt::Figures f = rpt::gather(run, curve_of({1.2f, 2.0f, 2.6f}));
    EXPECT_NEAR(f.replicate.nse.value, 0.75, 1e-6);
    EXPECT_EQ(f.plot1.plots, 3u);
    EXPECT_EQ(f.plot2.plots, 3u);
    // Each plot alone: plot 1 SSE 0.04 + 0 + 0.16 over SST 2.
    EXPECT_NEAR(f.plot1.nse.value, 0.9, 1e-6);
    // Smaller and larger half: one event each (the middle one in neither); residuals by event-plot.
    EXPECT_EQ(f.half_events, 1u);
    EXPECT_NEAR(f.residual_small.value, (0.2 + -0.3) / 2, 1e-6);
    EXPECT_NEAR(f.residual_large.value, (-0.4 + 0.1) / 2, 1e-6);

    // One plot: no replicate, no plot 2.
    const rpt::Figures one = rpt::gather(run_of({{1, 81, 1.0f, 1.0f, 0.0f}, {1, 81, 2.0f, 2.0f, 0.0f}}, false),
                                         curve_of({1.0f, 2.0f}));
    EXPECT_EQ(one.replicate.nse.undefined, "one plot");
    EXPECT_EQ(one.plot2.nse.undefined, "one plot");

    // log-NSE on runoff + 0.01 cm: observed 0 and 1, predicted 0.1 and 1:
    // ln 0.01, ln 1.01 against ln 0.11, ln 1.01 gives 0.460086.
    const rpt::Figures lg = rpt::gather(run_of({{1, 81, 1.0f, 0.0f, 0.0f}, {1, 81, 2.0f, 1.0f, 0.0f}}, false),
                                        curve_of({0.1f, 1.0f}));
    EXPECT_NEAR(lg.log_nse.value, 0.460086, 1e-5);
}

}  // namespace
