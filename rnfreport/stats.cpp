/*
 * Computes the fit statistics from paired runoff values and sorts three of them into rating bands.
 * fit gathers all sums in one pass, then checks which denominators the data leave at zero and
 * gives the statistics that need them a reason instead of a number. The ratings work on rounded
 * values, so a band agrees with the figure printed beside it.
 */
#include "stats.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "rnftest/model/curve.h"
#include "numbers.h"

namespace rpt {

namespace {

bool all_equal(const std::vector<float>& v) {
    for (float x : v) {
        if (x != v.front()) return false;
    }
    return true;
}

double mean(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return s / static_cast<double>(v.size());
}

}  // namespace

Stat Stat::of(double v) {
    Stat s;
    s.value = v;
    // The value is kept even when it is not finite, so callers must ask defined() before using it.
    if (!std::isfinite(v)) s.undefined = "not a finite number (predictions out of range)";
    return s;
}

Stat Stat::none(std::string why) {
    Stat s;
    s.undefined = std::move(why);
    return s;
}

float rnftest_rmse(const Sample& s) {
    float sse = 0.0f;
    // Single-precision addition depends on order, so the sample must keep its event-plot order for
    // the total to agree with rnftest's.
    for (std::size_t i = 0; i < s.size(); ++i) rnf::model::add_squared_error(sse, s.predicted[i], s.observed[i]);
    return rnf::model::rmse_of(sse, static_cast<std::int32_t>(s.size()));
}

Fit fit(const Sample& s) {
    Fit f;
    f.plots = s.size();
    const std::size_t n = s.size();
    if (n == 0) {
        // A Stat left at its default would count as defined with value 0, so each one needs the
        // reason.
        for (Stat* st : {&f.rmse, &f.nse, &f.pbias, &f.rsr, &f.r2, &f.kge}) *st = Stat::none("no events");
        return f;
    }
    f.rmse = Stat::of(rnftest_rmse(s));

    const std::vector<float>& o = s.observed;
    const std::vector<float>& p = s.predicted;
    const double mo = mean(o);
    const double mp = mean(p);
    double sse = 0.0, sst = 0.0, ssp = 0.0, scp = 0.0, sum_o = 0.0, sum_diff = 0.0;
    // Observed 1, 3 and predicted 2, 3 give sse 1, sst 2, ssp 0.5, scp 1, sum_o 4 and sum_diff 1.
    // From these NSE is 0.5, PBIAS 25, r 1 and, with alpha 0.5 and beta 1.25, KGE about 0.441.
    for (std::size_t i = 0; i < n; ++i) {
        const double oi = o[i];
        const double pi = p[i];
        sse += (oi - pi) * (oi - pi);
        sst += (oi - mo) * (oi - mo);
        ssp += (pi - mp) * (pi - mp);
        scp += (oi - mo) * (pi - mp);
        sum_o += oi;
        sum_diff += pi - oi;
    }

    // Why the observed runoff alone leaves a statistic without a value.
    std::string flat_obs;
    // Tested first because a single value is also equal to itself, and this reason says more.
    // Either case makes sst zero, the divisor of NSE and RSR.
    if (n == 1) flat_obs = "only one event-plot";
    else if (all_equal(o)) flat_obs = "all observed runoff is equal (" + fixed(o.front(), 2) + " cm)";
    const std::string flat_pred =
        all_equal(p) ? "all predicted runoff is equal (" + fixed(p.front(), 2) + " cm)" : std::string();
    // A zero sum also means a zero mean, so this guards both the division in PBIAS and beta in
    // KGE.
    const std::string zero_sum = sum_o == 0.0 ? "the observed runoff sums to zero" : std::string();

    if (!flat_obs.empty()) {
        f.nse = Stat::none(flat_obs);
        f.rsr = Stat::none(flat_obs);
    } else {
        f.nse = Stat::of(1.0 - sse / sst);
        f.rsr = Stat::of(std::sqrt(sse / static_cast<double>(n)) / std::sqrt(sst / static_cast<double>(n)));
    }
    f.pbias = zero_sum.empty() ? Stat::of(100.0 * sum_diff / sum_o) : Stat::none(zero_sum);

    Stat r;
    // Constant predictions cost only r2 and KGE their values; NSE, RSR and PBIAS do not divide by
    // ssp.
    if (!flat_obs.empty()) r = Stat::none(flat_obs);
    else if (!flat_pred.empty()) r = Stat::none(flat_pred);
    else r = Stat::of(scp / std::sqrt(sst * ssp));
    f.r2 = r.defined() ? Stat::of(r.value * r.value) : r;

    if (!r.defined()) {
        // Passes on the reason r has no value; beyond this branch sst is known to be nonzero, as
        // alpha requires.
        f.kge = r;
    } else if (!zero_sum.empty()) {
        f.kge = Stat::none(zero_sum);
    } else {
        const double alpha = std::sqrt(ssp / sst);  // sd S / sd O: the n of both cancels
        const double beta = mp / mo;
        f.kge = Stat::of(1.0 - std::sqrt((r.value - 1.0) * (r.value - 1.0) + (alpha - 1.0) * (alpha - 1.0) +
                                      (beta - 1.0) * (beta - 1.0)));
    }
    return f;
}

std::string_view rating_name(Rating r) {
    switch (r) {
        case Rating::very_good: return "very good";
        case Rating::good: return "good";
        case Rating::satisfactory: return "satisfactory";
        case Rating::unsatisfactory: break;
    }
    return "unsatisfactory";
}

Rating rate_nse(double nse) {
    // An NSE of 0.7504 shows as 0.750 and is therefore good, not very good.
    const double v = shown(nse, ratio_decimals);
    if (v > 0.75) return Rating::very_good;
    if (v > 0.65) return Rating::good;
    if (v > 0.50) return Rating::satisfactory;
    return Rating::unsatisfactory;
}

Rating rate_rsr(double rsr) {
    const double v = shown(rsr, ratio_decimals);
    if (v <= 0.50) return Rating::very_good;
    if (v <= 0.60) return Rating::good;
    if (v <= 0.70) return Rating::satisfactory;
    return Rating::unsatisfactory;
}

Rating rate_pbias(double pbias) {
    // The sign is dropped, so over- and under-prediction rate alike: -9.96 shows as -10.0 and is
    // good.
    const double v = std::fabs(shown(pbias, pbias_decimals));
    if (v < 10.0) return Rating::very_good;
    if (v < 15.0) return Rating::good;
    if (v < 25.0) return Rating::satisfactory;
    return Rating::unsatisfactory;
}

}  // namespace rpt
