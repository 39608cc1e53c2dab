// What a run's calibration holds: a value for each month and each of ten Ks passes, built from the
// year files of year codes 61 to 90. The runoff-slope table keeps one record per month of the passes'
// values, the coefficient table one record per month.
#pragma once

#include <array>
#include <cstdint>

namespace rnf::folder {

constexpr int n_months = 12;
constexpr int n_passes = 10;    // calibration passes, one per Ks value
constexpr int first_year = 61;  // year codes of the year files
constexpr int last_year = 90;
constexpr int n_years = last_year - first_year + 1;

// Ks of calibration pass i (1-based): 1, 6, ..., 46 cm per day.
constexpr std::int32_t pass_ks(int i) { return 5 * i - 4; }

// The Ks of the passes in their order, pass 1 first.
using PassKs = std::array<std::int32_t, n_passes>;
inline constexpr PassKs ks_of_passes = [] {
    PassKs ks{};
    for (int i = 1; i <= n_passes; ++i) ks[static_cast<std::size_t>(i - 1)] = pass_ks(i);
    return ks;
}();

using MonthlyValues = std::array<float, n_months>;    // a value by month (0 is January)
using PassValues = std::array<float, n_passes>;       // a month's values by pass (0 is Ks 1)
using SlopeTable = std::array<PassValues, n_months>;  // lnslope [month][pass]
using MonthNumbers = std::array<std::int32_t, n_months>;

}  // namespace rnf::folder
