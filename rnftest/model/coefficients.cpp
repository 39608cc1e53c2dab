#include "rnftest/model/coefficients.h"

#include <array>
#include <cmath>

#include "rnftest/model/regress.h"

namespace rnf::model {

namespace {

// The Ks of the passes as reals, the x of the coefficient fit.
constexpr folder::PassValues ksval = [] {
    folder::PassValues ks{};
    for (std::size_t i = 0; i < ks.size(); ++i) ks[i] = static_cast<float>(folder::ks_of_passes[i]);
    return ks;
}();

}  // namespace

std::int32_t passes_in_fit(const folder::PassValues& lnslope_of_month) {
    std::int32_t n = 0;
    while (n < folder::n_passes && lnslope_of_month[static_cast<std::size_t>(n)] != no_slope) ++n;
    return n;
}

float lnslope_of(float runoff_slope) {
    // The single-precision logarithm of the stored single-precision slope.
    return runoff_slope <= 0.0f ? no_slope : std::log(runoff_slope);
}

float fitted_coefficient(const folder::PassValues& lnslope_of_month) {
    const std::int32_t n = passes_in_fit(lnslope_of_month);
    if (n <= 1) return 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    regress(ksval, lnslope_of_month, b0, b1, n, true);
    return b1;
}

}  // namespace rnf::model
