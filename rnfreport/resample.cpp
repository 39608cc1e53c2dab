/*
 * Draws repeatable bootstrap resamples and interpolates percentiles. One generator runs through
 * the whole set, so every index depends on the draws before it and their order must not change.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rpt {

std::uint64_t SplitMix64::next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::size_t draw_index(SplitMix64& g, std::size_t n) {
    const std::uint64_t m = n;
    // The largest multiple of n that fits below 2^64; draws at or above it are drawn again.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % m;
    for (;;) {
        const std::uint64_t x = g.next();
        // With n = 10 the limit ends in 610, because 2^64 - 1 ends in 615; the six draws from
        // there up would favour the remainders 0 to 5.
        if (x < limit) return static_cast<std::size_t>(x % m);
    }
}

std::vector<std::vector<std::size_t>> resamples(std::size_t n, std::size_t count, std::uint64_t seed) {
    if (n == 0) return {};
    SplitMix64 g(seed);
    std::vector<std::vector<std::size_t>> out(count);
    for (auto& r : out) {
        r.resize(n);
        for (std::size_t& i : r) i = draw_index(g, n);
    }
    return out;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double h = static_cast<double>(values.size() - 1) * p;
    const double lo = std::floor(h);
    // For 2000 values and p = 0.025, h is 49.975: the result lies 0.975 of the way from values[49]
    // to values[50].
    const std::size_t i = static_cast<std::size_t>(lo);
    if (i + 1 >= values.size()) return values.back();
    return values[i] + (h - lo) * (values[i + 1] - values[i]);
}

}  // namespace rpt
