// The runoff curve evaluated over Ks: predictions of the observed events at a Ks, the check against
// the comparison table's printed predictions, the recovery of the Ks a run was evaluated at, and the
// scan of RMSE and NSE over Ks = 0, 0.5, ..., 50 cm per day.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "data.h"
#include "stats.h"

namespace rpt {

// pr_rnf of every event at Ks = ks, by rnftest's own curve.
std::vector<float> predictions(const RunData& run, const Coefficients& a, float ks);

// The event-plots of the run with the given predictions (one per event).
Sample event_plots(const RunData& run, const std::vector<float>& pred);
// The same for the events of one month (1 to 12).
Sample event_plots(const RunData& run, const std::vector<float>& pred, int month);

// The index of the first event whose prediction does not show as the table's pr_rnf (F7.2), or
// nothing when every prediction does.
std::optional<std::size_t> first_mismatch(const RunData& run, const std::vector<float>& pred);

// Every Ks that rnftest can take from its second argument written in plain decimals: the values of
// the texts of up to four characters read as a Ks is read (-999 to 9999, with up to three decimals),
// each value once, simplest first (whole numbers, then one decimal, two, three).
const std::vector<float>& four_character_ks();

// The Ks values among four_character_ks() whose predictions reproduce the table, simplest first.
std::vector<float> reproducing_ks(const RunData& run, const Coefficients& a);

struct ScanPoint {
    float ks = 0.0f;
    Fit fit;
};

struct Scan {
    std::vector<ScanPoint> grid;           // Ks = 0, 0.5, ..., 50
    std::optional<std::size_t> best_rmse;  // index into grid: lowest RMSE (the lower Ks on a tie)
    std::optional<std::size_t> best_nse;   // highest NSE
    std::optional<ScanPoint> run;          // at the run's Ks, when known
};

constexpr int scan_steps = 100;
constexpr float scan_step = 0.5f;

Scan scan(const RunData& run, const Coefficients& a, std::optional<float> run_ks);

}  // namespace rpt
