// Bootstrap resampling over events, written out so that every standard library gives the same
// resamples: a small 64-bit generator, an unbiased draw of an index, and percentiles by linear
// interpolation between order statistics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rpt {

// The number of resamples and the seed of every interval the report gives; fixed so that a report
// of the same run is the same report.
constexpr std::size_t bootstrap_resamples = 2000;
constexpr std::uint64_t bootstrap_seed = 20070101;
// The interval: the 2.5 and 97.5 percentiles of the resampled values.
constexpr double interval_low = 0.025, interval_high = 0.975;

// SplitMix64 (Steele, Lea and Flood, 2014): a 64-bit state advanced by a fixed odd constant, the
// output a bijective mix of the state. Small, fast and the same on every platform.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();

private:
    std::uint64_t state_;
};

// An index from 0 to n - 1 (n > 0), every index equally likely: draws that fall in the incomplete
// last block of n values below 2^64 are drawn again.
std::size_t draw_index(SplitMix64& g, std::size_t n);

// The resamples of n events: each a list of n event indices drawn with replacement, the whole set
// drawn from one generator seeded with the seed, resample after resample; none for no events.
std::vector<std::vector<std::size_t>> resamples(std::size_t n, std::size_t count = bootstrap_resamples,
                                                std::uint64_t seed = bootstrap_seed);

// The p-quantile (0 <= p <= 1) of the values: sorted, the order statistic at (N - 1) p, interpolated
// linearly between its two neighbours. The values must not be empty.
double percentile(std::vector<double> values, double p);

}  // namespace rpt
