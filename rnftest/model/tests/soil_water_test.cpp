/*
 * Checks soil_water_limit against the same formulas written out in double precision, with
 * tolerances that leave room for the single-precision constants and rounding in the model. Most
 * cases start from one loam and vary the rock or the given dul, where -1 asks for the texture
 * estimate. The rest use soils chosen to reach the floor on avail or a particular texture check.
 */
#include "rnftest/model/soil_water.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rnf::model {
namespace {

// The loam of the worked example: sand 40, clay 20, om 1.78 (oc 1), bd 1.4.
SoilSample loam(float rock = 0.0f) { return {40.0f, 20.0f, 1.78f, rock, 1.4f}; }

TEST(SoilWaterLimit, EstimatesDulFromTexture) {
    const SoilLimit r = soil_water_limit(loam(), -1.0f);
    EXPECT_EQ(r.texture, Texture::ok);
    EXPECT_FLOAT_EQ(r.oc, 1.0f);
    EXPECT_NEAR(r.dul, 0.186 * 1.4 * std::pow(2.0, -0.141) + 0.01, 1e-6);
    EXPECT_NEAR(r.dul, 0.2462, 5e-5);
    // ll is not compared directly but through avail: about 0.1368 here, which leaves avail near
    // 0.1093.
    const double ll = 0.132 - 2.5e-6 * std::exp(0.105 * 40) + 0.005;
    EXPECT_NEAR(r.avail, r.dul - ll, 1e-6);
    EXPECT_NEAR(saturation(1.4f), 0.92 * (1 - 1.4 / 2.65), 1e-6);
}

TEST(SoilWaterLimit, RockFragmentsDiluteBeforeTheOrganicTerm) {
    const SoilLimit r = soil_water_limit(loam(20.0f), -1.0f);
    // Rock of 20 percent gives 100 / 20 - 1 = 4, the divisor here.
    const double e = 1 + (1.4 / 2.65) / 4;
    EXPECT_NEAR(e, 1.1321, 5e-5);
    EXPECT_NEAR(r.dul, 0.186 * 1.4 * std::pow(2.0, -0.141) / e + 0.01, 1e-6);
    const double ll = (0.132 - 2.5e-6 * std::exp(0.105 * 40)) / e + 0.005;
    EXPECT_NEAR(r.avail, r.dul - ll, 1e-6);
}

TEST(SoilWaterLimit, GivenDulGetsCorrectionsButNoEstimate) {
    // dul 0: the organic term alone.
    EXPECT_NEAR(soil_water_limit(loam(20.0f), 0.0f).dul, 0.01, 1e-7);
    // With om 0 the organic term is 0 as well, so the result is exact.
    EXPECT_EQ(soil_water_limit({40, 20, 0, 0, 1.4f}, 0.0f).dul, 0.0f);
    // A large dul is capped 0.01 below saturation; avail is taken before the cap.
    const SoilLimit big = soil_water_limit(loam(), 0.6f);
    const double satmax = 0.92 * (1 - 1.4 / 2.65) - 0.01;
    EXPECT_NEAR(big.dul, satmax, 1e-6);
    EXPECT_NEAR(big.dul, 0.4239, 1e-4);
    // 0.61 is the given 0.6 plus 0.01 for oc 1; the result, about 0.473, exceeds the capped dul.
    EXPECT_NEAR(big.avail, 0.61 - (0.132 - 2.5e-6 * std::exp(0.105 * 40) + 0.005), 1e-6);
}

TEST(SoilWaterLimit, AvailableWaterIsAtLeastOnePercent) {
    // Sandy soil with a tiny given dul: dul - ll is negative.
    const SoilLimit r = soil_water_limit({90, 5, 0, 0, 1.5f}, 0.001f);
    EXPECT_FLOAT_EQ(r.avail, 0.01f);
}

TEST(SoilWaterLimit, TextureChecksInOrder) {
    struct Case {
        SoilSample s;
        Texture t;
    };
    // Soils that break two rules pin the order: the first has neither clay nor sand, the fourth
    // sums to 110 and also has too high a bd.
    const Case cases[] = {
        {{0, 0, 1, 0, 1.4f}, Texture::no_clay},
        {{40, 0, 1, 0, 1.4f}, Texture::no_clay},
        {{0, 20, 1, 0, 1.4f}, Texture::no_sand},
        {{70, 40, 1, 0, 3.0f}, Texture::sand_and_clay},
        {{40, 20, 1, 0, 2.66f}, Texture::bulk_density},
        {{60, 40, 1, 0, 2.65f}, Texture::ok},  // the checks are strictly greater
    };
    for (const Case& c : cases) {
        const SoilLimit r = soil_water_limit(c.s, 0.5f);
        EXPECT_EQ(r.texture, c.t);
        // The passing soil is left out because its bd equals the particle density: the cap is then
        // -0.01 and replaces the given 0.5.
        if (c.t != Texture::ok) {
            // The control file's dul stands unchanged, even above saturation; avail stays 0.
            EXPECT_EQ(r.dul, 0.5f);
            EXPECT_EQ(r.avail, 0.0f);
        }
    }
    EXPECT_EQ(texture_message(Texture::no_clay), " Clay cannot be 0");
    EXPECT_EQ(texture_message(Texture::no_sand), " Sand cannot be 0");
    EXPECT_EQ(texture_message(Texture::sand_and_clay), " Impossible combination of sand and clay");
    EXPECT_EQ(texture_message(Texture::bulk_density), " Impossible BD");
}

TEST(SoilWaterLimit, RockOfAHundredPercentHasNoFactor) {
    EXPECT_TRUE(soil_water_limit(loam(100.0f), -1.0f).rock_undefined);
    EXPECT_TRUE(soil_water_limit(loam(150.0f), -1.0f).rock_undefined);
    // Just below the limit the divisor is about 0.001, so the factor is large, near 529, but
    // finite.
    EXPECT_FALSE(soil_water_limit(loam(99.9f), -1.0f).rock_undefined);
}

}  // namespace
}  // namespace rnf::model
