#include "rnftest/model/storm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace rnf::model {
namespace {

// A profile set up as the year file reader does it, for a soil of dul 0.30 and sat 0.40.
Profile profile_for(std::int32_t ks, float pondmax, float dul = 0.30f, float sat = 0.40f) {
    Profile p;
    p.pondmax = pondmax;
    p.l1(lay_dul) = dul;
    p.l1(lay_avail) = 0.1f;
    p.l1(lay_sat) = sat;
    initsoil(p, ks);
    return p;
}

std::array<float, 24> hours(std::initializer_list<float> q) {
    std::array<float, 24> h{};
    std::size_t i = 0;
    for (float v : q) h[i++] = v;
    return h;
}

float sum(const std::array<float, 24>& h) {
    float s = 0.0f;
    for (float v : h) s += v;
    return s;
}

TEST(Infilcap, WorkedValues) {
    const float dt = dt_hour;
    EXPECT_NEAR(infilcap(2.0f, 0.40f, 0.30f, 0.0f, 0.05f, dt), 0.1535, 5e-5);
    EXPECT_NEAR(infilcap(2.0f, 0.40f, 0.30f, 0.0f, 0.5f, dt), 0.08337, 5e-6);
    EXPECT_NEAR(infilcap(2.0f, 0.40f, 0.30f, 1.0f, 0.05f, dt), 0.08333, 5e-6);
}

TEST(Infilcap, SaturatedOrOversaturatedSoilTakesTheFinalRate) {
    const double final_rate = 2.0 * static_cast<double>(dt_hour);
    EXPECT_DOUBLE_EQ(infilcap(2.0f, 0.40f, 0.40f, 0.0f, 0.05f, dt_hour), final_rate);
    EXPECT_DOUBLE_EQ(infilcap(2.0f, 0.30f, 0.40f, 0.0f, 0.05f, dt_hour), final_rate);
}

// The steps of the model in the precision each is carried in, pinned by inputs on which a single and a
// double step part.
TEST(Infilcap, FormsYAsASingleSumThenASingleProduct) {
    // 10 x (0.1 + 0.0162) carried in double and rounded once is one unit in the last place higher,
    // which gives a capacity of 0x1.977460e8a0719p-4 cm.
    EXPECT_DOUBLE_EQ(infilcap(2.0f, 0.40f, 0.30f, 0.1f, 0.0162f, dt_hour), 0x1.977461dfaa40cp-4);
}

TEST(Stormrnf, HeaviestHourAsADailyRateIsASingleProduct) {
    // kfinal = 1/3 cm/day. 24 x 0.013888889 is just below kfinal in double, but the single product
    // rounds to kfinal itself: not below it, so the hour is stepped and infil is the hour's rain,
    // not the storm total P.
    const float qmax = 0x1.c71c72p-7f;
    Profile p = profile_for(1, 0.5f);
    ASSERT_EQ(p.l1(lay_kfinal), 0x1.555556p-2f);
    stormrnf(p, 1.0f, hours({qmax}), 1);
    EXPECT_EQ(p.infil, qmax);
}

TEST(Stormrnf, RestOfTheDayIsTakenInSinglePrecision) {
    // Three hours leave water in the store; the rest of the day, (1 - t) x (0.2 kfinal + 0.8 Ks), is
    // formed in single precision and the store keeps 0x1.1f84c8p-3 cm (0x1.1f84c6p-3 with the rest
    // of the day carried in double).
    const std::array<float, 24> h = hours({0.173f, 0x1.7ae148p-1f, 0.05f});
    Profile p = profile_for(1, 1.0f);
    stormrnf(p, sum(h), h, 3);
    EXPECT_EQ(p.runoff, 0.0f);
    EXPECT_EQ(p.pond, 0x1.1f84c8p-3f);
}

TEST(Stormrnf, OverflowAndSaturatedRateAreCarriedInDouble) {
    // The overflow of the store joins the runoff in double: rounded to single first, the runoff
    // would be 0x1.875df8p+0.
    std::array<float, 24> h = hours({0x1.624dd2p-2f, 0x1.7ae148p+0f, 0.1f});
    Profile p = profile_for(1, 0.3f);
    stormrnf(p, sum(h), h, 3);
    EXPECT_EQ(p.runoff, 0x1.875dfcp+0f);
    // dt x Ks, the saturated rate over the step that bounds and lifts the capacity, is a double
    // product like the adjustment it enters: as a single product, infil would be 0x1.63903p-1.
    h = hours({0x1.624dd2p-2f, 0x1.7ae148p-2f, 0.1f});
    p = profile_for(6, 0.3f);
    stormrnf(p, sum(h), h, 3);
    EXPECT_EQ(p.infil, 0x1.639034p-1f);
}

TEST(Initsoil, SetsRatesOnEveryLayerAndKeepsTheReadersInputs) {
    Profile p = profile_for(16, 0.5f);
    p.pond = 3.0f;
    p.runoff = 2.0f;
    p.layer[4][3] = 7.0f;
    initsoil(p, 16);
    for (const auto& lay : p.layer) {
        EXPECT_FLOAT_EQ(lay[lay_kfinal], 16.0f / 3.0f);
        EXPECT_EQ(lay[lay_ks], 16.0f);
        EXPECT_EQ(lay[lay_dultop], 0.30f);
    }
    EXPECT_EQ(p.layer[4][3], 0.0f);
    EXPECT_EQ(p.pond, 0.0f);
    EXPECT_EQ(p.runoff, 0.0f);
    EXPECT_EQ(p.pondmax, 0.5f);
    EXPECT_EQ(p.l1(lay_sat), 0.40f);
    EXPECT_EQ(p.l1(lay_avail), 0.1f);
    EXPECT_EQ(p.unused_last, 0.5f);
}

TEST(Stormrnf, GentleStormInfiltratesWholeWhateverTheStore) {
    // kfinal = 3 cm/day; 24 x 0.1 = 2.4 is below it. P differs from the hours on purpose: the whole
    // storm is taken as P without stepping through the hours.
    for (float pondmax : {0.0f, 0.5f}) {
        Profile p = profile_for(9, pondmax);
        stormrnf(p, 1.0f, hours({0.1f, 0.05f}), 2);
        EXPECT_EQ(p.runoff, 0.0f);
        EXPECT_EQ(p.infil, 1.0f);
        EXPECT_EQ(p.pond, 0.0f);
    }
    // 24 x 0.125 equals kfinal: not below it, so the hours are stepped (infil is their sum).
    Profile p = profile_for(9, 0.5f);
    stormrnf(p, 1.0f, hours({0.125f}), 1);
    EXPECT_EQ(p.infil, 0.125f);
    EXPECT_EQ(p.runoff, 0.0f);
}

TEST(Stormrnf, NoRainNoStepping) {
    Profile p = profile_for(1, 0.5f);
    stormrnf(p, 0.0f, hours({1.0f}), 1);  // inconsistent on purpose: P decides
    EXPECT_EQ(p.infil, 0.0f);
    EXPECT_EQ(p.runoff, 0.0f);
}

TEST(Stormrnf, HeavyHourOverflowsTheStoreByRainLessCapacityLessStore) {
    // 10 cm in one hour: the capacity is practically the final rate, the store fills, the rest runs
    // off; the water held infiltrates over the rest of the day.
    Profile p = profile_for(6, 0.5f);
    stormrnf(p, 10.0f, hours({10.0f}), 1);
    const double f = infilcap(2.0f, 0.40f, 0.30f, 0.0f, 10.0f, dt_hour);
    EXPECT_NEAR(f, 2.0 / 24.0, 1e-6);
    const float pond = static_cast<float>(10.0 - f);
    EXPECT_EQ(p.runoff, static_cast<float>(static_cast<double>(pond) - 0.5f));
    EXPECT_EQ(p.pond, 0.0f);  // the rest of the day takes the 0.5 cm
    EXPECT_NEAR(p.infil, f + 0.5, 1e-6);
}

TEST(Stormrnf, WaterBalanceAndStoreBound) {
    struct Case {
        std::int32_t ks;
        float pondmax;
        std::array<float, 24> h;
        std::int32_t n;
    };
    const Case cases[] = {
        {1, 0.5f, hours({0.2f, 1.5f, 2.5f, 0.7f, 0.1f}), 5},
        {46, 0.5f, hours({0.2f, 1.5f, 2.5f, 0.7f, 0.1f}), 5},
        {21, 0.05f, hours({0.9f, 0.9f, 0.9f}), 3},
        {11, 3.0f, hours({0.9f, 0.9f, 0.9f}), 3},    // total below pondmax: nothing runs off
        {6, 0.0f, hours({0.4f, 1.2f, 0.3f}), 3},     // a store of no capacity counts as full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ks " << c.ks << " pondmax " << c.pondmax);
        Profile p = profile_for(c.ks, c.pondmax);
        const float total = sum(c.h);
        stormrnf(p, total, c.h, c.n);
        EXPECT_TRUE(std::isfinite(p.runoff));
        EXPECT_GE(p.runoff, 0.0f);
        EXPECT_LE(p.pond, c.pondmax);
        EXPECT_NEAR(p.runoff + p.infil + p.pond, total, 1e-5);
        if (total < c.pondmax) {
            EXPECT_EQ(p.runoff, 0.0f);
        }
    }
    Profile none = profile_for(6, 0.0f);
    stormrnf(none, 1.9f, hours({0.4f, 1.2f, 0.3f}), 3);
    EXPECT_GT(none.runoff, 0.0f);
}

TEST(Stormrnf, FullDayOfRainLeavesTheStoreSlightlyOverfull) {
    // After 24 single-precision steps the elapsed time is 1.0000001: the rest of the day is a tiny
    // negative time, so a full store gains a hair and infiltration loses it.
    std::array<float, 24> h;
    h.fill(1.0f);
    Profile p = profile_for(1, 0.5f);
    stormrnf(p, 24.0f, h, 24);
    EXPECT_GT(p.pond, p.pondmax);
    EXPECT_NEAR(p.pond, p.pondmax, 1e-5);
    EXPECT_NEAR(p.runoff + p.infil + p.pond, 24.0f, 1e-4);
}

}  // namespace
}  // namespace rnf::model
