// rnfreport: goodness of fit and pictures of a calibrated rnftest run. Reads what rnftest left in a
// folder (the control file "infile", the observed events, the comparison, runoff-slope and coefficient
// tables), reports the fit statistics with their bootstrap intervals on the console, scans the fit
// over Ks, and writes the events and the fit as CSV, four SVG pictures and one HTML page beside the
// tables.
//
//   rnfreport [--log-axes | --linear-axes] [FOLDER [KS]]
#include <optional>
#include <string>
#include <vector>

#include "records/cli.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "curve.h"
#include "figures.h"
#include "inputs.h"
#include "options.h"
#include "outputs.h"
#include "page.h"
#include "plots.h"
#include "report.h"

namespace {

constexpr rec::cli::Program about{
    .name = "rnfreport",
    .synopsis = "[--log-axes | --linear-axes] [FOLDER [KS]]",
    .summary = "Reports on a finished rnftest run: fit statistics with their ratings and bootstrap\n"
               "intervals, each plot and the replicate, the residuals, the fit month by month and over\n"
               "a range of Ks, a split-sample check, CSV files, four SVG pictures and one HTML page.",
    .details =
        "Arguments:\n"
        "  FOLDER  the folder of the rnftest run (the current folder when absent)\n"
        "  KS      the run's Ks in cm per day, read as rnftest reads it (its first 4\n"
        "          characters); when absent, the Ks that reproduces the predictions is found\n"
        "\n"
        "Axes of the predicted-against-observed picture:\n"
        "  --log-axes     logarithmic (the default when the runoff spans more than two decades)\n"
        "  --linear-axes  linear (the default otherwise)\n"
        "\n"
        "Files read (in FOLDER):\n"
        "  infile, the observed-event file, the comparison table, the runoff-slope table\n"
        "  and the coefficient table, as rnftest left them\n"
        "\n"
        "Files written (in FOLDER, beside the tables):\n"
        "  <comparison table>.csv (the events), <comparison table>.fit.csv (the fit),\n"
        "  <comparison table>.html (the page), <comparison table>.svg,\n"
        "  <comparison table>-residuals.svg, <comparison table>-ks.svg and\n"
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

void write_console(const std::vector<std::string>& lines) {
    static const rec::Layout whole("(A)");
    for (const std::string& l : lines) rec::write(rec::console_out, whole, l);
}

}  // namespace

int main(int argc, char** argv) {
    rec::cli::answer_help_and_version(argc, argv, about);
    rec::set_program(about.name, rec::Flavour::leading_zero);
    const rpt::Options opt =
        rpt::parse_options(argc, argv, "usage: " + std::string(about.name) + " " + std::string(about.synopsis));

    const rpt::RunData run = rpt::read_run(opt.folder);
    const rpt::Outputs out = rpt::output_names(run);
    rpt::refuse_inputs_as_outputs(run, out);

    const rpt::Curve curve = rpt::find_curve(run, opt.ks);
    const rpt::Figures figures = rpt::gather(run, curve);

    for (const std::string& stale : run.stale_tables) rec::warn(stale);
    const std::string mismatch = rpt::mismatch_message(run, curve);
    if (!mismatch.empty()) rec::warn(mismatch);
    const std::string overflow = rpt::overflow_message(run, figures);
    if (!overflow.empty()) rec::warn(overflow);
    write_console(rpt::report_lines(run, curve, figures));

    const rpt::Pictures pictures = rpt::pictures(run, curve, figures, opt.log_axes);
    rpt::write_file(out.csv, rpt::csv_lines(run, figures));
    rpt::write_file(out.fit_csv, rpt::fit_csv_lines(run, curve, figures));
    rpt::write_file(out.compare, pictures.compare);
    rpt::write_file(out.residuals, pictures.residuals);
    rpt::write_file(out.slopes, pictures.slopes);
    rpt::write_file(out.ks_scan, pictures.ks_scan);
    rpt::write_file(out.page, rpt::page_lines(run, curve, figures, pictures));
    write_console({"", " Written: " + out.csv + ", " + out.fit_csv + ",", "   " + out.page + ", " + out.compare + ",",
                   "   " + out.residuals + ", " + out.slopes + ",", "   " + out.ks_scan});

    // A Ks that does not reproduce the table, or a table that no Ks reproduces, is not a clean report.
    rec::stop(mismatch.empty() ? 0 : 1);
}
