#include "rnfreport/inputs.h"

#include <span>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnfreport/numbers.h"
#include "rnftest/comparison.h"
#include "rnftest/guard.h"
#include "rnftest/staleness.h"
#include "rnftest/tables.h"

namespace rpt {

namespace {

// The units rnftest reads and writes these files on.
constexpr int control_unit = 10;
constexpr int table_unit = 30;
constexpr int coef_unit = 40;
constexpr int obs_unit = 50;
constexpr int slope_unit = 60;

std::string record_of(int unit) { return "record " + std::to_string(rec::record_number(unit)); }

void read_coefficients(RunData& run) {
    rec::open(coef_unit, run.outa, "OLD");
    rec::Text<40> runname;
    rec::read(coef_unit, rnf::tables::coef_name, runname);
    run.runname = std::string(runname.trimmed());
    rec::rewind(coef_unit);
    std::array<std::int32_t, n_months> month_read{};
    std::array<rec::Item, 2 * n_months> items;
    for (std::size_t m = 0; m < n_months; ++m) {
        items[2 * m] = rec::to_item(month_read[m]);
        items[2 * m + 1] = rec::to_item(run.a[m]);
    }
    rec::read_items(coef_unit, rnf::tables::coefs_in, items, false);
    rec::close(coef_unit);
}

void read_slopes(RunData& run) {
    rec::open(slope_unit, run.outrnfsl, "OLD");
    rec::read(slope_unit, rnf::tables::slopes_in, std::span<float>(&run.lnslope[0][0], n_months * n_passes));
    rec::close(slope_unit);
}

// Reads the events of the observed-event file and the rows of the comparison table in step, and
// checks that the table was written from these events.
void read_events(RunData& run) {
    rec::open(table_unit, run.outcomp, "OLD");
    rec::Text<41> expected;
    rec::write_internal(expected, rnf::tables::comparison_head);
    rec::Text<256> head;
    static const rec::Layout as_text("(A)");
    if (rec::read_status(table_unit, as_text, head) != 0 || head.trimmed() != expected.trimmed()) {
        rec::fail(run.outcomp + ": record 1: not the header of a comparison table (\"" +
                  std::string(expected.trimmed()) + "\")");
    }

    rec::open(obs_unit, run.obsfile, "OLD");
    rec::Text<6> hdrword;
    rec::read(obs_unit, rnf::tables::obs_head, hdrword);
    run.twoplots = hdrword == rnf::tables::second_plot_word;

    std::size_t rows = 0;
    bool table_short = false;
    rnf::ObservedEvent o;
    while (rnf::next_observed_event(obs_unit, run.obsfile, o)) {
        Event e;
        e.month = o.month;
        e.year = o.year;
        e.rain = o.rain;
        e.obs1 = o.obsrnf1;
        e.obs2 = o.obsrnf2;
        e.obs_record = rec::record_number(obs_unit);
        if (!table_short && rnf::next_filled_record(table_unit)) {
            rec::read(table_unit, rnf::tables::comparison_row, e.t_year, e.t_rain, e.t_pr, e.t_obs1, e.t_obs2);
            e.table_record = rec::record_number(table_unit);
            ++rows;
            const bool same = e.t_year == e.year && fixed(e.t_rain, 2) == fixed(e.rain, 2) &&
                              fixed(e.t_obs1, 2) == fixed(e.obs1, 2) && fixed(e.t_obs2, 2) == fixed(e.obs2, 2);
            if (!same) {
                rec::fail(run.outcomp + ": " + record_of(table_unit) + ": year " + std::to_string(e.t_year) +
                          ", rain " + fixed(e.t_rain, 2) + ", obsrnf1 " + fixed(e.t_obs1, 2) + ", obsrnf2 " +
                          fixed(e.t_obs2, 2) + " is not the event of " + run.obsfile + " " +
                          record_of(obs_unit) + " (year " + std::to_string(e.year) + ", rain " +
                          fixed(e.rain, 2) + ", runoff " + fixed(e.obs1, 2) + " and " + fixed(e.obs2, 2) +
                          " cm): the comparison table does not belong to this observed-event file");
            }
        } else {
            table_short = true;
        }
        run.events.push_back(e);
    }
    std::size_t extra = 0;
    while (rnf::next_filled_record(table_unit)) {
        rec::Text<1024> skip;
        rec::read(table_unit, as_text, skip);
        ++extra;
    }
    if (table_short || extra > 0) {
        rec::fail(run.outcomp + ": " + std::to_string(rows + extra) + " event rows, but " + run.obsfile +
                  " holds " + std::to_string(run.events.size()) +
                  " events: the comparison table does not belong to this observed-event file");
    }
    rec::close(table_unit);
    rec::close(obs_unit);
}

}  // namespace

std::string in_folder(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == "." || (!name.empty() && name.front() == '/')) return std::string(name);
    std::string p(folder);
    if (p.back() != '/') p += '/';
    return p + std::string(name);
}

RunData read_run(std::string_view folder) {
    RunData run;
    run.infile = in_folder(folder, rnf::control_file);
    rec::open(control_unit, run.infile, "OLD");
    rec::Text<12> solfile, obsfile, outrnfsl, outcomp, outa;
    rec::Text<24> hill;
    float bd = 0.0f, dul = 0.0f;
    rec::read(control_unit, rnf::tables::control, solfile, obsfile, outrnfsl, outcomp, outa, hill, run.ia, bd, dul);
    rec::close(control_unit);
    rnf::require_file_name(obsfile.view(), 2, "observed-event file", run.infile);
    rnf::require_file_name(outrnfsl.view(), 3, "runoff-slope table", run.infile);
    rnf::require_file_name(outcomp.view(), 4, "comparison table", run.infile);
    rnf::require_file_name(outa.view(), 5, "coefficient table", run.infile);
    run.obsfile = in_folder(folder, obsfile.trimmed());
    run.outcomp = in_folder(folder, outcomp.trimmed());
    run.outrnfsl = in_folder(folder, outrnfsl.trimmed());
    run.outa = in_folder(folder, outa.trimmed());

    read_coefficients(run);
    read_slopes(run);
    read_events(run);

    std::vector<std::string> inputs = rnf::calibration_inputs(solfile.view(), hill);
    for (std::string& in : inputs) in = in_folder(folder, in);
    const rnf::TableFiles tables{run.outrnfsl, run.outa};
    for (const auto& stale : {rnf::stale_slopes(tables, inputs), rnf::stale_coefs(tables, inputs)}) {
        if (stale) run.stale_tables.push_back(*stale);
    }
    return run;
}

}  // namespace rpt
