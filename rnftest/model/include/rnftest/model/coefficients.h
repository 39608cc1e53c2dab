// The coefficients of the runoff curve from the runoff slopes of the calibration passes: the slope's
// logarithm as the runoff-slope table keeps it, and for each month the slope of those logarithms
// against the passes' Ks, the coefficient a.
#pragma once

#include <cstdint>

#include "rnftest/folder/calibration.h"

namespace rnf::model {

// lnslope of a pass and month whose runoff slope is 0 or negative: no slope.
inline constexpr float no_slope = -99.0f;

// lnslope of a runoff slope: its natural logarithm, or no_slope for a slope of 0 or below.
float lnslope_of(float runoff_slope);

// The number of passes a month's coefficient is fitted on: those before its first pass without a
// slope, at most all ten.
std::int32_t passes_in_fit(const folder::PassValues& lnslope_of_month);

// The coefficient a of a month: the slope of its lnslope values against Ks over passes_in_fit passes,
// 0 when fewer than two.
float fitted_coefficient(const folder::PassValues& lnslope_of_month);

}  // namespace rnf::model
