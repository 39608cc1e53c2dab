#include "rnftest/comparison.h"

#include <cmath>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/fields.h"
#include "rnftest/guard.h"
#include "rnftest/single.h"
#include "rnftest/tables.h"

namespace rnf {

namespace {
constexpr int table_unit = 30;
constexpr int obs_unit = 50;
// Intercept of the runoff curve, the same for every month.
constexpr float curve_intercept = 0.3f;

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The columns of the runoff of plot 2, the last field of an event record.
const FieldColumns& plot2_field() {
    static const FieldColumns plot2 = fields_by_record(tables::event).front().back();
    return plot2;
}

// Why a value does not show as a number in the layout's field, and what the field shows instead.
std::string unshown(float v, const rec::Layout& layout) {
    std::string why;
    if (std::isnan(v)) {
        why = "is not a number";
    } else if (std::isinf(v)) {
        why = "is beyond the largest real";
    } else {
        why = "is " + number_text(v) + " cm, too wide for its field";
    }
    return why + ", shown as \"" + real_field_text(v, layout) + "\"";
}
}  // namespace

float predicted_runoff(float a, float ks, float rain, float ia) {
    // The exponential and the product in double precision; stored single, +Inf beyond the largest real.
    const double r = std::exp(static_cast<double>(a) * ks - curve_intercept) * (static_cast<double>(rain) - ia);
    return r < 0.0 ? 0.0f : to_single(r);
}

bool next_filled_record(int unit, RecordStart* start) {
    RecordStart whole;
    while (!rec::at_end(unit)) {
        static const rec::Layout as_text("(A)");
        rec::read(unit, as_text, whole);
        if (blank(whole.view())) continue;
        rec::backspace(unit);
        if (start != nullptr) *start = whole;
        return true;
    }
    return false;
}

bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e) {
    e = ObservedEvent{};
    // A record that is entirely blank holds no event.
    RecordStart start;
    while (next_filled_record(unit, &start)) {
        rec::read(unit, tables::event, e.month, e.year, e.rain, e.obsrnf1, e.obsrnf2);
        const FieldColumns& plot2 = plot2_field();
        e.plot2_blank = blank(start.view().substr(static_cast<std::size_t>(plot2.first - 1),
                                                  static_cast<std::size_t>(plot2.last - plot2.first + 1)));
        if (e.month < 1 || e.month > n_months) {
            rec::fail(std::string(obsfile) + ": record " + std::to_string(rec::record_number(unit)) +
                      ", columns 11-12: month " + std::to_string(e.month) + " is not 1 to 12");
        }
        // Millimetres to centimetres.
        e.rain = e.rain / 10.0f;
        e.obsrnf1 = e.obsrnf1 / 10.0f;
        e.obsrnf2 = e.obsrnf2 / 10.0f;
        return true;
    }
    return false;
}

// The error, its square, the sum, the mean and its root: each a single-precision operation.
void add_squared_error(float& sse, float pr_rnf, float observed) {
    const float e = pr_rnf - observed;
    sse = sse + e * e;
}

float rmse_of(float sse, std::int32_t nplots) {
    return std::sqrt(sse / static_cast<float>(nplots));
}

void compare_events(const RunValues& run) {
    const std::string_view outcomp = run.outcomp.trimmed();
    const std::string_view obsfile = run.obsfile.trimmed();
    require_file_name(outcomp, 4, "comparison table");
    // The previous table stays until this one is complete.
    rec::open_atomic(table_unit, outcomp);
    rec::write(table_unit, tables::comparison_head);

    require_file_name(obsfile, 2, "observed-event file");
    rec::open(obs_unit, obsfile, "OLD");
    rec::Text<6> hdrword;
    rec::read(obs_unit, tables::obs_head, hdrword);
    const bool twoplots = hdrword == tables::second_plot_word;
    if (twoplots) rec::list_write(rec::console_out, "There is second plot");

    float sse = 0.0f;
    std::int32_t nplots = 0;
    bool unshown_prediction = false;
    std::int32_t blank_plot2 = 0;
    long first_blank_plot2 = 0;
    ObservedEvent e;
    while (next_observed_event(obs_unit, obsfile, e)) {
        const float pr_rnf = predicted_runoff(run.a[static_cast<std::size_t>(e.month - 1)], run.ksmacro, e.rain, run.ia);
        const long record = rec::record_number(obs_unit);
        ++nplots;
        add_squared_error(sse, pr_rnf, e.obsrnf1);
        if (twoplots) {
            ++nplots;
            add_squared_error(sse, pr_rnf, e.obsrnf2);
            if (e.plot2_blank && blank_plot2++ == 0) first_blank_plot2 = record;
        }
        // The prediction is written as it is; the first one that does not show as a number is named.
        if (!unshown_prediction && !shows_as_number(pr_rnf, tables::comparison_row)) {
            unshown_prediction = true;
            rec::warn(std::string(obsfile) + ": record " + std::to_string(record) +
                      ": the predicted runoff of this event " + unshown(pr_rnf, tables::comparison_row) + " in " +
                      std::string(outcomp) + " (the first such prediction)");
        }
        rec::write(table_unit, tables::comparison_row, e.year, e.rain, pr_rnf, e.obsrnf1, e.obsrnf2);
    }
    rec::commit(table_unit);

    if (nplots == 0) {
        rec::warn(std::string(obsfile) + ": no event records follow the " +
                  std::to_string(fields_by_record(tables::obs_head).size()) +
                  " header records: the RMSE of 0 event-plots is not a number");
    }
    if (blank_plot2 > 0) {
        const FieldColumns& plot2 = plot2_field();
        rec::warn(std::string(obsfile) + ": record " + std::to_string(first_blank_plot2) + ", " +
                  columns_text(plot2) + ": no runoff of plot 2 in a file with two plots; it is compared as 0 (" +
                  std::to_string(blank_plot2) + (blank_plot2 == 1 ? " event" : " events") +
                  " of the file without a plot-2 runoff)");
    }
    const float rmse = rmse_of(sse, nplots);
    if (nplots > 0 && !shows_as_number(rmse, tables::rmse_line)) {
        rec::warn("the RMSE " + unshown(rmse, tables::rmse_line) + " on the RMSE line");
    }
    rec::write(rec::console_out, tables::rmse_line, rmse, nplots);
}

}  // namespace rnf
