/*
 * Searches for the coefficients and Ks that print the comparison table's predictions again.
 * find_curve takes the file's coefficients first and refitted ones second. A given Ks is checked
 * through first_mismatch, while without one reproducing_ks lists the values that work. When
 * nothing matches, reproduced stays false and the table's printed values serve as the predictions,
 * so there is still one per event.
 */
#include "curve.h"

#include <algorithm>

#include "rnftest/model/coefficients.h"
#include "numbers.h"
#include "scan.h"
#include "stats.h"

namespace rpt {

namespace {

std::vector<float> table_predictions(const RunData& run) {
    std::vector<float> p;
    for (const Event& e : run.events) p.push_back(e.t_pr);
    return p;
}

// The RMSE line as rnftest shows it.
std::string rmse_shown(const RunData& run, const Coefficients& a, float ks) {
    return fixed(rnftest_rmse(event_plots(run, predictions(run, a, ks))), rmse_decimals);
}

}  // namespace

Coefficients refitted_coefficients(const SlopeTable& lnslope) {
    Coefficients a{};
    for (std::size_t m = 0; m < n_months; ++m) a[m] = rnf::model::fitted_coefficient(lnslope[m]);
    return a;
}

Curve find_curve(const RunData& run, std::optional<float> given_ks) {
    Curve c;
    c.a = run.a;
    c.ks = given_ks;
    c.ks_given = given_ks.has_value();
    std::optional<Coefficients> refit;
    auto coefficient_sets = [&](auto&& try_set) {
        if (try_set(run.a, false)) return true;
        // Fitted only once the file's coefficients have failed. When both sets fail, refit is
        // therefore filled, which the later *refit relies on.
        if (!refit) refit = refitted_coefficients(run.lnslope);
        return try_set(*refit, true);
    };

    // With no events nothing can contradict the curve: it counts as reproduced, with ks as given
    // or unset.
    if (run.events.empty()) {
        c.reproduced = true;
        return c;
    }

    if (given_ks) {
        const bool ok = coefficient_sets([&](const Coefficients& a, bool refitted) {
            std::vector<float> p = predictions(run, a, *given_ks);
            if (first_mismatch(run, p)) return false;
            c.a = a;
            c.refitted = refitted;
            c.predictions = std::move(p);
            return true;
        });
        if (ok) {
            c.reproduced = true;
            return c;
        }
        // The mismatch is always measured with the file's coefficients, even though the refitted
        // ones failed too.
        c.mismatch = first_mismatch(run, predictions(run, run.a, *given_ks));
        c.candidates = reproducing_ks(run, run.a);
        if (c.candidates.empty()) c.candidates = reproducing_ks(run, *refit);
        c.predictions = table_predictions(run);
        return c;
    }

    // The simplest Ks wins (a person types 40 rather than 40.5); on a tie the coefficient table's own
    // values, which the rounded ones can match with a Ks a little off the run's.
    std::vector<float> from_file = reproducing_ks(run, run.a);
    std::vector<float> from_refit = reproducing_ks(run, refitted_coefficients(run.lnslope));
    const std::vector<float>& order = four_character_ks();
    auto rank = [&](const std::vector<float>& k) {
        // An empty list ranks behind every real position, so it loses to a list whose first value
        // is found in order.
        return k.empty() ? order.size() : static_cast<std::size_t>(std::find(order.begin(), order.end(), k.front()) - order.begin());
    };
    // Two empty lists would tie below, be marked reproduced and reach front() with no element.
    if (from_file.empty() && from_refit.empty()) {
        c.predictions = table_predictions(run);
        return c;
    }
    if (rank(from_refit) < rank(from_file)) {
        c.a = refitted_coefficients(run.lnslope);
        c.refitted = true;
        c.candidates = std::move(from_refit);
    } else {
        c.candidates = std::move(from_file);
    }
    c.reproduced = true;
    // Every Ks tried fits, so ks stays unset and 0 merely fills the argument.
    if (c.candidates.size() == four_character_ks().size()) {
        c.ks_free = true;
        c.predictions = predictions(run, c.a, 0.0f);
        return c;
    }
    c.ks = c.candidates.front();
    c.predictions = predictions(run, c.a, *c.ks);
    const std::string first = rmse_shown(run, c.a, *c.ks);
    for (float k : c.candidates) {
        // Compares the rounded text, so differences below the decimals shown do not count as
        // disagreement.
        if (rmse_shown(run, c.a, k) != first) {
            c.candidates_agree = false;
            break;
        }
    }
    return c;
}

}  // namespace rpt
