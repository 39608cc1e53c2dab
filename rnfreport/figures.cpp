/*
 * Turns a run and its predictions into the figures of a report. Subsets of events travel as lists
 * of indices into run.events; plots_of turns such a list into predicted and observed pairs, and
 * fit turns the pairs into statistics. gather drives the work and shares one KsSearch between the
 * whole run, the resamples and the two half-samples, so the squared errors at a given Ks are
 * computed once and afterwards only summed. Undefined statistics carry their reason along instead
 * of a number.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rnftest/model/curve.h"
#include "numbers.h"
#include "resample.h"

namespace rpt {

namespace {

// The fine grid of the best Ks: Ks = i / 100 (fine_ks_step), i = 0 to fine_steps; a scan step holds
// fine_per_step of its steps. Dividing the whole i gives each Ks as the nearest single-precision value.
constexpr std::size_t fine_per_step = static_cast<std::size_t>(scan_step / fine_ks_step + 0.5f);
constexpr std::size_t fine_steps = static_cast<std::size_t>(scan_steps) * fine_per_step;
constexpr float fine_per_cm = 100.0f;

float fine_ks(std::size_t i) { return static_cast<float>(i) / fine_per_cm; }

// The event-plots of the events with the given indices (repeats counted), with the predictions.
Sample plots_of(const RunData& run, const std::vector<float>& pred, const std::vector<std::size_t>& events) {
    // With two plots an event gives two pairs against the same prediction, so an index drawn twice
    // by a resample adds four pairs.
    Sample s;
    for (std::size_t i : events) {
        s.add(pred[i], run.events[i].obs1);
        if (run.twoplots) s.add(pred[i], run.events[i].obs2);
    }
    return s;
}

// The interval of a statistic over the resamples' values; undefined when it is undefined in any.
Interval interval_of(const std::vector<Stat>& values) {
    Interval iv;
    std::vector<double> v;
    std::size_t missing = 0;
    std::string why;
    // The reason kept is that of the first undefined value; later ones are only counted.
    for (const Stat& s : values) {
        if (s.defined()) v.push_back(s.value);
        else if (missing++ == 0) why = s.undefined;
    }
    if (values.empty()) {
        iv.low = iv.high = Stat::none("no events");
    } else if (missing > 0) {
        // One missing value withholds both bounds: percentiles of the remaining values would
        // describe a selection of the resamples, not all of them.
        iv.low = iv.high = Stat::none("in " + std::to_string(missing) + " of the " + std::to_string(values.size()) +
                                " resamples (" + why + ")");
    } else {
        iv.low = Stat::of(percentile(v, interval_low));
        iv.high = Stat::of(percentile(v, interval_high));
    }
    return iv;
}

// The indices of the events that keep() takes.
std::vector<std::size_t> where(const RunData& run, bool (*keep)(const Event&)) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        if (keep(run.events[i])) out.push_back(i);
    }
    return out;
}

// The best Ks of the chosen events, and the NSE of its predictions over the judged events.
SplitHalf split(const RunData& run, const Coefficients& a, KsSearch& search, const std::vector<std::size_t>& chosen,
                const std::vector<std::size_t>& judged, const char* chosen_name, const char* judged_name) {
    SplitHalf h;
    h.chosen_events = chosen.size();
    h.judged_events = judged.size();
    // The predictions below are made for the whole run at this Ks, because plots_of looks them up
    // by event index; the judged list then picks its own pairs.
    h.ks = search.best(chosen).ks;
    if (!h.ks) h.nse = Stat::none(std::string("no events of ") + chosen_name + " years");
    else if (judged.empty()) h.nse = Stat::none(std::string("no events of ") + judged_name + " years");
    else h.nse = fit(plots_of(run, predictions(run, a, *h.ks), judged)).nse;
    return h;
}

}  // namespace

std::vector<MonthFit> month_fits(const RunData& run, const std::vector<float>& pred) {
    std::vector<MonthFit> out;
    for (int m = 1; m <= n_months; ++m) {
        const std::size_t events = static_cast<std::size_t>(
            std::count_if(run.events.begin(), run.events.end(), [m](const Event& e) { return e.month == m; }));
        // Months without events are left out, so a position in the result is not a month number;
        // read MonthFit::month instead.
        if (events == 0) continue;
        MonthFit mf;
        mf.month = m;
        mf.events = events;
        mf.fit = fit(event_plots(run, pred, m));
        out.push_back(std::move(mf));
    }
    return out;
}

// Keeps references to run and a, so both must outlive the search and stay unchanged once rows are
// computed. rows_ starts with one empty row for each fine Ks and is never resized, which keeps the
// references that row() returns valid.
KsSearch::KsSearch(const RunData& run, const Coefficients& a) : run_(run), a_(a), rows_(fine_steps + 1) {}

const std::vector<double>& KsSearch::row(std::size_t i) {
    std::vector<double>& r = rows_[i];
    // An empty row means not yet computed.
    if (r.empty() && !run_.events.empty()) {
        const float ks = fine_ks(i);
        r.reserve(run_.events.size());
        for (const Event& e : run_.events) {
            // Months count from 1, the coefficients from 0.
            const double p = rnf::model::predicted_runoff(a_[static_cast<std::size_t>(e.month - 1)], ks, e.rain, run_.ia);
            // Both plots go into one number, so sse can take an event as a unit whatever the
            // number of plots.
            double se = (p - e.obs1) * (p - e.obs1);
            if (run_.twoplots) se += (p - e.obs2) * (p - e.obs2);
            r.push_back(se);
        }
    }
    return r;
}

// A repeated index adds its error again: events {2, 2, 5} give 2 * r[2] + r[5]. Once the row
// exists a resample costs only additions, with no new predictions.
double KsSearch::sse(std::size_t i, const std::vector<std::size_t>& events) {
    const std::vector<double>& r = row(i);
    double s = 0.0;
    for (std::size_t e : events) s += r[e];
    return s;
}

// Searches in two passes: first the steps of the scan over the full range, then each fine step
// around the winner. The result is therefore the lowest sum near the best scan step.
BestKs KsSearch::best(const std::vector<std::size_t>& events) {
    BestKs b;
    if (events.empty()) {
        b.rmse = Stat::none("no events");
        return b;
    }
    // The lowest sum wins, the lower Ks on a tie; a sum that is not a number never wins.
    auto lowest = [&](std::size_t from, std::size_t to, std::size_t step) {
        std::optional<std::size_t> best;
        double best_sse = 0.0;
        for (std::size_t i = from; i <= to; i += step) {
            const double s = sse(i, events);
            // Without this skip a NaN met first would become the best, and no later sum would
            // compare as lower than it.
            if (std::isnan(s)) continue;
            if (!best || s < best_sse) {
                best = i;
                best_sse = s;
            }
        }
        return std::make_pair(best, best_sse);
    };
    const auto [coarse, coarse_sse] = lowest(0, fine_steps, fine_per_step);
    if (!coarse) {
        b.rmse = Stat::none("not a finite number (predictions out of range)");
        return b;
    }
    // Judged on the scan step before refinement: with coarse at 0 the fine pass may settle on Ks
    // 0.03 and at_edge stays true.
    b.at_edge = *coarse == 0 || *coarse == fine_steps;
    // The indices are unsigned, so subtracting below 0 would wrap to a huge start.
    const std::size_t from = *coarse >= fine_per_step ? *coarse - fine_per_step : 0;
    const std::size_t to = std::min(fine_steps, *coarse + fine_per_step);
    // This range contains the coarse winner, whose sum is a number, so fine has a value.
    const auto [fine, fine_sse] = lowest(from, to, 1);
    b.ks = fine_ks(*fine);
    // Repeats count here as they do in the sum: 10 indices with two plots make 20, and a sum of
    // 0.8 gives an RMSE of sqrt(0.04) = 0.2 cm.
    const double plots = static_cast<double>(events.size() * (run_.twoplots ? 2 : 1));
    b.rmse = Stat::of(std::sqrt(fine_sse / plots));
    return b;
}

// The curve's predictions must hold one value for each event, in the order of run.events, since
// both are read with the same index.
Figures gather(const RunData& run, const Curve& c) {
    Figures f;
    const std::vector<float>& pred = c.predictions;
    const std::size_t n = run.events.size();
    std::vector<std::size_t> every(n);
    std::iota(every.begin(), every.end(), std::size_t{0});

    f.all = fit(event_plots(run, pred));
    f.months = month_fits(run, pred);
    f.scan = scan(run, c.a, c.ks);

    // The bootstrap: the events resampled with their plots; each resample's statistics at the run's
    // predictions, and its own best Ks.
    KsSearch search(run, c.a);
    // This replaces the whole BestKs, so its range can be filled in only afterwards, from the
    // resamples.
    f.best = search.best(every);
    std::vector<Stat> rmse, nse, pbias, kge, best_ks;
    for (const std::vector<std::size_t>& r : resamples(n)) {
        const Fit rf = fit(plots_of(run, pred, r));
        rmse.push_back(rf.rmse);
        nse.push_back(rf.nse);
        pbias.push_back(rf.pbias);
        kge.push_back(rf.kge);
        const BestKs rb = search.best(r);
        // A resample without a best Ks passes on its undefined rmse, so that the reason reaches
        // the interval's text.
        best_ks.push_back(rb.ks ? Stat::of(*rb.ks) : rb.rmse);
    }
    f.rmse = interval_of(rmse);
    f.nse = interval_of(nse);
    f.pbias = interval_of(pbias);
    f.kge = interval_of(kge);
    f.best.range = interval_of(best_ks);

    const std::vector<std::size_t> odd = where(run, [](const Event& e) { return e.year % 2 != 0; });
    const std::vector<std::size_t> even = where(run, [](const Event& e) { return e.year % 2 == 0; });
    // Each half chooses once and judges once.
    f.odd = split(run, c.a, search, odd, even, "odd", "even");
    f.even = split(run, c.a, search, even, odd, "even", "odd");

    Sample p1, p2, replicate, logs;
    for (std::size_t i = 0; i < n; ++i) {
        const Event& e = run.events[i];
        p1.add(pred[i], e.obs1);
        if (run.twoplots) {
            p2.add(pred[i], e.obs2);
            replicate.add(e.obs2, e.obs1);
        }
    }
    const Sample all = event_plots(run, pred);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The offset keeps the logarithm finite at zero runoff: 0 becomes ln 0.01 = -4.605, and
        // 0.09 becomes ln 0.10 = -2.303.
        logs.add(static_cast<float>(std::log(all.predicted[i] + log_offset_cm)),
                 static_cast<float>(std::log(all.observed[i] + log_offset_cm)));
    }
    f.plot1 = fit(p1);
    if (run.twoplots) {
        f.plot2 = fit(p2);
        f.replicate = fit(replicate);
    } else {
        // With one plot these two fits have no sample, so their statistics get a reason instead. A
        // statistic added to Fit needs an entry here too.
        for (Stat* st : {&f.plot2.rmse, &f.plot2.nse, &f.plot2.pbias, &f.plot2.rsr, &f.plot2.r2, &f.plot2.kge,
                         &f.replicate.rmse, &f.replicate.nse, &f.replicate.pbias, &f.replicate.rsr, &f.replicate.r2,
                         &f.replicate.kge}) {
            *st = Stat::none("one plot");
        }
    }
    f.log_nse = fit(logs).nse;

    // The smaller and the larger half of the events by their observed runoff (the mean of the plots).
    auto observed = [&](std::size_t i) {
        const Event& e = run.events[i];
        return run.twoplots ? (static_cast<double>(e.obs1) + e.obs2) / 2.0 : static_cast<double>(e.obs1);
    };
    std::vector<std::size_t> order = every;
    // Stable, so events of equal runoff keep their order in the run and the halves come out the
    // same each time.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return observed(x) < observed(y); });
    // With an odd count the middle event belongs to neither half: 7 events give 3 and 3. A single
    // event leaves both halves empty.
    f.half_events = n / 2;
    auto mean_residual = [&](std::vector<std::size_t> events) {
        if (events.empty()) return Stat::none("fewer than two events");
        const Sample s = plots_of(run, pred, events);
        double sum = 0.0;
        // Positive means that the predictions are too high on average.
        for (std::size_t i = 0; i < s.size(); ++i) sum += static_cast<double>(s.predicted[i]) - s.observed[i];
        return Stat::of(sum / static_cast<double>(s.size()));
    };
    f.residual_small = mean_residual({order.begin(), order.begin() + static_cast<std::ptrdiff_t>(f.half_events)});
    f.residual_large = mean_residual({order.end() - static_cast<std::ptrdiff_t>(f.half_events), order.end()});

    for (std::size_t i = 0; i < n; ++i) {
        const Event& e = run.events[i];
        EventRow row;
        // Records are counted separately in the two files: the row names the observed-event
        // file's, the overflow list below the comparison table's.
        row.record = e.obs_record;
        row.year = e.year;
        row.month = e.month;
        row.rain = e.rain;
        row.predicted = pred[i];
        row.observed1 = e.obs1;
        row.observed2 = e.obs2;
        row.residual1 = pred[i] - e.obs1;
        row.residual2 = pred[i] - e.obs2;
        f.events.push_back(row);
        if (e.t_pr_overflow) f.overflowed.push_back(e.table_record);
    }
    return f;
}

}  // namespace rpt
