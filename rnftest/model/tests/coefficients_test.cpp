#include "rnftest/model/coefficients.h"

#include <gtest/gtest.h>

namespace rnf::model {
namespace {

TEST(Lnslope, SingleLogarithmOfTheStoredSlope) {
    EXPECT_EQ(lnslope_of(0.0f), -99.0f);
    EXPECT_EQ(lnslope_of(-0.5f), -99.0f);
    EXPECT_EQ(lnslope_of(1.0f), 0.0f);
    // The single-precision logarithm of this slope lies one unit in the last place below the double
    // logarithm rounded to single (-0x1.7f7138p+1).
    EXPECT_EQ(lnslope_of(0x1.99a2fcp-5f), -0x1.7f713ap+1f);
}

}  // namespace
}  // namespace rnf::model
