#include "rnftest/comparison.h"

#include <gtest/gtest.h>

namespace rnf {
namespace {

TEST(Rmse, SquaredErrorsAndTheRootInSinglePrecision) {
    // Each operation rounded to single: with the error squared in double and added once, the sum
    // would be 0x1.16b7f6p+0; with the mean and root in double, the RMSE would be 0x1.279a7ep-1.
    float sse = 1.0f;
    add_squared_error(sse, 0x1.fdd986p-2f, 0.2f);
    EXPECT_EQ(sse, 0x1.16b7f4p+0f);
    EXPECT_EQ(rmse_of(0x1.000012p+0f, 3), 0x1.279a8p-1f);
}

}  // namespace
}  // namespace rnf
