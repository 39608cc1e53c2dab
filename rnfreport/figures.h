// Every figure of a report, gathered once from the run and its curve; the console report, the CSV
// files, the pictures and the page only render them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "curve.h"
#include "data.h"
#include "scan.h"
#include "stats.h"

namespace rpt {

// The runoff added before taking logarithms (log-NSE, log axes): 0.01 cm, the smallest runoff the
// comparison table shows, so that zero runoff lies one printed step below the smallest it can show.
constexpr double log_offset_cm = 0.01;

// Months with fewer event-plots than this are marked: their month statistics mean little.
constexpr std::size_t few_month_plots = 5;

// The step to which the best Ks is refined inside the best step of the scan.
constexpr float fine_ks_step = 0.01f;

// A 95 % bootstrap interval of a statistic; undefined when the statistic has no value in some
// resample (the reason then says in how many: "in 23 of the 2000 resamples (...)").
struct Interval {
    Stat low, high;
};

struct MonthFit {
    int month = 0;  // 1 to 12
    std::size_t events = 0;
    Fit fit;
};

// The Ks of the lowest sum of squared errors: the best step of the scan, then refined in steps of
// 0.01 within one scan step on either side.
struct BestKs {
    std::optional<float> ks;
    Stat rmse;             // cm, at ks
    bool at_edge = false;  // the best step of the scan is its first or last: the best may lie beyond
    Interval range;        // the best Ks of each resample
};

// Ks chosen on the events of one half (odd or even years), NSE judged on the other half.
struct SplitHalf {
    std::size_t chosen_events = 0, judged_events = 0;
    std::optional<float> ks;
    Stat nse;
};

// One row of the per-event table: the event's record in the observed-event file and its figures at
// full precision (residual = predicted - observed).
struct EventRow {
    long record = 0;
    int year = 0, month = 0;
    float rain = 0.0f, predicted = 0.0f, observed1 = 0.0f, observed2 = 0.0f, residual1 = 0.0f, residual2 = 0.0f;
};

struct Figures {
    Fit all;
    Interval rmse, nse, pbias, kge;
    BestKs best;
    SplitHalf odd, even;  // odd: Ks chosen on odd years, judged on even years; even: the reverse
    Fit plot1, plot2;     // each plot alone (plot2 only with two plots)
    Fit replicate;        // plot 2 taken as a prediction of plot 1 (two plots only; NSE undefined else)
    Stat log_nse;         // NSE of ln(runoff + log_offset_cm)
    std::size_t half_events = 0;         // events in each of the smaller and the larger half
    Stat residual_small, residual_large; // mean residual (S - O) over the event-plots of each half, cm
    std::vector<MonthFit> months;
    Scan scan;
    std::vector<EventRow> events;
    std::vector<long> overflowed;  // comparison-table records whose pr_rnf is not a number that fits
};

// The fit of each month that has events, January first.
std::vector<MonthFit> month_fits(const RunData& run, const std::vector<float>& pred);

// The Ks of the lowest sum of squared errors over the events with the given indices (an index may
// repeat, as in a resample), searched as BestKs says.
class KsSearch {
public:
    KsSearch(const RunData& run, const Coefficients& a);
    BestKs best(const std::vector<std::size_t>& events);

private:
    // Per event, the summed squared error of its plots at Ks = i * 0.01, computed when first asked.
    const std::vector<double>& row(std::size_t i);
    double sse(std::size_t i, const std::vector<std::size_t>& events);

    const RunData& run_;
    const Coefficients& a_;
    std::vector<std::vector<double>> rows_;
};

Figures gather(const RunData& run, const Curve& c);

}  // namespace rpt
