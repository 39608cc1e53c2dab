/*
 * Builds the HTML page from top to bottom in one function, adding each section to a page object
 * and taking the finished lines from it at the end. The figures arrive already computed; the work
 * here is choosing decimals, putting a text in place of an undefined value, and leaving out what
 * the run has no data for. Wording shared with the report, such as notes, ratings and interval
 * texts, comes from helper functions. Tables are built as rows of strings whose order must match
 * the header given with them.
 */
#include "page.h"

#include "records/html.h"
#include "inputs.h"
#include "numbers.h"
#include "report.h"

namespace rpt {

namespace {

// The page's only style: plain, readable and printable.
const char* const style =
    "body{font-family:sans-serif;margin:2em auto;max-width:1000px;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:0.5em 0}th,td{padding:0.2em 0.7em;text-align:right}"
    "th{background:#eee}td.text,th.text{text-align:left}tbody tr:nth-child(even){background:#f6f6f6}"
    "p.note{color:#555;font-size:0.9em;max-width:60em}figure{margin:1em 0}svg{max-width:none}"
    "figcaption{color:#555;font-size:0.9em}dt{font-weight:bold;float:left;clear:left;width:11em}"
    "dd{margin-left:12em}";

}  // namespace

// The four pictures must be drawn beforehand, as their lines are placed inside the page. Sections
// with nothing to say are dropped by their own tests, so the page also works for a run without
// events or with one plot.
std::vector<std::string> page_lines(const RunData& run, const Curve& c, const Figures& f, const Pictures& p) {
    rec::html::Page pg("Fit of the rnftest run \"" + run.runname + "\"", style);

    // The list is opened and closed with raw markup, so the two raw calls must stay paired or the
    // page stops being well-formed.
    pg.raw("<dl id=\"run\">");
    // front() and back() need a non-empty list, hence the dash for a run without year files.
    const std::string year_files =
        run.year_files.empty() ? std::string("-") : run.year_files.front() + " to " + run.year_files.back();
    const std::pair<const char*, std::string> about[] = {
        {"Control file", run.infile},         {"Soil file", run.solfile},
        {"Event files", year_files},          {"Surface store ia", number(run.ia, 2) + " cm"},
        {"Observed events", run.obsfile},     {"Comparison table", run.outcomp},
        {"Runoff-slope table", run.outrnfsl}, {"Coefficient table", run.outa},
        {"Events", std::to_string(run.events.size()) + ", " + count_of(f.all.plots, "event-plot") +
                       (run.twoplots ? " (two plots)" : " (one plot)")},
        {"Ks of the run", ks_description(run, c)},
        {"Coefficients a", coefficients_description(run, c)},
    };
    for (const auto& [k, v] : about) {
        pg.element("dt", k);
        pg.element("dd", v);
    }
    pg.raw("</dl>");
    if (!f.overflowed.empty()) pg.note(overflow_message(run, f));

    pg.element("h2", "Fit of the " + count_of(f.all.plots, "event-plot"));
    if (run.twoplots) pg.note(shared_prediction_note());
    const Fit& a = f.all;
    // The closing list gives column indexes counted from 0, here the statistic and the rating, so
    // it has to follow when columns are inserted or moved. RSR has no interval and is rated on its
    // value alone, while NSE and PBIAS are rated together with their intervals.
    pg.table("fit-table", {"statistic", "value", "rating (bands over the interval)", "95 % interval"},
             {{"RMSE, cm", cell(a.rmse, rmse_decimals), "", interval_text(f.rmse, 3)},
              {"NSE", cell(a.nse, ratio_decimals), rating_text(a.nse, f.nse, rate_nse), interval_text(f.nse, ratio_decimals)},
              {"PBIAS, %", cell(a.pbias, pbias_decimals, true), rating_text(a.pbias, f.pbias, rate_pbias),
               interval_text(f.pbias, pbias_decimals, true)},
              {"RSR", cell(a.rsr, ratio_decimals), a.rsr.defined() ? std::string(rating_name(rate_rsr(a.rsr.value))) : "", ""},
              {"r2", cell(a.r2, ratio_decimals), "", ""},
              {"KGE", cell(a.kge, ratio_decimals), "", interval_text(f.kge, ratio_decimals)},
              {"log-NSE", cell(f.log_nse, ratio_decimals), "", ""}},
             {0, 2});
    for (const std::string& n : fit_notes(run)) pg.note(n);
    pg.note(log_nse_note());
    // Gathered from the fit of all event-plots; an empty text means there is nothing to explain,
    // and the note is left out.
    const std::string undefined = undefined_list(a);
    if (!undefined.empty()) pg.note("Undefined: " + undefined);

    if (run.twoplots && !run.events.empty()) {
        pg.element("h2", "Each plot alone, and the replicate");
        std::vector<std::vector<std::string>> rows;
        // Spelling out the type of the first pair lets the other two be written as plain braces.
        // The pairs hold pointers, so the fits are read in place and not copied.
        for (const auto& [name, x] : {std::pair<const char*, const Fit*>{"plot 1", &f.plot1}, {"plot 2", &f.plot2},
                                      {"replicate (plot 2 predicting plot 1)", &f.replicate}}) {
            rows.push_back({name, std::to_string(x->plots), cell(x->rmse, 3), cell(x->nse, 3), cell(x->pbias, 1, true),
                            cell(x->kge, 3)});
        }
        pg.table("plot-table", {"plots", "event-plots", "RMSE, cm", "NSE", "PBIAS, %", "KGE"}, rows, {0});
        pg.note(replicate_note(f));
    }

    pg.element("h2", "Residuals");
    // With no events in a half there are no mean residuals to compare, and the sentence is dropped
    // while the picture stays.
    if (f.half_events > 0) {
        pg.element("p", "Mean residual (predicted - observed) of the " + count_of(f.half_events, "smaller event") + ": " +
                            cell(f.residual_small, 3, true) + " cm; of the " + count_of(f.half_events, "larger event") +
                            ": " + cell(f.residual_large, 3, true) + " cm (events ranked by their observed runoff).");
    }
    pg.picture("residual-picture", p.residuals, "Residuals against observed runoff and against rain.");

    pg.element("h2", "By month");
    std::vector<std::vector<std::string>> months;
    // Set once a month has fewer event-plots than few_month_plots; the note that explains the star
    // then follows the table.
    bool few = false;
    for (const MonthFit& m : f.months) {
        const bool is_few = m.fit.plots < few_month_plots;
        few = few || is_few;
        const Fit& x = m.fit;
        // Months count from 1 and the names from 0, so month 3 takes month_names[2].
        months.push_back({std::string(month_names[m.month - 1]) + (is_few ? "*" : ""), std::to_string(m.events),
                          std::to_string(x.plots), cell(x.rmse, 3), cell(x.nse, 3), cell(x.pbias, 1, true),
                          cell(x.rsr, 3), cell(x.r2, 3), cell(x.kge, 3)});
    }
    pg.table("month-table", {"month", "events", "event-plots", "RMSE, cm", "NSE", "PBIAS, %", "RSR", "r2", "KGE"}, months, {0});
    if (few) pg.note(few_months_note());
    // The reasons for undefined cells follow the table, one note per month that has some.
    for (const MonthFit& m : f.months) {
        const std::string u = undefined_list(m.fit);
        if (!u.empty()) pg.note(std::string(month_names[m.month - 1]) + ": " + u);
    }

    pg.element("h2", "Fit against Ks");
    // The RMSE of the best Ks is read without a test of its own, so a best Ks that is set must
    // come with a defined RMSE.
    if (f.best.ks) {
        pg.element("p", "Best Ks, refined to 0.01: " + ks_text(*f.best.ks) + " cm per day (RMSE " +
                            number(f.best.rmse.value, 4) + " cm); 95 % range " +
                            interval_text(f.best.range, 2) + " cm per day." +
                            (f.best.at_edge ? " The best Ks lies at the edge of the scan: the best may lie beyond it." : ""));
        pg.note(best_ks_note());
    }
    std::vector<std::vector<std::string>> scan;
    for (const ScanRow& r : scan_rows(f.scan)) {
        scan.push_back({ks_text(r.ks), cell(r.point->fit.rmse, 3), cell(r.point->fit.nse, 3), r.marks});
    }
    pg.table("scan-table", {"Ks, cm per day", "RMSE, cm", "NSE", ""}, scan, {0, 3});
    pg.picture("scan-picture", p.ks_scan, "RMSE and NSE against Ks.");

    pg.element("h2", "Split sample");
    // One row of the split table: a Ks chosen on one half of the years and the NSE it reaches on
    // the other half. Without a chosen Ks a dash is shown, and an undefined NSE gives its reason
    // in place of a number.
    auto half = [&](const char* chosen, const char* judged, const SplitHalf& h) {
        return std::vector<std::string>{std::string(chosen) + " years (" + std::to_string(h.chosen_events) + ")",
                                        h.ks ? ks_text(*h.ks) : "-",
                                        std::string(judged) + " years (" + std::to_string(h.judged_events) + ")",
                                        h.nse.defined() ? number(h.nse.value, 3) : "undefined: " + h.nse.undefined};
    };
    // f.odd is the half whose Ks was chosen on the odd years, so it is judged on the even ones;
    // the labels must be swapped together with the figures.
    pg.table("split-table", {"Ks chosen on the events of", "Ks", "judged on the events of", "NSE"},
             {half("odd", "even", f.odd), half("even", "odd", f.even)}, {0, 2});

    pg.element("h2", "Pictures");
    pg.picture("comparison-picture", p.compare, "Predicted against observed runoff.");
    pg.picture("slope-picture", p.slopes, "The calibration: ln runoff slope against Ks, by month.");

    pg.element("h2", "Events");
    pg.note("record: the event's record in " + base_name(run.obsfile) +
            "; depths in cm, residual = predicted - observed, shown to 2 decimals as the comparison table "
            "keeps them; the CSV file of the events holds them at full precision.");
    std::vector<std::vector<std::string>> events;
    // Cells are added under the same twoplots tests as the headings below, which keeps seven
    // columns for one plot and nine for two.
    for (const EventRow& e : f.events) {
        std::vector<std::string> r = {std::to_string(e.record), std::to_string(e.year), month_names[e.month - 1],
                                      number(e.rain, 2), number(e.predicted, 2), number(e.observed1, 2)};
        if (run.twoplots) r.push_back(number(e.observed2, 2));
        // Residuals carry their sign: 0.254 shows as "+0.25" and -0.001 as "0.00".
        r.push_back(signed_fixed(e.residual1, 2));
        if (run.twoplots) r.push_back(signed_fixed(e.residual2, 2));
        events.push_back(std::move(r));
    }
    std::vector<std::string> head = {"record", "year", "month", "rain", "predicted", "plot 1"};
    if (run.twoplots) head.push_back("plot 2");
    head.push_back(run.twoplots ? "residual 1" : "residual");
    if (run.twoplots) head.push_back("residual 2");
    pg.table("event-table", head, events, {0});
    // lines() is called on the page as an rvalue, so nothing may be added to it after this point.
    return std::move(pg).lines();
}

}  // namespace rpt
