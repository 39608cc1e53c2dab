// Storing a value carried in double precision as a 4-byte real.
#pragma once

#include <limits>

namespace rnf::model {

// v rounded to the nearest single-precision real, and +-Inf beyond the largest one (where a plain
// conversion would be undefined); NaN stays NaN.
inline float to_single(double v) {
    // Half a unit in the last place above the largest real: from here on the nearest is Inf.
    constexpr double overflow = 0x1.ffffffp+127;
    constexpr float largest = std::numeric_limits<float>::max();
    if (v >= overflow) return std::numeric_limits<float>::infinity();
    if (v <= -overflow) return -std::numeric_limits<float>::infinity();
    if (v > largest) return largest;
    if (v < -largest) return -largest;
    return static_cast<float>(v);
}

}  // namespace rnf::model
