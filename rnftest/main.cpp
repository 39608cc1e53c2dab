// rnftest: tests a storm runoff curve model against hillslope data. From the control file "infile" and
// a soil file it estimates the soil's drained upper limit, builds (or reads back) the calibration
// tables from thirty years of hourly hillslope rain, and compares the curve's predictions with
// observed runoff events.
//
//   rnftest [run name] [Ks]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "records/cli.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/command_line.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/soil.h"
#include "rnftest/model/soil_water.h"
#include "calibration.h"
#include "comparison.h"
#include "run.h"
#include "units.h"

namespace {

// The limits and exit statuses told here are kept by code elsewhere, such as the stops with status
// 1 below, so both must change together.
constexpr rec::cli::Program about{
    .name = "rnftest",
    .synopsis = "[RUN_NAME [KS]]",
    .summary = "Tests a storm runoff curve model against hillslope data: calibrates the curve from thirty\n"
               "years of hourly hillslope rain and compares its predictions with observed runoff events.",
    .details =
        "Arguments:\n"
        "  RUN_NAME  the run's name, written into the coefficient table (up to 40 characters;\n"
        "            blanks when absent)\n"
        "  KS        the saturated hydraulic conductivity Ks of the predictions, in cm per day\n"
        "            (its first 4 characters are read; 0 when absent)\n"
        "\n"
        "Files read (run it in the folder that holds the control file):\n"
        "  infile    the control file: the names of the files below, the base of the hourly\n"
        "            file names, ia (cm), the bulk density and dul\n"
        "  the soil file, the hourly rain files <base>_61.dat to <base>_90.dat (inches),\n"
        "  the observed-event file (mm), and both calibration tables when they exist\n"
        "\n"
        "Files written:\n"
        "  the runoff-slope table and the coefficient table (only when absent: remove both\n"
        "  to rebuild them), and the comparison table (cm)\n"
        "\n"
        "Exit status:\n"
        "  0  normal end\n"
        "  1  the run stopped itself (dul cannot be found, a regression fails its check,\n"
        "     rock fragments of 100 % or more)\n"
        "  2  a file is missing or cannot be read or written (the message names the file,\n"
        "     the record and the columns)\n"
        "\n"
        "More: docs/rnftest.md in the toolkit's source.\n",
};

// Every value the stages share, for the whole run.
rnf::RunValues run;

void read_control_file() {
    rec::open(rnf::unit::control, rnf::folder::control_file, "OLD");
    rnf::folder::read_control(rnf::unit::control, run.control);
    run.dul = run.control.dul;
}

rnf::model::SoilSample read_soil_file() {
    rnf::folder::require_file_name(run.control.solfile.view(), rnf::folder::soil_record, "soil file");
    rec::open(rnf::unit::soil, run.control.solfile.trimmed(), "OLD");
    rnf::folder::SoilValues v;
    rnf::folder::read_soil(rnf::unit::soil, v);
    return {.sand = v.sand, .clay = v.clay, .om = v.om, .rock = v.rock, .bd = run.control.bd};
}

void soil_water(const rnf::model::SoilSample& s) {
    const rnf::model::SoilLimit lim = rnf::model::soil_water_limit(s, run.dul);
    if (lim.texture != rnf::model::Texture::ok) {
        static const rec::Layout texture("(2(1X,F4.1),1X,F4.2,2(1X,F4.1),A)");
        rec::write(rec::console_out, texture, s.sand, s.clay, s.bd, s.rock, lim.oc,
                   rnf::model::texture_message(lim.texture));
        return;
    }
    if (lim.rock_undefined) {
        char value[32];
        std::snprintf(value, sizeof value, "%.1f", static_cast<double>(s.rock));
        rec::warn(std::string(run.control.solfile.trimmed()) + ": rock fragment content " + value +
                  " percent: it must be below 100 (percent by weight of the whole soil)");
        rec::stop(1);
    }
    run.dul = lim.dul;
    run.avail = lim.avail;
    static const rec::Layout dul_line("(A,F5.3)");
    rec::write(rec::console_out, dul_line, " dul = ", run.dul);
}

}  // namespace

int main(int argc, char** argv) {
    rec::cli::answer_help_and_version(argc, argv, about);
    rec::set_program(about.name, rec::Flavour::leading_zero);
    rec::cli::warn_unused_arguments(argc, argv, 2);

    static const rec::Layout title("(A)");
    rec::write(rec::console_out, title, " Test new runoff curve model with WEPP hillslope data");
    static const rec::Layout credit("(A,/)");
    rec::write(rec::console_out, credit, " Field team, 3 March 1997");
    static const rec::Layout prompt("($,A)");
    rec::write(rec::console_out, prompt, " Do you want to compare the model with real runoff event data? ");

    static const rec::Layout whole_text("(A)");
    rec::read_internal(rnf::folder::run_name(argc, argv), whole_text, run.runname);
    static const rec::Layout processing("(/,/,A)");
    rec::write(rec::console_out, processing, " Processing " + run.runname.str());

    read_control_file();
    const rnf::model::SoilSample soil = read_soil_file();
    soil_water(soil);
    run.sat = rnf::model::saturation(run.control.bd);

    // A dul that is not a finite positive number leaves nothing to model.
    if (!(run.dul > 0.0f) || !std::isfinite(run.dul)) {
        static const rec::Layout no_dul("(/,1X,'DUL cannot be ',F5.1)");
        rec::write(rec::console_out, no_dul, run.dul);
        rec::stop(1);
    }

    run.ksmacro = rnf::folder::ks(argc > 2 ? argv[2] : "", "command-line argument 2");
    rec::list_write(rec::console_out, "*** KSMACRO IS COMMAND LINE ARGUMENT***");

    rnf::calibrate(run);
    rnf::compare_events(run);

    // The run asks the driver to close every unit of the run at its end, those the stages opened too.
    // The control and soil units are closed already when the tables were built (the year file reader
    // closes them); closing a unit that is not connected does nothing.
    for (int unit : rnf::unit::all) rec::close(unit);
    rec::list_write(rec::console_out, "Program ended normally ");
    rec::stop(0);
}
