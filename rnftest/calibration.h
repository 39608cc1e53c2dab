// The calibration tables: the runoff slope of each Ks pass and month (kept as logarithms in the
// runoff-slope file) and the monthly coefficient a (the coefficient file). Each is built when its file
// is absent and read back when it is present.
#pragma once

#include <array>
#include <cstdint>

#include "rnftest/run.h"

namespace rnf {

// Fills run.lnslope and run.a, building or reading back the two table files. Leaves unit 60 on the
// runoff-slope file and unit 40 on the coefficient file.
void calibrate(RunValues& run);

// lnslope of a runoff slope: its natural logarithm, or -99 for a slope of 0 or below (no slope).
float lnslope_of(float runoff_slope);

// The number of passes a month's coefficient is fitted on: those before its first pass without a
// slope (-99), at most all ten.
std::int32_t passes_in_fit(const std::array<float, n_passes>& lnslope_of_month);

// The coefficient a of a month: the slope of its lnslope values against Ks over passes_in_fit passes,
// 0 when fewer than two.
float fitted_coefficient(const std::array<float, n_passes>& lnslope_of_month);

// The two steps of calibrate.
void runoff_slope_table(RunValues& run);
void coefficient_table(RunValues& run);

}  // namespace rnf
