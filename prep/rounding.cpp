/*
 * Turns a day's 24 hourly depths into whole hundredths in one pass, in hour order, since each wet
 * hour needs the carry left by the one before.
 */
#include "rounding.h"

#include <cmath>

namespace prep {

DayRounding round_day(std::span<const float, 24> depth, std::span<const HourState, 24> state) {
    DayRounding r;
    float carry = 0.0f;
    for (std::size_t h = 0; h < 24; ++h) {
        if (state[h] == HourState::missing) {
            r.hundredths[h] = missing_hundredths;
            continue;
        }
        // The negated test also sends a NaN depth here, keeping it out of the carry.
        if (!(depth[h] > 0.0f)) {
            r.hundredths[h] = 0;
            continue;
        }
        const float v = depth[h] + carry;
        // The field holds 999.98 at the most (999.99 marks a missing hour); more is cut there and counted.
        std::int32_t k = 0;
        if (v < largest_in) {
            k = static_cast<std::int32_t>(std::nearbyint(v * 100.0f));
        } else {
            k = largest_hundredths;
            ++r.too_large;
        }
        if (k < 0) k = 0;
        const float written = static_cast<float>(k) / 100.0f;
        // Three hours of 0.004 are written as 0, 1 and 0 hundredths, with carries of 0.004, -0.002
        // and 0.002.
        carry = v - written;
        r.hundredths[h] = k;
        r.moved += std::fabs(written - depth[h]);
    }
    return r;
}

}  // namespace prep
