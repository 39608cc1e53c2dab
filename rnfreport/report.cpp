/*
 * Turns a run, its curve and the figures computed from them into report text; nothing is written
 * out here, the callers get strings. report_lines puts the sections together in print order,
 * taking its phrases from the description, note and rating builders and its Ks table from
 * scan_rows. These builders share no state. Several return an empty string when there is nothing
 * to say, and the caller tests for that. mismatch_message and overflow_message stand apart:
 * report_lines does not call them, so whoever reports such conditions has to ask for them.
 */
#include "report.h"

#include <algorithm>
#include <map>
#include <optional>

#include "records/io.h"
#include "records/text.h"
#include "rnftest/folder/tables.h"
#include "inputs.h"
#include "numbers.h"
#include "resample.h"

namespace rpt {

namespace {


}  // namespace

// The form for table cells: an undefined statistic shrinks to "-", which keeps the columns narrow.
// The reason is lost here, so a table that needs it prints it separately, as the month table does
// through undefined_list.
std::string cell(const Stat& s, int decimals, bool sign) {
    if (!s.defined()) return "-";
    return sign ? signed_fixed(s.value, decimals) : number(s.value, decimals);
}

// The low end decides for the whole interval: when it is undefined its reason is the entire text.
// An interval with a defined low and an undefined high would print "-" after "to".
std::string interval_text(const Interval& iv, int decimals, bool sign) {
    if (!iv.low.defined()) return "undefined " + iv.low.undefined;
    return cell(iv.low, decimals, sign) + " to " + cell(iv.high, decimals, sign);
}

// Names the undefined statistics of a fit, gathered by reason, and returns an empty string when
// all six are defined. If NSE and RSR lack a value for one reason and r2 for another, the result
// has the form "NSE, RSR: first reason; r2: second reason".
std::string undefined_list(const Fit& f) {
    const std::pair<const char*, const Stat*> stats[] = {{"RMSE", &f.rmse}, {"NSE", &f.nse}, {"PBIAS", &f.pbias},
                                                          {"RSR", &f.rsr},   {"r2", &f.r2},   {"KGE", &f.kge}};
    // A vector searched in order, not a map: the reasons come out in the order in which the
    // statistics first meet them, where a map would sort them by their text.
    std::vector<std::pair<std::string, std::string>> groups;  // reason, names
    for (const auto& [name, st] : stats) {
        if (st->defined()) continue;
        const std::string& why = st->undefined;  // a binding is not for a lambda to capture (clang 14)
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == why; });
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

namespace {

// The curve's NSE within this of the replicate's is said to come close to the plot-to-plot noise.
constexpr double replicate_margin = 0.1;

// The column where the 95 % interval of a statistic starts.
constexpr std::size_t interval_column = 60;

// The width of a note of the console report, blanks before it not counted.
constexpr std::size_t note_width = 94;

// "   NSE       0.872     very good (good to very good)        95 %: 0.771 to 0.913"
std::string stat_line(const char* name, const Stat& s, int decimals, const std::string& unit,
                      const std::string& rating, const std::optional<Interval>& iv = std::nullopt,
                      int iv_decimals = 0, bool sign = false) {
    // The name fills columns 4 to 10 and the value is set right in the next 8, so values line up
    // at column 18. A unit follows directly, and a rating starts after column 23 whether or not
    // there is a unit. An undefined statistic ends the line with its reason, dropping rating and
    // interval.
    std::string l = "   " + left(name, 7);
    if (!s.defined()) return l + "undefined: " + s.undefined;
    l += right(sign ? signed_fixed(s.value, decimals) : number(s.value, decimals), 8);
    if (!unit.empty()) l += " " + unit;
    if (!rating.empty()) l = left(l, 23) + rating;
    if (iv) {
        // At least two blanks stay before the interval. A line of 58 characters is padded to 60;
        // one of 59 would keep a single blank, so it gets two of its own and its interval starts a
        // little to the right of the others.
        l = (l.size() + 2 > interval_column ? l + "  " : left(l, interval_column)) + "95 %: " +
            interval_text(*iv, iv_decimals, sign);
    }
    return l;
}

// The rating function sees a defined value or is not called at all; the empty string makes
// stat_line leave the rating out.
std::string rating(const Stat& st, Rating (*rate)(double)) {
    return st.defined() ? std::string(rating_name(rate(st.value))) : std::string();
}

// The list must not be empty, since both iterators are dereferenced. It need not be sorted: the
// smallest and largest are searched for.
std::string range_text(const std::vector<float>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return ks_text(*lo) + " to " + ks_text(*hi);
}

}  // namespace

// Explains why the curve does not give back the table's pr_rnf column; empty when it does. With a
// given Ks the message shows one record as evidence, so c.ks and c.mismatch must both be set in
// that case. Without one it blames the inputs, as there is no single Ks to test a record against.
std::string mismatch_message(const RunData& run, const Curve& c) {
    if (c.reproduced) return {};
    std::string m;
    if (c.ks_given) {
        const Event& e = run.events[*c.mismatch];
        // Predictions are recomputed for the whole run to read one of them; the index c.mismatch
        // counts events, while the message quotes the event's record number in the table.
        const float p = predictions(run, c.a, *c.ks)[*c.mismatch];
        m = run.outcomp + ": record " + std::to_string(e.table_record) + ": pr_rnf " + fixed(e.t_pr, 2) +
            ", but the curve at Ks = " + ks_text(*c.ks) + " predicts " + fixed(p, 2) + " cm: Ks " + ks_text(*c.ks) +
            " is not the Ks of this run";
        // The given Ks is wrong, but another may be right: a single candidate is named, several
        // are given as a range, and an empty list means the fault is not in Ks alone.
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

// The order of the tests matters. A run without events has no column to compare with, so it is
// handled first. A given Ks is then reported as given even when the predictions do not depend on
// Ks, because c.ks_free is looked at later.
std::string ks_description(const RunData& run, const Curve& c) {
    std::string ks;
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
        // Here Ks was not given but found from the table. With several candidates the text gives
        // their range next to the one taken, so the reader can see how loosely the table fixes Ks.
        ks += ks_text(*c.ks) + " cm per day (not given; ";
        ks += c.candidates.size() == 1 ? std::string("the only Ks that reproduces the pr_rnf column)")
                                       : "Ks from " + range_text(c.candidates) +
                                             " reproduce the pr_rnf column; the simplest is taken)";
    } else {
        ks += "unknown: no Ks reproduces the pr_rnf column; the statistics use the table's printed predictions";
    }
    return ks;
}

std::string coefficients_description(const RunData& run, const Curve& c) {
    if (c.refitted) {
        return "refitted from " + base_name(run.outrnfsl) + ", as the run fitted them (" + base_name(run.outa) +
               " rounds them)";
    }
    return "as in " + base_name(run.outa);
}

// Each note is one unbroken string; report_lines wraps it. The number of resamples and the seed
// come from the constants and follow a change to them, but the percentiles and the rating limits
// are typed out and have to be kept in step with the code that applies them.
std::vector<std::string> fit_notes(const RunData& run) {
    return {
        "95 %: the 2.5 and 97.5 percentiles of " + std::to_string(bootstrap_resamples) +
            " bootstrap resamples of the " + count_of(run.events.size(), "event") +
            " (each event drawn with its plots; seed " + std::to_string(bootstrap_seed) +
            "); in brackets the rating bands that the interval reaches, worst first.",
        "PBIAS = 100 sum(S - O) / sum(O): positive means the curve over-predicts; Moriasi et al. (2007) "
        "write it with the opposite sign (positive there means under-prediction).",
        "Ratings after Moriasi et al. (2007): very good NSE > 0.75, RSR <= 0.50, |PBIAS| < 10; good NSE > 0.65, "
        "RSR <= 0.60, |PBIAS| < 15; satisfactory NSE > 0.50, RSR <= 0.70, |PBIAS| < 25; unsatisfactory "
        "otherwise. The bands were set for monthly streamflow: for event runoff they are only indicative.",
    };
}

std::string shared_prediction_note() {
    return "The two plots of an event share its one prediction: each event counts twice.";
}

std::string replicate_note(const Figures& f) {
    if (!f.replicate.nse.defined() || !f.all.nse.defined()) return {};
    return "Plot 2 predicts plot 1 with NSE " + number(f.replicate.nse.value, 3) +
           ": the plot-to-plot noise lets no curve do much better, and the curve's " + number(f.all.nse.value, 3) +
           (f.replicate.nse.value - f.all.nse.value <= replicate_margin ? " comes close to it." : " leaves room below it.");
}

std::string log_nse_note() {
    return "log-NSE: the NSE of ln(runoff + " + number(log_offset_cm, 2) +
           " cm); the offset is the smallest runoff the comparison table shows, so that zero runoff has a logarithm.";
}

std::string few_months_note() {
    return "* fewer than " + std::to_string(few_month_plots) + " event-plots: the month's figures mean little.";
}

std::string best_ks_note() {
    return "The range of the best Ks: the best Ks of each resample. The RMSE is flat near its minimum, so the best "
           "Ks alone says little.";
}

// Greedy filling: a word goes on the current line if it fits with its blank, otherwise it starts
// the next one. A word longer than width is not cut and gets a line to itself that exceeds width.
// Empty text gives no lines.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find returns npos. Without the min, blank + 1 would wrap round to 0
        // and the loop would start the text again without end.
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, blank - at);
        at = blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// Picks the rows of the Ks table: each tenth grid point, the two best points and the run's own Ks.
// On a grid from 0 in steps of 0.5 the tenth points are 0, 5, 10 and so on. The rows hold pointers
// into s.grid and s.run, so the Scan must outlive them and stay unchanged.
std::vector<ScanRow> scan_rows(const Scan& s) {
    std::vector<ScanRow> rows;
    for (std::size_t i = 0; i < s.grid.size(); ++i) {
        // An unset best compares unequal to any index, so it adds no row and needs no test. A
        // point that meets several of the conditions is still added once.
        if (i % 10 == 0 || i == s.best_rmse || i == s.best_nse) rows.push_back({s.grid[i].ks, &s.grid[i], {}});
    }
    bool run_on_grid = false;
    if (s.run) {
        // The search covers the rows chosen so far, not the whole grid. A run Ks of 12.5 lies on a
        // grid of step 0.5 at index 25, but unless it is also a best point it has no row yet and
        // is added below.
        for (const ScanRow& r : rows) run_on_grid = run_on_grid || r.ks == s.run->ks;
        if (!run_on_grid) rows.push_back({s.run->ks, &*s.run, {}});
    }
    // Needed because the run's Ks was appended last. Sorting breaks the link between row and grid
    // index, which is why the marks below are matched by Ks value.
    std::stable_sort(rows.begin(), rows.end(), [](const ScanRow& x, const ScanRow& y) { return x.ks < y.ks; });
    for (ScanRow& r : rows) {
        // One row can collect several marks, joined by commas: "best RMSE, best NSE, the run's
        // Ks".
        auto mark = [&](const char* m) { r.marks += r.marks.empty() ? std::string(m) : std::string(", ") + m; };
        if (s.best_rmse && s.grid[*s.best_rmse].ks == r.ks) mark("best RMSE");
        if (s.best_nse && s.grid[*s.best_nse].ks == r.ks) mark("best NSE");
        if (s.run && s.run->ks == r.ks) mark("the run's Ks");
    }
    return rows;
}

// Gives the rating of the value and, in brackets, the worst and best ratings met over its
// interval. Without a defined interval the rating stands alone; without a defined value the text
// is empty.
std::string rating_text(const Stat& value, const Interval& iv, Rating (*rate)(double)) {
    if (!value.defined()) return {};
    std::string r(rating_name(rate(value.value)));
    if (!iv.low.defined() || !iv.high.defined()) return r;
    // The bands reached over the interval: at its ends, at the value, and at 0 when it lies inside
    // (the best PBIAS); worst first.
    std::vector<double> at = {iv.low.value, iv.high.value, value.value};
    // The ends are enough for a statistic whose rating moves one way, but PBIAS is best in the
    // middle. By the bands in fit_notes, an interval of -12 to 18 around 11 rates good,
    // satisfactory and good, and only the added 0 brings in very good: "good (satisfactory to very
    // good)". For NSE the extra 0 changes nothing, as it lies between the ends.
    if (iv.low.value <= 0.0 && iv.high.value >= 0.0) at.push_back(0.0);
    // Rating runs from very_good as the smallest to unsatisfactory as the largest, so min finds
    // the best. Both start at the opposite extreme, and the first value replaces them.
    Rating best = Rating::unsatisfactory, worst = Rating::very_good;
    for (double v : at) {
        const Rating x = rate(v);
        best = std::min(best, x);
        worst = std::max(worst, x);
    }
    if (best == worst) return r + " (throughout the interval)";
    return r + " (" + std::string(rating_name(worst)) + " to " + std::string(rating_name(best)) + ")";
}

// Names the first overflowed record and only counts the rest: for records 4, 9 and 12 it names 4
// and speaks of 2 more. The full list is in report_lines.
std::string overflow_message(const RunData& run, const Figures& f) {
    if (f.overflowed.empty()) return {};
    return run.outcomp + ": record " + std::to_string(f.overflowed.front()) +
           ": pr_rnf overflowed its field (Inf, NaN or asterisks)" +
           (f.overflowed.size() > 1 ? ", and in " + count_of(f.overflowed.size() - 1, "more record") : std::string()) +
           ": the statistics that use these predictions are undefined";
}

// Builds the whole console report, one string per line without line ends. Sections that lack data
// are left out (replicate, months, events), while the scan and split-sample sections are present
// in each report and say "none", "-" or "undefined" instead.
std::vector<std::string> report_lines(const RunData& run, const Curve& c, const Figures& f) {
    std::vector<std::string> out;
    auto add = [&](std::string l) { out.push_back(std::move(l)); };
    // The indent is added after wrapping, so a note line can reach three characters more than
    // note_width.
    auto note = [&](const std::string& text) {
        for (const std::string& l : wrapped(text, note_width)) add("   " + l);
    };
    const Fit& all = f.all;
    const Scan& s = f.scan;

    add(" Fit of the rnftest run \"" + run.runname + "\"");
    add(" Files: " + run.infile + ", " + run.obsfile + ", " + run.outcomp + ", " + run.outrnfsl + ", " + run.outa);
    for (const std::string& stale : run.stale_tables) add(" Warning: " + stale);
    add(" Events: " + std::to_string(run.events.size()) + ", event-plots: " + std::to_string(all.plots) +
        (run.twoplots ? " (two plots)" : " (one plot)"));

    add(" Ks of the run: " + ks_description(run, c));
    if (c.reproduced && !c.candidates_agree) {
        add("   (these Ks values give different RMSE lines: give the run's Ks as the second argument)");
    }
    add(" Coefficients a: " + coefficients_description(run, c));
    if (!f.overflowed.empty()) {
        std::string l = " Predictions that overflowed their field in " + base_name(run.outcomp) + ": record";
        // One record gives "record 7", several give "records 7, 12".
        l += f.overflowed.size() == 1 ? " " : "s ";
        for (std::size_t i = 0; i < f.overflowed.size(); ++i) l += (i ? ", " : "") + std::to_string(f.overflowed[i]);
        add(l);
    }

    add("");
    add(" Fit of the " + count_of(all.plots, "event-plot") + " (O observed, S predicted runoff)");
    if (run.twoplots) note(shared_prediction_note());
    // The values come from f.all, whereas f.rmse, f.nse, f.pbias and f.kge are the intervals of
    // those statistics. RSR and r2 are printed without an interval.
    add(stat_line("RMSE", all.rmse, rmse_decimals, "cm", "", f.rmse, 3));
    add(stat_line("NSE", all.nse, ratio_decimals, "", rating_text(all.nse, f.nse, rate_nse), f.nse, ratio_decimals));
    add(stat_line("PBIAS", all.pbias, pbias_decimals, "%", rating_text(all.pbias, f.pbias, rate_pbias), f.pbias,
                  pbias_decimals, true));
    add(stat_line("RSR", all.rsr, ratio_decimals, "", rating(all.rsr, rate_rsr)));
    add(stat_line("r2", all.r2, ratio_decimals, "", ""));
    add(stat_line("KGE", all.kge, ratio_decimals, "", "", f.kge, ratio_decimals));
    for (const std::string& n : fit_notes(run)) note(n);
    if (all.plots > 0) {
        rec::Text<80> line;
        // This line goes through the record writer with rnf::folder::rmse_line instead of
        // number(), so its layout follows that format and not the decimals used above. The casts
        // give the writer a float and a 32-bit integer.
        rec::write_internal(line, rnf::folder::rmse_line, static_cast<float>(all.rmse.value),
                            static_cast<std::int32_t>(all.plots));
        add("   rnftest's line:" + std::string(line.trimmed()));
    }

    if (run.twoplots && !run.events.empty()) {
        add("");
        add(" Each plot alone, and plot 2 taken as a prediction of plot 1 (the replicate)");
        add("   plots        event-plots     RMSE      NSE    PBIAS      KGE");
        auto row = [&](const char* name, const Fit& x) {
            // The widths 12, 12 and four times 9 match the heading above; a change to one needs
            // the same change in the other. The other tables of the report are tied to their
            // headings in the same way.
            add("   " + left(name, 12) + right(std::to_string(x.plots), 12) + right(cell(x.rmse, 3), 9) +
                right(cell(x.nse, 3), 9) + right(cell(x.pbias, 1, true), 9) + right(cell(x.kge, 3), 9));
        };
        row("plot 1", f.plot1);
        row("plot 2", f.plot2);
        row("replicate", f.replicate);
        if (!replicate_note(f).empty()) note(replicate_note(f));
    }

    add("");
    add(" Residuals (S - O, cm)");
    add("   log-NSE " + right(cell(f.log_nse, 3), 9));
    note(log_nse_note());
    if (f.half_events > 0) {
        add("   mean residual of the " + count_of(f.half_events, "smaller event") + ": " +
            cell(f.residual_small, 3, true) + " cm; of the " + count_of(f.half_events, "larger event") + ": " +
            cell(f.residual_large, 3, true) + " cm");
        add("   (events ranked by their observed runoff" + std::string(run.twoplots ? ", the mean of their plots)" : ")"));
        // Residuals are predicted minus observed, so a negative mean, say -0.12 cm, means too
        // little runoff predicted. The mean is tested for being defined before its value is read.
        if (f.residual_large.defined() && f.residual_large.value < 0.0) {
            add("   The larger events are under-predicted on average.");
        }
    }

    if (!f.months.empty()) {
        add("");
        add(" By month (months without events left out; RMSE in cm, PBIAS in per cent; - undefined)");
        add("   month events  plots     RMSE      NSE    PBIAS      RSR       r2      KGE");
        bool few = false;
        for (const MonthFit& m : f.months) {
            const Fit& x = m.fit;
            // The limit counts event-plots, not events, so with two plots a month reaches it with
            // half as many events.
            const bool is_few = x.plots < few_month_plots;
            few = few || is_few;
            add("   " + left(std::string(month_names[m.month - 1]) + (is_few ? "*" : ""), 5) +
                right(std::to_string(m.events), 7) + right(std::to_string(x.plots), 7) + right(cell(x.rmse, 3), 9) +
                right(cell(x.nse, 3), 9) + right(cell(x.pbias, 1, true), 9) + right(cell(x.rsr, 3), 9) +
                right(cell(x.r2, 3), 9) + right(cell(x.kge, 3), 9));
        }
        // A second pass, so that the reasons behind the "-" cells follow the finished table
        // instead of breaking up its rows.
        for (const MonthFit& m : f.months) {
            const std::string u = undefined_list(m.fit);
            if (!u.empty()) add("   " + std::string(month_names[m.month - 1]) + ": " + u);
        }
        if (few) note(few_months_note());
    }

    add("");
    add(" Fit against Ks = 0 to 50 cm per day in steps of 0.5, with the coefficients above");
    if (s.best_rmse) {
        const ScanPoint& b = s.grid[*s.best_rmse];
        add("   best by RMSE: Ks = " + ks_text(b.ks) + " (RMSE " + number(b.fit.rmse.value, 3) + " cm)");
    } else {
        // The reason is read from the first grid point alone, so the grid must hold at least one
        // point even when no best was found.
        add("   best by RMSE: none (RMSE undefined: " + s.grid.front().fit.rmse.undefined + ")");
    }
    if (s.best_nse) {
        const ScanPoint& b = s.grid[*s.best_nse];
        add("   best by NSE:  Ks = " + ks_text(b.ks) + " (NSE " + number(b.fit.nse.value, 3) + ")");
    } else {
        add("   best by NSE:  none (NSE undefined: " + s.grid.front().fit.nse.undefined + ")");
    }
    // The refined best is separate from the grid's best above. Its RMSE has four decimals where
    // the grid's has three, since near a flat minimum the third may not change. The test of the
    // range's low end stands for both ends.
    if (f.best.ks) {
        add("   best Ks refined to 0.01: " + ks_text(*f.best.ks) + " cm per day (RMSE " +
            number(f.best.rmse.value, 4) + " cm); 95 % range " +
            (f.best.range.low.defined() ? number(f.best.range.low.value, 2) + " to " + number(f.best.range.high.value, 2)
                                        : "undefined (" + f.best.range.low.undefined + ")"));
        note(best_ks_note());
        if (f.best.at_edge) add("   The best Ks lies at the edge of the scan: the best may lie beyond it.");
    }
    add("       Ks     RMSE      NSE");
    for (const ScanRow& r : scan_rows(s)) {
        add("   " + right(ks_text(r.ks), 6) + right(cell(r.point->fit.rmse, 3), 9) + right(cell(r.point->fit.nse, 3), 9) +
            (r.marks.empty() ? "" : "   " + r.marks));
    }

    add("");
    add(" Split sample: Ks chosen on the events of odd years and judged on even years, and the reverse");
    // Ks and NSE are tested separately: a half may have no chosen Ks, or have one and still no
    // defined NSE on the other years. The two words passed in must match the half, as f.odd is
    // chosen on odd years and judged on even ones.
    auto half = [&](const SplitHalf& h, const char* chosen, const char* judged) {
        std::string l = "   chosen on " + count_of(h.chosen_events, "event") + " of " + chosen + " years: Ks = " +
                        (h.ks ? ks_text(*h.ks) : std::string("-")) + "; NSE on the " +
                        count_of(h.judged_events, "event") + " of " + judged + " years: ";
        add(l + (h.nse.defined() ? number(h.nse.value, 3) : "undefined (" + h.nse.undefined + ")"));
    };
    half(f.odd, "odd", "even");
    half(f.even, "even", "odd");

    if (!f.events.empty()) {
        add("");
        add(" Events (record of " + base_name(run.obsfile) + "; cm; residual = predicted - observed)");
        add(std::string("   record  year month     rain predicted  plot 1") + (run.twoplots ? "   plot 2" : "") +
            " residual1" + (run.twoplots ? " residual2" : ""));
        // The record number here belongs to the observation file, while the overflow line and
        // mismatch_message count records of run.outcomp. The columns for plot 2 depend on
        // run.twoplots in both heading and rows, and the two must agree.
        for (const EventRow& e : f.events) {
            std::string l = "   " + right(std::to_string(e.record), 6) + right(std::to_string(e.year), 6) + "   " +
                            left(month_names[e.month - 1], 3) + right(number(e.rain, 2), 9) +
                            right(number(e.predicted, 2), 10) + right(number(e.observed1, 2), 8);
            if (run.twoplots) l += right(number(e.observed2, 2), 9);
            l += right(signed_fixed(e.residual1, 2), 10);
            if (run.twoplots) l += right(signed_fixed(e.residual2, 2), 10);
            add(l);
        }
    }
    return out;
}

}  // namespace rpt
