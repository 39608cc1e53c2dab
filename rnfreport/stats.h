// Goodness of fit of predicted against observed runoff, with the usual rating bands of the
// hydrological literature (Moriasi et al., 2007).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rpt {

// A statistic, or the reason the data give it no value.
struct Stat {
    double value = 0.0;
    std::string undefined;  // empty when the statistic has a value

    bool defined() const { return undefined.empty(); }

    // A value; one that is not a finite number is undefined, with that reason.
    static Stat of(double v);
    // No value, for the reason given.
    static Stat none(std::string why);
};

// The event-plots of a run, in the order rnftest counts them: for each event plot 1, then plot 2 when
// the observed-event file has two plots; both compared with the event's one prediction. Runoff in cm.
struct Sample {
    std::vector<float> observed;
    std::vector<float> predicted;

    void add(float pred, float obs) {
        predicted.push_back(pred);
        observed.push_back(obs);
    }
    std::size_t size() const { return observed.size(); }
};

struct Fit {
    std::size_t plots = 0;
    Stat rmse;   // cm; rnftest's own arithmetic, so that it shows as rnftest's RMSE line does
    Stat nse;    // 1 - sum (O - S)^2 / sum (O - mean O)^2
    Stat pbias;  // 100 sum (S - O) / sum O, percent; positive: the curve over-predicts
    Stat rsr;    // RMSE / sd(O), both over the n event-plots
    Stat r2;     // Pearson r squared
    Stat kge;    // 1 - sqrt((r - 1)^2 + (sd S / sd O - 1)^2 + (mean S / mean O - 1)^2)
};

Fit fit(const Sample& s);

// The root mean square error as rnftest computes it: the squared errors summed into a single-precision
// total in event-plot order, then sqrt(sse / n). NaN for no event-plots.
float rnftest_rmse(const Sample& s);

enum class Rating { very_good, good, satisfactory, unsatisfactory };
std::string_view rating_name(Rating r);

// Ratings of the values as the report shows them (NSE and RSR to 3 decimals, PBIAS to 1).
Rating rate_nse(double nse);
Rating rate_rsr(double rsr);
Rating rate_pbias(double pbias);

// Decimals shown for each statistic.
constexpr int rmse_decimals = 2;
constexpr int ratio_decimals = 3;  // NSE, RSR, r2, KGE
constexpr int pbias_decimals = 1;

}  // namespace rpt
