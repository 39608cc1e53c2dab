/*
 * Runs the fitted curve over the observed events, writes a table row for each and sums up the
 * misfit as an RMSE on the console. The loop reads an event, predicts its runoff from the
 * coefficient of its month, adds the squared error of each plot to a running sum and writes the
 * row. The coefficients in run.a must be filled before the call. Values that do not show as
 * numbers are warned about and still written.
 */
#include "comparison.h"

#include <cmath>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/fields.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/tables.h"
#include "rnftest/model/curve.h"
#include "units.h"

namespace rnf {

namespace {

// Why a value does not show as a number in the layout's field, and what the field shows instead.
std::string unshown(float v, const rec::Layout& layout) {
    // The order of the tests matters: the width wording is left for finite values, so a NaN or an
    // infinity is not blamed on its field.
    std::string why;
    if (std::isnan(v)) {
        why = "is not a number";
    } else if (std::isinf(v)) {
        why = "is beyond the largest real";
    } else {
        why = "is " + folder::number_text(v) + " cm, too wide for its field";
    }
    return why + ", shown as \"" + folder::real_field_text(v, layout) + "\"";
}

}  // namespace

void compare_events(const RunValues& run) {
    const std::string_view outcomp = run.control.outcomp.trimmed();
    const std::string_view obsfile = run.control.obsfile.trimmed();
    folder::require_file_name(outcomp, folder::comparison_record, "comparison table");
    // The previous table stays until this one is complete.
    rec::open_atomic(unit::comparison, outcomp);
    rec::write(unit::comparison, folder::comparison_head);

    folder::require_file_name(obsfile, folder::observed_record, "observed-event file");
    rec::open(unit::observed, obsfile, "OLD");
    const bool twoplots = folder::read_observed_head(unit::observed);
    if (twoplots) rec::list_write(rec::console_out, "There is second plot");

    // sse and nplots grow together, one step per event-plot rather than per event: 10 events in a
    // file with two plots give nplots 20.
    float sse = 0.0f;
    std::int32_t nplots = 0;
    bool unshown_prediction = false;
    std::int32_t blank_plot2 = 0;
    long first_blank_plot2 = 0;
    folder::ObservedEvent e;
    while (folder::next_observed_event(unit::observed, obsfile, e)) {
        // Months count from 1 and the coefficients from 0, so month 12 takes run.a[11].
        const float pr_rnf =
            model::predicted_runoff(run.a[static_cast<std::size_t>(e.month - 1)], run.ksmacro, e.rain, run.control.ia);
        const long record = rec::record_number(unit::observed);
        ++nplots;
        model::add_squared_error(sse, pr_rnf, e.obsrnf1);
        if (twoplots) {
            ++nplots;
            model::add_squared_error(sse, pr_rnf, e.obsrnf2);
            // A blank plot 2 has already entered sse and nplots; here it is only tallied. The
            // post-increment lets the first blank alone set the record number.
            if (e.plot2_blank && blank_plot2++ == 0) first_blank_plot2 = record;
        }
        // The prediction is written as it is; the first one that does not show as a number is named.
        if (!unshown_prediction && !folder::shows_as_number(pr_rnf, folder::comparison_row)) {
            unshown_prediction = true;
            rec::warn(std::string(obsfile) + ": record " + std::to_string(record) +
                      ": the predicted runoff of this event " + unshown(pr_rnf, folder::comparison_row) + " in " +
                      std::string(outcomp) + " (the first such prediction)");
        }
        rec::write(unit::comparison, folder::comparison_row, e.year, e.rain, pr_rnf, e.obsrnf1, e.obsrnf2);
    }
    rec::commit(unit::comparison);

    if (nplots == 0) {
        rec::warn(std::string(obsfile) + ": no event records follow the " +
                  std::to_string(folder::observed_head_records) +
                  " header records: the RMSE of 0 event-plots is not a number");
    }
    if (blank_plot2 > 0) {
        rec::warn(std::string(obsfile) + ": record " + std::to_string(first_blank_plot2) + ", " +
                  folder::columns_text(folder::event_columns().plot2) + ": no runoff of plot 2 in a file with two plots; it is compared as 0 (" +
                  std::to_string(blank_plot2) + (blank_plot2 == 1 ? " event" : " events") +
                  " of the file without a plot-2 runoff)");
    }
    const float rmse = model::rmse_of(sse, nplots);
    // With no events the warning above has already told that the RMSE is not a number, so the
    // nplots test avoids a second one. The RMSE line is written either way.
    if (nplots > 0 && !folder::shows_as_number(rmse, folder::rmse_line)) {
        rec::warn("the RMSE " + unshown(rmse, folder::rmse_line) + " on the RMSE line");
    }
    rec::write(rec::console_out, folder::rmse_line, rmse, nplots);
}

}  // namespace rnf
