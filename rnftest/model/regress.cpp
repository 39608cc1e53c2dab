#include "rnftest/model/regress.h"

#include <cmath>
#include <cstddef>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/model/single.h"

namespace rnf::model {

namespace {
// The deviations from the mean must cancel to within this (the single-precision value of 0.0001).
constexpr double centring_tolerance = static_cast<double>(0.0001f);

[[noreturn]] void regression_error(const char* text) {
    rec::list_write(rec::console_out, text);
    rec::stop(1);
}
}  // namespace

void regress(std::span<const float> x, std::span<const float> y, float& b0, float& b1, std::int32_t n,
             bool full) {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;

    if (!full) {
        double sxx = 0.0;
        double sxy = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            sxx += static_cast<double>(x[i]) * x[i];
            sxy += static_cast<double>(x[i]) * y[i];
        }
        b0 = 0.0f;
        b1 = sxx == 0.0 ? 0.0f : to_single(sxy / sxx);
        return;
    }

    // Means, deviations and every sum in double precision; the results stored single.
    double sumx = 0.0;
    double sumy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sumx += x[i];
        sumy += y[i];
    }
    if (count == 0) {
        b0 = 0.0f;
        b1 = 0.0f;
        return;
    }
    const double xbar = sumx / static_cast<double>(n);
    const double ybar = sumy / static_cast<double>(n);

    bool spread = false;
    for (std::size_t i = 1; i < count && !spread; ++i) spread = x[i] != x[0];

    double sdx = 0.0;
    double sdy = 0.0;
    double sdx2 = 0.0;
    double sdxdy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double dx = x[i] - xbar;
        const double dy = y[i] - ybar;
        sdx += dx;
        sdy += dy;
        sdx2 += dx * dx;
        sdxdy += dx * dy;
    }
    // A sum that is not finite (a value beyond what the sums can hold) fails the check of its side,
    // as deviations that do not cancel do.
    const bool x_finite = std::isfinite(sumx) && std::isfinite(sdx) && std::isfinite(sdx2);
    const bool y_finite = std::isfinite(sumy) && std::isfinite(sdy) && std::isfinite(sdxdy);
    const bool x_fails = !x_finite || std::fabs(sdx) > centring_tolerance;
    const bool y_fails = !y_finite || std::fabs(sdy) > centring_tolerance;
    // No slope to be had from a single pair or from x values that are all equal.
    if (x_finite && y_finite && (count < 2 || !spread || sdx2 == 0.0)) {
        b1 = 0.0f;
        b0 = static_cast<float>(ybar);
        return;
    }
    if (x_fails) regression_error("Error in regression #1 (regress)");
    if (y_fails) regression_error("Error in regression #2 (regress)");

    // The results stored in single precision; one beyond the largest real fails the second check: the
    // x values passed theirs, so it is the y values that are too large for their spread in x.
    const double slope = sdxdy / sdx2;
    const float b1_single = to_single(slope);
    const float b0_single = to_single(ybar - xbar * slope);
    if (!std::isfinite(b1_single) || !std::isfinite(b0_single)) {
        regression_error("Error in regression #2 (regress)");
    }
    b1 = b1_single;
    b0 = b0_single;
}

}  // namespace rnf::model
