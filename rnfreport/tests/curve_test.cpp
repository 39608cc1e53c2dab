// Which curve a run evaluated: the Ks recovered from the printed predictions, a given Ks that does
// not belong to the run, predictions that do not depend on Ks, and coefficients that must be refitted
// from the runoff-slope table because the coefficient table holds them rounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "records/report.h"
#include "rnftest/model/curve.h"
#include "curve.h"
#include "numbers.h"
#include "scan.h"

namespace {

class Curve : public testing::Test {
protected:
    static void SetUpTestSuite() { rec::set_program("rnfreport_tests", rec::Flavour::leading_zero); }
};

// Events of months 1 to 3 (the last one's rain below ia), with the table's pr_rnf printed from the
// predictions of coefficients a at Ks = ks.
rpt::RunData run_at(const rpt::Coefficients& a, const rpt::Coefficients& table_a, float ks) {
    rpt::RunData run;
    run.ia = 0.5f;
    run.a = a;
    const int months[] = {1, 2, 3, 1, 2};
    const float rain[] = {2.5f, 1.8f, 3.1f, 0.4f, 60.0f};
    for (int i = 0; i < 5; ++i) {
        rpt::Event e;
        e.month = months[i];
        e.rain = rain[i];
        e.obs1 = 0.3f * rain[i];
        const float p = rnf::model::predicted_runoff(table_a[static_cast<std::size_t>(e.month - 1)], ks, e.rain, run.ia);
        e.t_pr = static_cast<float>(rpt::shown(p, 2));
        run.events.push_back(e);
    }
    return run;
}

const rpt::Coefficients some_a = {-0.05f, -0.031f, 0.02f};

TEST_F(Curve, RecoversTheKsThatReproducesThePrintedPredictions) {
    const rpt::RunData run = run_at(some_a, some_a, 12.5f);
    const rpt::Curve c = rpt::find_curve(run, std::nullopt);
    ASSERT_TRUE(c.reproduced);
    ASSERT_TRUE(c.ks.has_value());
    EXPECT_EQ(*c.ks, 12.5f);  // the simplest of the values that fit
    EXPECT_FALSE(c.ks_given);
    EXPECT_FALSE(c.refitted);
    for (float k : c.candidates) EXPECT_NEAR(k, 12.5f, 0.2f);
    EXPECT_EQ(c.predictions, rpt::predictions(run, run.a, 12.5f));
}

TEST_F(Curve, AGivenKsThatIsNotTheRunsIsAMismatch) {
    const rpt::RunData run = run_at(some_a, some_a, 12.5f);
    const rpt::Curve ok = rpt::find_curve(run, 12.5f);
    EXPECT_TRUE(ok.reproduced);
    EXPECT_TRUE(ok.ks_given);

    const rpt::Curve c = rpt::find_curve(run, 12.0f);
    EXPECT_FALSE(c.reproduced);
    ASSERT_TRUE(c.mismatch.has_value());
    EXPECT_EQ(*c.mismatch, 0u);
    EXPECT_TRUE(std::find(c.candidates.begin(), c.candidates.end(), 12.5f) != c.candidates.end());
    // The statistics then use the table's printed predictions.
    for (std::size_t i = 0; i < run.events.size(); ++i) EXPECT_EQ(c.predictions[i], run.events[i].t_pr);
}

TEST_F(Curve, PredictionsThatDoNotDependOnKs) {
    const rpt::RunData run = run_at({}, {}, 7.0f);
    const rpt::Curve c = rpt::find_curve(run, std::nullopt);
    EXPECT_TRUE(c.reproduced);
    EXPECT_TRUE(c.ks_free);
    EXPECT_FALSE(c.ks.has_value());
}

TEST_F(Curve, NoEventsLeaveNothingToReproduce) {
    rpt::RunData run;
    const rpt::Curve c = rpt::find_curve(run, 3.0f);
    EXPECT_TRUE(c.reproduced);
    EXPECT_EQ(c.ks, 3.0f);
    EXPECT_TRUE(c.predictions.empty());
}

TEST_F(Curve, CoefficientsRefittedWhenTheTableHoldsThemRounded) {
    // lnslope on straight lines of slope -0.0123456 (January) and 0.0031416 (February); March has a
    // slope in pass 1 only and gets a = 0. The run predicted with the unrounded fit; the coefficient
    // table holds it to 4 decimals, which shifts the prediction of a 60 cm storm at Ks 40 by several hundredths.
    rpt::SlopeTable ln{};
    for (auto& month : ln) month.fill(-99.0f);
    for (int i = 0; i < rpt::n_passes; ++i) {
        const float ks = static_cast<float>(5 * i + 1);
        ln[0][static_cast<std::size_t>(i)] = -0.0123456f * ks + 0.1f;
        ln[1][static_cast<std::size_t>(i)] = 0.0031416f * ks - 0.2f;
    }
    ln[2][0] = -0.5f;
    const rpt::Coefficients fitted = rpt::refitted_coefficients(ln);
    EXPECT_NEAR(fitted[0], -0.0123456f, 1e-6f);
    EXPECT_NEAR(fitted[1], 0.0031416f, 1e-6f);
    EXPECT_EQ(fitted[2], 0.0f);
    rpt::Coefficients rounded{};
    for (std::size_t m = 0; m < rpt::n_months; ++m) rounded[m] = static_cast<float>(rpt::shown(fitted[m], 4));

    rpt::RunData run = run_at(rounded, fitted, 40.0f);
    run.lnslope = ln;
    ASSERT_TRUE(rpt::first_mismatch(run, rpt::predictions(run, rounded, 40.0f)).has_value());

    const rpt::Curve given = rpt::find_curve(run, 40.0f);
    EXPECT_TRUE(given.reproduced);
    EXPECT_TRUE(given.refitted);
    EXPECT_EQ(given.a, fitted);
    // The rounded coefficients reproduce these few events at Ks 40.5 too; the simpler 40 wins.
    const rpt::Curve recovered = rpt::find_curve(run, std::nullopt);
    EXPECT_TRUE(recovered.reproduced);
    EXPECT_TRUE(recovered.refitted);
    EXPECT_EQ(recovered.ks, 40.0f);
}

TEST_F(Curve, FourCharacterKsValues) {
    const std::vector<float>& ks = rpt::four_character_ks();
    EXPECT_EQ(std::set<float>(ks.begin(), ks.end()).size(), ks.size());
    auto index = [&](float v) { return std::find(ks.begin(), ks.end(), v) - ks.begin(); };
    for (float v : {0.0f, 9999.0f, -999.0f, 12.5f, -9.9f, 1.25f, -0.05f, 0.125f}) {
        EXPECT_LT(index(v), static_cast<long>(ks.size())) << v;
    }
    // Simplest first: whole numbers, then one decimal, two, three.
    EXPECT_LT(index(12.0f), index(12.5f));
    EXPECT_LT(index(99.9f), index(1.25f));
    EXPECT_LT(index(9.99f), index(0.125f));
    // Five characters are more than the argument holds.
    EXPECT_EQ(index(12.25f), static_cast<long>(ks.size()));
}

}  // namespace
