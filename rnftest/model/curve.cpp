#include "rnftest/model/curve.h"

#include <cmath>

#include "rnftest/model/single.h"

namespace rnf::model {

namespace {
// Intercept of the runoff curve, the same for every month.
constexpr float curve_intercept = 0.3f;
}  // namespace

float predicted_runoff(float a, float ks, float rain, float ia) {
    // The exponential and the product in double precision; stored single, +Inf beyond the largest real.
    const double r = std::exp(static_cast<double>(a) * ks - curve_intercept) * (static_cast<double>(rain) - ia);
    return r < 0.0 ? 0.0f : to_single(r);
}

// The error, its square, the sum, the mean and its root: each a single-precision operation.
void add_squared_error(float& sse, float pr_rnf, float observed) {
    const float e = pr_rnf - observed;
    sse = sse + e * e;
}

float rmse_of(float sse, std::int32_t nplots) {
    return std::sqrt(sse / static_cast<float>(nplots));
}

}  // namespace rnf::model
