#include "rnfreport/report.h"

#include <algorithm>
#include <map>

#include "records/io.h"
#include "records/text.h"
#include "rnfreport/numbers.h"
#include "rnftest/tables.h"

namespace rpt {

namespace {

constexpr const char* month_names[n_months] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A statistic for a table column: its value, or "-" when undefined.
std::string cell(const Stat& s, int decimals, bool sign = false) {
    if (!s.defined()) return "-";
    return sign ? signed_fixed(s.value, decimals) : fixed(s.value, decimals);
}

// "NSE, RSR: reason; r2, KGE: reason" for the undefined statistics of a fit.
std::string undefined_list(const Fit& f) {
    const std::pair<const char*, const Stat*> stats[] = {{"RMSE", &f.rmse}, {"NSE", &f.nse}, {"PBIAS", &f.pbias},
                                                          {"RSR", &f.rsr},   {"r2", &f.r2},   {"KGE", &f.kge}};
    std::vector<std::pair<std::string, std::string>> groups;  // reason, names
    for (const auto& [name, st] : stats) {
        if (st->defined()) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == st->undefined; });
        if (it == groups.end()) groups.emplace_back(st->undefined, name);
        else it->second += std::string(", ") + name;
    }
    std::string out;
    for (const auto& [why, names] : groups) {
        if (!out.empty()) out += "; ";
        out += names + ": " + why;
    }
    return out;
}

std::string stat_line(const char* name, const Stat& s, int decimals, const std::string& unit,
                      const std::string& rating, bool sign = false) {
    std::string l = "   " + left(name, 7);
    if (!s.defined()) return l + "undefined: " + s.undefined;
    l += right(sign ? signed_fixed(s.value, decimals) : fixed(s.value, decimals), 8);
    if (!unit.empty()) l += " " + unit;
    if (!rating.empty()) l = left(l, 23) + rating;
    return l;
}

std::string range_text(const std::vector<float>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return ks_text(*lo) + " to " + ks_text(*hi);
}

}  // namespace

std::vector<MonthFit> month_fits(const RunData& run, const std::vector<float>& pred) {
    std::vector<MonthFit> out;
    for (int m = 1; m <= n_months; ++m) {
        const std::size_t events = static_cast<std::size_t>(
            std::count_if(run.events.begin(), run.events.end(), [m](const Event& e) { return e.month == m; }));
        if (events == 0) continue;
        MonthFit mf;
        mf.month = m;
        mf.events = events;
        mf.fit = fit(event_plots(run, pred, m));
        out.push_back(std::move(mf));
    }
    return out;
}

std::string mismatch_message(const RunData& run, const Curve& c) {
    if (c.reproduced) return {};
    std::string m;
    if (c.ks_given) {
        const Event& e = run.events[*c.mismatch];
        const float p = predictions(run, c.a, *c.ks)[*c.mismatch];
        m = run.outcomp + ": record " + std::to_string(e.table_record) + ": pr_rnf " + fixed(e.t_pr, 2) +
            ", but the curve at Ks = " + ks_text(*c.ks) + " predicts " + fixed(p, 2) + " cm: Ks " + ks_text(*c.ks) +
            " is not the Ks of this run";
        if (c.candidates.size() == 1) m += " (Ks = " + ks_text(c.candidates.front()) + " reproduces the table)";
        else if (!c.candidates.empty()) m += " (Ks from " + range_text(c.candidates) + " reproduce the table)";
        else m += ", and no Ks reproduces the table";
    } else {
        m = run.outcomp + ": no Ks reproduces the pr_rnf column with the coefficients of " + base_name(run.outa) +
            " or refitted from " + base_name(run.outrnfsl) +
            ": the tables or ia changed after the run; the statistics use the table's printed predictions";
    }
    return m;
}

