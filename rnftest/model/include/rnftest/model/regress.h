// Least-squares straight line y = b0 + b1 x through the first n pairs.
#pragma once

#include <cstdint>
#include <span>

namespace rnf::model {

// full: fit slope and intercept; otherwise a line through the origin (b0 = 0).
// With fewer than two pairs or no spread in x the slope is 0 and the intercept the mean of y (0 for
// no pairs); through the origin with no x to lean on, both are 0. When the deviations of a full fit do
// not sum to zero, or a sum is not finite (the data are beyond what the sums can hold), the run stops
// with " Error in regression #1 (regress)" (x) or "#2" (y) and exit status 1; a slope or intercept
// beyond the largest single-precision real stops it with "#2".
void regress(std::span<const float> x, std::span<const float> y, float& b0, float& b1, std::int32_t n,
             bool full);

}  // namespace rnf::model
