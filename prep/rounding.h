// Hours written in hundredths of an inch, with each day's total kept.
//
// Rounding an hour to hundredths carries its remainder to the next wet hour of the same day, so the
// day's last wet hour takes what is left and the day's total stays within 0.005 inch. A dry or missing
// hour never receives rain: that would make storms that did not fall.
#pragma once

#include <cstdint>
#include <span>

#include "hours.h"

namespace prep {

// The hundredths of an hour without a measurement (999.99 in the file).
inline constexpr std::int32_t missing_hundredths = 99999;
// The largest hour the field holds.
inline constexpr std::int32_t largest_hundredths = 99998;
inline constexpr float largest_in = 999.985f;

struct DayRounding {
    std::int32_t hundredths[24];  // the hours as written; missing_hundredths for a missing hour
    float moved = 0.0f;           // the sum of |written - fallen| over the day's hours, inches
    int too_large = 0;            // hours above the largest the field holds (cut to it)
};

// depth: the inches that fell in hours 1 to 24 of the day; state: what the record covers of each.
DayRounding round_day(std::span<const float, 24> depth, std::span<const HourState, 24> state);

}  // namespace prep
