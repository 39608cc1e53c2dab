// rnfreport: goodness of fit and pictures of a calibrated rnftest run. Reads what rnftest left in a
// folder (the control file "infile", the observed events, the comparison, runoff-slope and coefficient
// tables), reports the fit statistics on the console, scans the fit over Ks, and writes the comparison
// table as CSV and three SVG pictures beside the tables.
//
//   rnfreport [FOLDER [KS]]
#include <optional>
#include <string>
#include <vector>

#include "records/cli.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnfreport/curve.h"
#include "rnfreport/inputs.h"
#include "rnfreport/outputs.h"
#include "rnfreport/plots.h"
#include "rnfreport/report.h"
#include "rnfreport/scan.h"
#include "rnftest/tables.h"

namespace {

constexpr rec::cli::Program about{
    .name = "rnfreport",
    .synopsis = "[FOLDER [KS]]",
    .summary = "Reports on a finished rnftest run: fit statistics with their ratings, the fit month by\n"
               "month and over a range of Ks, the comparison table as CSV and three SVG pictures.",
    .details =
        "Arguments:\n"
        "  FOLDER  the folder of the rnftest run (the current folder when absent)\n"
        "  KS      the run's Ks in cm per day, read as rnftest reads it (its first 4\n"
        "          characters); when absent, the Ks that reproduces the predictions is found\n"
        "\n"
        "Files read (in FOLDER):\n"
        "  infile, the observed-event file, the comparison table, the runoff-slope table\n"
        "  and the coefficient table, as rnftest left them\n"
        "\n"
        "Files written (in FOLDER, beside the tables):\n"
        "  <comparison table>.csv, <comparison table>.svg, <comparison table>-ks.svg and\n"
        "  <runoff-slope table>.svg\n"
        "\n"
        "Exit status:\n"
        "  0  normal end\n"
        "  1  KS, or the tables, do not reproduce the comparison table's predictions\n"
        "  2  a file is missing or cannot be read or written, the comparison table does not\n"
        "     belong to the event file, or the command line is bad\n"
        "\n"
        "More: docs/rnfreport.md in the toolkit's source.\n",
};

// The Ks of the second argument, read as rnftest reads its own: the first four characters under F4.0.
float ks_argument(const char* arg) {
    std::string text = std::string(arg).substr(0, rnf::tables::ks_argument_width);
    text.resize(rnf::tables::ks_argument_width, ' ');
    float ks = 0.0f;
    if (rec::read_internal_status(text, rnf::tables::ks_argument, ks) != 0) {
        rec::IoError e = rec::last_error();
        e.file = "command-line argument 2 (KS)";
        e.record = 0;
        rec::set_last_error(e);
        rec::fail_last_error();
    }
    return ks;
}

void write_console(const std::vector<std::string>& lines) {
    static const rec::Layout whole("(A)");
    for (const std::string& l : lines) rec::write(rec::console_out, whole, l);
}

}  // namespace

int main(int argc, char** argv) {
    rec::cli::answer_help_and_version(argc, argv, about);
    rec::set_program(about.name, rec::Flavour::rnftest);
    if (argc > 3) rec::fail("usage: rnfreport [FOLDER [KS]]: " + std::to_string(argc - 1) + " arguments given");
    const std::string folder = argc > 1 ? argv[1] : ".";
    std::optional<float> given_ks;
    if (argc > 2) given_ks = ks_argument(argv[2]);

    const rpt::RunData run = rpt::read_run(folder);
    const rpt::Outputs out = rpt::output_names(run);
    rpt::refuse_inputs_as_outputs(run, out);

    const rpt::Curve curve = rpt::find_curve(run, given_ks);
    const rpt::Fit all = rpt::fit(rpt::event_plots(run, curve.predictions));
    const std::vector<rpt::MonthFit> months = rpt::month_fits(run, curve.predictions);
    const rpt::Scan scan = rpt::scan(run, curve.a, curve.ks);

    const std::string mismatch = rpt::mismatch_message(run, curve);
    if (!mismatch.empty()) rec::warn(mismatch);
    write_console(rpt::report_lines(run, curve, all, months, scan));

    std::vector<rpt::ScatterPoint> pts;
    for (std::size_t i = 0; i < run.events.size(); ++i) {
        pts.push_back({curve.predictions[i], run.events[i].obs1, run.events[i].obs2});
    }
    rpt::write_file(out.csv, rpt::csv_lines(run));
    rpt::write_file(out.compare, rpt::comparison_picture(run.runname, all.nse, all.plots,
                                                         curve.reproduced ? curve.ks : std::nullopt, pts, run.twoplots));
    rpt::write_file(out.slopes, rpt::slope_picture(run.runname, run.lnslope, run.a));
    rpt::write_file(out.ks_scan, rpt::scan_picture(run.runname, scan));
    write_console({"", " Written: " + out.csv + ", " + out.compare + ",", "   " + out.slopes + ", " + out.ks_scan});

    // A Ks that does not reproduce the table, or a table that no Ks reproduces, is not a clean report.
    rec::stop(mismatch.empty() ? 0 : 1);
}
