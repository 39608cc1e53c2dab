/*
 * Turns the run's events into predictions at a given Ks and judges them in two ways. Against the
 * printed table, a prediction must show the same text in its field, and trying every candidate Ks
 * this way recovers those that fit. Against the observed runoff, predictions are paired with the
 * plots, passed to fit, and compared over a grid of Ks. Predictions and events share one index
 * throughout, so neither list may be reordered or filtered alone.
 */
#include "scan.h"

#include <cmath>
#include <set>
#include <string>

#include "records/io.h"
#include "records/layout.h"
#include "records/text.h"
#include "rnftest/folder/command_line.h"
#include "rnftest/folder/tables.h"
#include "rnftest/model/curve.h"
#include "numbers.h"

namespace rpt {

namespace {

float predict(const Coefficients& a, const Event& e, float ks, float ia) {
    return rnf::model::predicted_runoff(a[static_cast<std::size_t>(e.month - 1)], ks, e.rain, ia);
}

// Whether pred shows in the depth field of pr_rnf as the event's row does.
bool shows_as(float pred, const Event& e) {
    // A prediction too large for its field left no number to compare, so the candidate is written
    // through the same layout and the characters must match.
    if (e.t_pr_overflow) {
        rec::Text<7> field;
        rec::write_internal(field, rnf::folder::comparison_depth(), pred);
        return field.view() == e.t_pr_field;
    }
    const float t = e.t_pr;
    const double d = std::fabs(static_cast<double>(pred) - t);
    // Rounding to two decimals moves a value by at most 0.005. The margins of 0.001 absorb
    // single-precision error, and only differences between them need the slower text comparison:
    // 1.2345 against 1.23 differs by 0.0045 and is settled by its digits.
    if (d > 0.006) return false;
    if (d < 0.004) return true;
    return fixed(pred, 2) == fixed(t, 2);
}

}  // namespace

std::vector<float> predictions(const RunData& run, const Coefficients& a, float ks) {
    std::vector<float> p;
    p.reserve(run.events.size());
    for (const Event& e : run.events) p.push_back(predict(a, e, ks, run.ia));
    return p;
}

Sample event_plots(const RunData& run, const std::vector<float>& pred) { return event_plots(run, pred, 0); }

Sample event_plots(const RunData& run, const std::vector<float>& pred, int month) {
    Sample s;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        const Event& e = run.events[i];
        // Month 0 takes all events. A skipped event still uses up its index, so pred must cover
        // the whole run even when one month is wanted.
        if (month != 0 && e.month != month) continue;
        s.add(pred[i], e.obs1);
        if (run.twoplots) s.add(pred[i], e.obs2);
    }
    return s;
}

std::optional<std::size_t> first_mismatch(const RunData& run, const std::vector<float>& pred) {
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        if (!shows_as(pred[i], run.events[i])) return i;
    }
    return std::nullopt;
}

const std::vector<float>& four_character_ks() {
    static const std::vector<float> all = [] {
        // The order of these loops is the order of preference among equal fits, so whole numbers
        // must come first.
        std::vector<std::string> texts;
        for (int i = 0; i <= 9999; ++i) texts.push_back(std::to_string(i));
        for (int i = 1; i <= 999; ++i) texts.push_back("-" + std::to_string(i));
        auto digits = [](int v, int n) {
            std::string s = std::to_string(v);
            return std::string(static_cast<std::size_t>(n) - s.size(), '0') + s;
        };
        for (int i = 0; i <= 999; ++i) texts.push_back(std::to_string(i / 10) + "." + digits(i % 10, 1));
        for (int i = 1; i <= 99; ++i) texts.push_back("-" + std::to_string(i / 10) + "." + digits(i % 10, 1));
        for (int i = 0; i <= 999; ++i) texts.push_back(std::to_string(i / 100) + "." + digits(i % 100, 2));
        // No zero before the point: "-0.05" would take five characters, "-.05" takes four.
        for (int i = 1; i <= 99; ++i) texts.push_back("-." + digits(i, 2));
        for (int i = 0; i <= 999; ++i) texts.push_back("." + digits(i, 3));

        std::vector<float> ks;
        std::set<float> seen;
        for (const std::string& t : texts) {
            float v = 0.0f;
            if (rec::read_internal_status(t, rnf::folder::ks_in, v) != 0) continue;
            // The first text of a value wins: "12" is kept and the later "12.0" dropped.
            if (seen.insert(v).second) ks.push_back(v);
        }
        return ks;
    }();
    return all;
}

std::vector<float> reproducing_ks(const RunData& run, const Coefficients& a) {
    std::vector<float> found;
    for (float ks : four_character_ks()) {
        bool ok = true;
        // One failing event rules a Ks out, which keeps the search through thousands of candidates
        // short. Without events every candidate passes.
        for (const Event& e : run.events) {
            if (!shows_as(predict(a, e, ks, run.ia), e)) {
                ok = false;
                break;
            }
        }
        if (ok) found.push_back(ks);
    }
    return found;
}

Scan scan(const RunData& run, const Coefficients& a, std::optional<float> run_ks) {
    Scan s;
    for (int i = 0; i <= scan_steps; ++i) {
        ScanPoint p;
        // Multiples of 0.5 are exact in single precision, so the grid values carry no rounding
        // error.
        p.ks = static_cast<float>(i) * scan_step;
        p.fit = fit(event_plots(run, predictions(run, a, p.ks)));
        s.grid.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < s.grid.size(); ++i) {
        const Fit& f = s.grid[i].fit;
        // Undefined statistics are passed over, so their value is never compared; if none is
        // defined, the best index stays empty.
        if (f.rmse.defined() && (!s.best_rmse || f.rmse.value < s.grid[*s.best_rmse].fit.rmse.value)) s.best_rmse = i;
        if (f.nse.defined() && (!s.best_nse || f.nse.value > s.grid[*s.best_nse].fit.nse.value)) s.best_nse = i;
    }
    // Kept apart from the grid because the run's Ks may fall between steps or beyond 50; it takes
    // no part in choosing the best.
    if (run_ks) {
        ScanPoint p;
        p.ks = *run_ks;
        p.fit = fit(event_plots(run, predictions(run, a, p.ks)));
        s.run = std::move(p);
    }
    return s;
}

}  // namespace rpt