std::vector<std::string> report_lines(const RunData& run, const Curve& c, const Fit& all,
                                      const std::vector<MonthFit>& months, const Scan& s) {
    std::vector<std::string> out;
    auto add = [&](std::string l) { out.push_back(std::move(l)); };

    add(" Fit of the rnftest run \"" + run.runname + "\"");
    add(" Files: " + run.infile + ", " + run.obsfile + ", " + run.outcomp + ", " + run.outrnfsl + ", " + run.outa);
    for (const std::string& stale : run.stale_tables) add(" Warning: " + stale);
    add(" Events: " + std::to_string(run.events.size()) + ", event-plots: " + std::to_string(all.plots) +
        (run.twoplots ? " (two plots)" : " (one plot)"));

    std::string ks = " Ks of the run: ";
    if (run.events.empty()) {
        ks += c.ks ? ks_text(*c.ks) + " cm per day (given)" : "not given";
    } else if (c.ks_given && c.reproduced) {
        ks += ks_text(*c.ks) + " cm per day (given; the predictions reproduce the pr_rnf column)";
    } else if (c.ks_given) {
        ks += ks_text(*c.ks) + " cm per day (given), but its predictions do NOT reproduce the pr_rnf column;"
              " the statistics use the table's printed predictions";
    } else if (c.ks_free) {
        ks += "any (the predictions do not depend on Ks: a is 0 or no rain exceeds ia)";
    } else if (c.ks) {
        ks += ks_text(*c.ks) + " cm per day (not given; ";
        ks += c.candidates.size() == 1 ? std::string("the only Ks that reproduces the pr_rnf column)")
                                       : "Ks from " + range_text(c.candidates) +
                                             " reproduce the pr_rnf column; the simplest is taken)";
    } else {
        ks += "unknown: no Ks reproduces the pr_rnf column; the statistics use the table's printed predictions";
    }
    add(ks);
    if (c.reproduced && !c.candidates_agree) {
        add("   (these Ks values give different RMSE lines: give the run's Ks as the second argument)");
    }
    if (c.refitted) {
        add(" Coefficients a: refitted from " + base_name(run.outrnfsl) + ", as the run fitted them (" +
            base_name(run.outa) + " rounds them)");
    } else {
        add(" Coefficients a: as in " + base_name(run.outa));
    }

    add("");
    add(" Fit of the " + std::to_string(all.plots) + " event-plots (O observed, S predicted runoff)");
    auto rating = [](const Stat& st, Rating (*rate)(double)) {
        return st.defined() ? std::string(rating_name(rate(st.value))) : std::string();
    };
    add(stat_line("RMSE", all.rmse, rmse_decimals, "cm", ""));
    add(stat_line("NSE", all.nse, ratio_decimals, "", rating(all.nse, rate_nse)));
    add(stat_line("PBIAS", all.pbias, pbias_decimals, "%", rating(all.pbias, rate_pbias), true));
    add(stat_line("RSR", all.rsr, ratio_decimals, "", rating(all.rsr, rate_rsr)));
    add(stat_line("r2", all.r2, ratio_decimals, "", ""));
    add(stat_line("KGE", all.kge, ratio_decimals, "", ""));
    add("   PBIAS = 100 sum(S - O) / sum(O): positive means the curve over-predicts.");
    add("   Ratings after Moriasi et al. (2007): very good NSE > 0.75, RSR <= 0.50, |PBIAS| < 10;");
    add("   good NSE > 0.65, RSR <= 0.60, |PBIAS| < 15; satisfactory NSE > 0.50, RSR <= 0.70,");
    add("   |PBIAS| < 25; unsatisfactory otherwise.");
    if (all.plots > 0) {
        rec::Text<80> line;
        rec::write_internal(line, rnf::tables::rmse_line, static_cast<float>(all.rmse.value),
                            static_cast<std::int32_t>(all.plots));
        add("   rnftest's line:" + std::string(line.trimmed()));
    }

    if (!months.empty()) {
        add("");
        add(" By month (months without events left out; RMSE in cm, PBIAS in per cent; - undefined)");
        add("   month events  plots     RMSE      NSE    PBIAS      RSR       r2      KGE");
        for (const MonthFit& m : months) {
            const Fit& f = m.fit;
            add("   " + left(month_names[m.month - 1], 5) + right(std::to_string(m.events), 7) +
                right(std::to_string(f.plots), 7) + right(cell(f.rmse, 3), 9) + right(cell(f.nse, 3), 9) +
                right(cell(f.pbias, 1, true), 9) + right(cell(f.rsr, 3), 9) + right(cell(f.r2, 3), 9) +
                right(cell(f.kge, 3), 9));
        }
        for (const MonthFit& m : months) {
            const std::string u = undefined_list(m.fit);
            if (!u.empty()) add("   " + std::string(month_names[m.month - 1]) + ": " + u);
        }
    }

    add("");
    add(" Fit against Ks = 0 to 50 cm per day in steps of 0.5, with the coefficients above");
    if (s.best_rmse) {
        const ScanPoint& b = s.grid[*s.best_rmse];
        add("   best by RMSE: Ks = " + ks_text(b.ks) + " (RMSE " + fixed(b.fit.rmse.value, 3) + " cm)");
    } else {
        add("   best by RMSE: none (RMSE undefined: " + s.grid.front().fit.rmse.undefined + ")");
    }
    if (s.best_nse) {
        const ScanPoint& b = s.grid[*s.best_nse];
        add("   best by NSE:  Ks = " + ks_text(b.ks) + " (NSE " + fixed(b.fit.nse.value, 3) + ")");
    } else {
        add("   best by NSE:  none (NSE undefined: " + s.grid.front().fit.nse.undefined + ")");
    }
    add("       Ks     RMSE      NSE");
    std::vector<std::pair<float, const ScanPoint*>> rows;
    for (std::size_t i = 0; i < s.grid.size(); ++i) {
        if (i % 10 == 0 || i == s.best_rmse || i == s.best_nse) rows.emplace_back(s.grid[i].ks, &s.grid[i]);
    }
    bool run_on_grid = false;
    if (s.run) {
        for (const auto& r : rows) run_on_grid = run_on_grid || r.first == s.run->ks;
        if (!run_on_grid) rows.emplace_back(s.run->ks, &*s.run);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [k, p] : rows) {
        std::string l = "   " + right(ks_text(k), 6) + right(cell(p->fit.rmse, 3), 9) + right(cell(p->fit.nse, 3), 9);
        std::string marks;
        auto mark = [&](const char* m) { marks += marks.empty() ? std::string("   ") + m : std::string(", ") + m; };
        if (s.best_rmse && s.grid[*s.best_rmse].ks == k) mark("best RMSE");
        if (s.best_nse && s.grid[*s.best_nse].ks == k) mark("best NSE");
        if (s.run && s.run->ks == k) mark("the run's Ks");
        add(l + marks);
    }
    return out;
}

}  // namespace rpt
