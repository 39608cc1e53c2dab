// The files rnfreport writes beside the run's tables: the events as CSV, the fit as a one-row CSV,
// the pictures and the page.
#pragma once

#include <string>
#include <vector>

#include "curve.h"
#include "data.h"
#include "figures.h"

namespace rpt {

struct Outputs {
    std::string csv;        // <outcomp>.csv
    std::string fit_csv;    // <outcomp>.fit.csv
    std::string page;       // <outcomp>.html
    std::string compare;    // <outcomp>.svg
    std::string residuals;  // <outcomp>-residuals.svg
    std::string slopes;     // <outrnfsl>.svg
    std::string ks_scan;    // <outcomp>-ks.svg
};

Outputs output_names(const RunData& run);

// Stops with a report (exit status 2) before anything is written when an output would replace one of
// the run's files (the control file, the soil file, the observed-event file, the year files, the
// three tables) or another output, whatever the spelling: links, "./" and ".." lead to the same file;
// or when it is the file that standard output or standard error goes to.
void refuse_inputs_as_outputs(const RunData& run, const Outputs& out);

// The events as CSV: a header row, then per event its record in the observed-event file, year, month,
// rain, the prediction, the observed runoff of each plot and the residuals (predicted - observed), in
// cm at full precision (the shortest decimal that reads back to the same single-precision value).
// A one-plot run has no plot-2 columns.
std::vector<std::string> csv_lines(const RunData& run, const Figures& f);

// The column names of the fit's one-row CSV, in order.
const std::vector<std::string>& fit_columns();
// The fit's CSV: the header row and one row of figures (an undefined figure is an empty field).
std::vector<std::string> fit_csv_lines(const RunData& run, const Curve& c, const Figures& f);

// Writes the lines as the records of a new file that appears under its name only once complete.
void write_file(const std::string& path, const std::vector<std::string>& lines);

}  // namespace rpt
