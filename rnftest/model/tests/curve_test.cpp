#include "rnftest/model/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rnftest/model/single.h"

namespace rnf::model {
namespace {

TEST(Rmse, SquaredErrorsAndTheRootInSinglePrecision) {
    // Each operation rounded to single: with the error squared in double and added once, the sum
    // would be 0x1.16b7f6p+0; with the mean and root in double, the RMSE would be 0x1.279a7ep-1.
    float sse = 1.0f;
    add_squared_error(sse, 0x1.fdd986p-2f, 0.2f);
    EXPECT_EQ(sse, 0x1.16b7f4p+0f);
    EXPECT_EQ(rmse_of(0x1.000012p+0f, 3), 0x1.279a8p-1f);
}

TEST(Prediction, BeyondTheLargestRealIsInfinite) {
    const float inf = std::numeric_limits<float>::infinity();
    // exp(9 x 10 - 0.3) x 2.47 is about 2.4E39 cm: finite in double, beyond every single real.
    EXPECT_EQ(predicted_runoff(9.0f, 10.0f, 2.5f, 0.03f), inf);
    EXPECT_EQ(predicted_runoff(9.0f, 10.0f, 0.02f, 0.03f), 0.0f);  // rain below the store
}

TEST(ToSingle, RoundsToNearestAndOverflowsToInfinity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    struct Case {
        double v;
        float single;
    };
    const Case cases[] = {
        {0.1, 0.1f},
        {-2.5, -2.5f},
        {largest, largest},
        {0x1.fffffefffffffp+127, largest},  // just below half a unit above the largest: rounds down
        {0x1.ffffffp+127, inf},             // half a unit above: rounds to even, which is Inf
        {-0x1.ffffffp+127, -inf},
        {1e300, inf},
        {-1e300, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(to_single(c.v), c.single);
    }
    EXPECT_TRUE(std::isnan(to_single(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace rnf::model
